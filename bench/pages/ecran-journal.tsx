// Mounts the journal screen over a long journal and times what the user waits for: the 80 newest
// rows after opening, and the verification's text after a click on its button.
import Dexie from 'dexie';
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { structureEssai } from '../../web/testing/documentsEssai';
import { EcranJournal } from '../../web/shell/journal/EcranJournal';
import { baseLocale } from '../../web/store/base';
import { uuidV4 } from '../../web/store/aleatoire';
import { sha256HexSync } from '../../web/store/empreinte-synchrone';
import { HASH_INITIAL, texteHache } from '../../web/store/journal';
import type { EntreeJournal } from '../../web/store/types';

// As in the shipped application, whose scheme Dexie does not treat as a development host.
Dexie.debug = false;

const image = () => new Promise<void>((ok) => requestAnimationFrame(() => ok()));

/** Polls once per frame until `condition` holds; the time is taken after the frame that shows it. */
async function attendre(condition: () => boolean): Promise<void> {
  for (let i = 0; i < 20_000 && !condition(); i++) await image();
  if (!condition()) throw new Error('délai dépassé');
}

/** A well-chained journal of `n` entries, one millisecond apart, written in one go. */
async function remplir(n: number): Promise<void> {
  await Promise.all([baseLocale.journal.clear(), baseLocale.meta.clear()]);
  const debut = Date.UTC(2026, 0, 1);
  const entrees: EntreeJournal[] = [];
  let precedent = HASH_INITIAL;
  for (let i = 0; i < n; i++) {
    const e: EntreeJournal = {
      id: uuidV4(),
      horodatage: new Date(debut + i).toISOString(),
      utilisateur: 'chef',
      action: i === 0 ? 'INITIALISATION' : 'MODIFICATION',
      cible: `membres_farnolt:${i}`,
      details: `version=${i}`,
      hash_precedent: precedent,
      hash_courant: '',
    };
    e.hash_courant = sha256HexSync(texteHache(e));
    precedent = e.hash_courant;
    entrees.push(e);
  }
  await baseLocale.journal.bulkAdd(entrees);
}

const lignes = () => document.querySelectorAll('[data-testid="table-journal"] tbody tr').length;

async function mesurer(essais: number) {
  const ouvertures: number[] = [];
  const verifications: number[] = [];
  let resultat = '';
  for (let i = 0; i < essais; i++) {
    const racine = createRoot(document.getElementById('root')!);
    let texte = '';
    const dessiner = () =>
      racine.render(
        <EcranJournal
          structure={structureEssai()}
          telephoneCompact={false}
          resultatVerification={texte}
          onResultatVerification={(t) => {
            texte = t;
            dessiner();
          }}
          onAfficherDocument={() => undefined}
        />,
      );
    const t0 = performance.now();
    flushSync(dessiner);
    await attendre(() => lignes() === 80);
    ouvertures.push(performance.now() - t0);

    const bouton = document.querySelector<HTMLButtonElement>('[data-testid="btn-verifier-journal"]')!;
    const t1 = performance.now();
    flushSync(() => bouton.click());
    await attendre(() => document.querySelector('[data-testid="resultat-journal"]') !== null);
    verifications.push(performance.now() - t1);
    resultat = document.querySelector('[data-testid="resultat-journal"]')!.textContent ?? '';
    racine.unmount();
  }
  return { ouvertures, verifications, resultat };
}

declare global {
  interface Window {
    bancJournal: { remplir: typeof remplir; mesurer: typeof mesurer };
  }
}
window.bancJournal = { remplir, mesurer };
document.body.dataset.pret = '1';
