// The PIN and password hashes of a collaborator's log-in. A page served over plain http on the
// Wi-Fi has no Web Crypto, so PBKDF2 (600,000 iterations) runs in WebAssembly, or in JavaScript
// where that is refused: two to four hashes one after the other would still keep the screen waiting.
// There, each hash runs in a worker of its own, on its own core; with Web Crypto (or without
// workers) they run here.
import { hacherPbkdf2 } from '../team/hachage-pin';
import type { DemandeHachage, ReponseHachage } from './hachage.worker';

function hacherDansUnWorker(demande: DemandeHachage): Promise<string> {
  return new Promise((resoudre, rejeter) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL('./hachage.worker.ts', import.meta.url), { type: 'module' });
    } catch (e) {
      rejeter(e);
      return;
    }
    worker.onmessage = (e: MessageEvent<ReponseHachage>) => {
      worker.terminate();
      if (e.data.ok) resoudre(e.data.empreinte);
      else rejeter(new Error(e.data.erreur));
    };
    worker.onerror = (e) => {
      worker.terminate();
      rejeter(new Error(e.message || 'Calcul de l’empreinte impossible.'));
    };
    worker.postMessage(demande);
  });
}

const webCryptoPresent = () => typeof globalThis.crypto?.subtle === 'object' && globalThis.crypto.subtle !== null;

/** `hacherPbkdf2` of each request, in the order given; "" where the request is null. */
export function hacherPlusieurs(demandes: readonly (DemandeHachage | null)[]): Promise<string[]> {
  const enParallele = !webCryptoPresent() && typeof globalThis.Worker === 'function';
  return Promise.all(
    demandes.map((d) => {
      if (d === null) return '';
      if (!enParallele) return hacherPbkdf2(d.secret, d.selHex);
      // A worker the page may not start (policy, memory) leaves the hash to this thread.
      return hacherDansUnWorker(d).catch(() => hacherPbkdf2(d.secret, d.selHex));
    }),
  );
}
