// The internal desktop bridge: invoke(name, args) posts {name, args} to the host and settles with
// the host's answer, a string or null; a refusal rejects with the plain error text, never an Error.
(function () {
  'use strict';
  var nomGestionnaire = '@ZORVEL_GESTIONNAIRE_MESSAGES@';
  function canal() {
    var gestionnaires = window.webkit && window.webkit.messageHandlers;
    return gestionnaires ? gestionnaires[nomGestionnaire] : undefined;
  }
  // Taken before any page script runs, so a page cannot slip in a handler of its own later.
  var canalInitial = canal();
  function texteErreur(erreur) {
    if (erreur instanceof Error) return erreur.message;
    return typeof erreur === 'string' ? erreur : String(erreur);
  }
  function invoke(name, args) {
    var c = canalInitial || canal();
    if (!c) return Promise.reject('Pont natif indisponible');
    var message = { name: String(name), args: args === undefined || args === null ? {} : args };
    try {
      return Promise.resolve(c.postMessage(message)).then(
        function (valeur) {
          return valeur === undefined ? null : valeur;
        },
        function (erreur) {
          throw texteErreur(erreur);
        }
      );
    } catch (erreur) {
      return Promise.reject(texteErreur(erreur));
    }
  }
  window['@ZORVEL_GLOBAL_INTERNE@'] = Object.freeze({ invoke: invoke });
})();
