// Exposes the local store to browser tests and benchmarks, which drive it through page.evaluate.
import * as magasin from '../../web/store';

declare global {
  interface Window {
    magasin: typeof magasin;
  }
}

window.magasin = magasin;
document.body.dataset.pret = '1';
