// The public global the page finds its invoke through: core.invoke, frozen.
(function () {
  'use strict';
  var interne = window['@ZORVEL_GLOBAL_INTERNE@'];
  function invoke(name, args) {
    return interne.invoke(name, args);
  }
  window['@ZORVEL_GLOBAL_PONT@'] = Object.freeze({ core: Object.freeze({ invoke: invoke }) });
})();
