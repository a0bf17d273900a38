// A page on a busy machine, as React's scheduler lives it there: a piece of work never fits in one
// slice, and what the scheduler posts to itself comes back late. In WebKitGTK under load the
// effects React runs after a change (`useEffect`) then come a frame or more after the change itself,
// so whatever else acts "after the next frame" can act before them. A test installs this to make
// that order certain instead of one run in three.

/**
 * Body of a page script (for `page.evaluate` or the window's `executer`): every reading of
 * `performance.now()` is 6 ms on from the last (the scheduler ends its slice after each task and
 * goes on in a new one), and a message posted on a `MessagePort` is delivered only after the next
 * frame and two timers. Installed once the page runs: the scheduler reads both at each use.
 */
export const RALENTIR_ORDONNANCEUR = `
  if (!window.ordonnanceurRalenti) {
    window.ordonnanceurRalenti = true;
    const maintenant = performance.now.bind(performance);
    let avance = 0;
    performance.now = () => maintenant() + (avance += 6);
    const poster = MessagePort.prototype.postMessage;
    MessagePort.prototype.postMessage = function (...args) {
      requestAnimationFrame(() => setTimeout(() => setTimeout(() => poster.apply(this, args), 0), 0));
    };
  }
  return true;`;
