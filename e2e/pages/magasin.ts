// Exposes the local store to browser tests and benchmarks, which drive it through page.evaluate, and
// the backup dialog's export, which saves the store's file through the file service.
import * as magasin from '../../web/store';
import { exporterSauvegardeChiffree } from '../../web/shell/sauvegarde-fichier';

declare global {
  interface Window {
    magasin: typeof magasin;
    exporterSauvegardeChiffree: typeof exporterSauvegardeChiffree;
  }
}

window.magasin = magasin;
window.exporterSauvegardeChiffree = exporterSauvegardeChiffree;
document.body.dataset.pret = '1';
