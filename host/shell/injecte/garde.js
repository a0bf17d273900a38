// Makes both bridge globals read-only and undeletable, so no page script can swap in its own invoke.
(function () {
  'use strict';
  ['@ZORVEL_GLOBAL_INTERNE@', '@ZORVEL_GLOBAL_PONT@'].forEach(function (nom) {
    var valeur = window[nom];
    if (valeur === undefined) return;
    Object.defineProperty(window, nom, { value: valeur, writable: false, configurable: false, enumerable: false });
  });
})();
