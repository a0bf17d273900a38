// Exposes the document services and builders to browser tests and benchmarks, which drive them
// through page.evaluate.
import * as fichiers from '../../web/documents/fichiers';
import * as pdf from '../../web/documents/pdf';
import * as impression from '../../web/documents/impression';
import * as essais from '../../web/testing/documentsEssai';
import * as titres from '../../web/documents/titres';
import * as ficheVierge from '../../web/documents/ficheVierge';
import { modulesMetier } from '../../web/modules/definitions';

const documents = { fichiers, pdf, impression, essais, titres, ficheVierge, modulesMetier };

declare global {
  interface Window {
    documents: typeof documents;
  }
}

window.documents = documents;
document.body.dataset.pret = '1';
