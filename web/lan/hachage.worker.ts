// One PBKDF2 hash off the page's thread, through the application's one hashing function.
import { hacherPbkdf2 } from '../team/hachage-pin';

export interface DemandeHachage {
  secret: string;
  selHex: string;
}
export type ReponseHachage = { ok: true; empreinte: string } | { ok: false; erreur: string };

self.onmessage = async (e: MessageEvent<DemandeHachage>) => {
  let reponse: ReponseHachage;
  try {
    reponse = { ok: true, empreinte: await hacherPbkdf2(e.data.secret, e.data.selHex) };
  } catch (err) {
    reponse = { ok: false, erreur: err instanceof Error ? err.message : String(err) };
  }
  self.postMessage(reponse);
};
