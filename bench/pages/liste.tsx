// The record screen as the shipped build runs it, behind two navigation buttons standing for the
// root's menu ("accueil" unmounts the screen, "module1" shows it), with the store for writing rows.
// `window.banc` times from an input event to the first painted frame where a condition holds.
import Dexie from 'dexie';
import { StrictMode, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { MODULE_MEMBRES } from '../../web/modules/definitions';
import { EcranModule } from '../../web/records/EcranModule';
import * as magasin from '../../web/store';
import '../../web/assets/style.css';

Dexie.debug = false;

function Page() {
  const [ecran, setEcran] = useState<'accueil' | 'module1'>('accueil');
  return (
    <main className="zorvel-main">
      <nav>
        <button type="button" data-testid="nav-accueil" onClick={() => setEcran('accueil')}>
          Accueil
        </button>
        <button type="button" data-testid="nav-module1" onClick={() => setEcran('module1')}>
          Membres
        </button>
      </nav>
      {ecran === 'module1' && <EcranModule config={MODULE_MEMBRES} role="proprietaire" devise="FCFA" modeFormation={false} />}
    </main>
  );
}

let debut = 0;
// The input's own time stamp: what the user waits from.
for (const type of ['pointerdown', 'keydown'] as const) {
  window.addEventListener(type, (e) => (debut = e.timeStamp), { capture: true });
}

const lignes = () => document.querySelectorAll('[data-testid="liste-module1"] tbody tr');
export type Condition =
  | { nom: 'premieresLignes' }
  | { nom: 'lignes'; n: number }
  | { nom: 'recherche'; texte: string }
  | { nom: 'entete'; texte: string };
const conditions = {
  premieresLignes: () => lignes().length > 0,
  lignes: (c: { n: number }) => lignes().length === c.n,
  // The field shows the text and the list has caught up with it.
  recherche: (c: { texte: string }) =>
    (document.querySelector('[data-testid="recherche-module1"]') as HTMLInputElement | null)?.value === c.texte &&
    document.querySelector('[data-testid="module-module1"]')?.getAttribute('aria-busy') !== 'true',
  entete: (c: { texte: string }) =>
    [...document.querySelectorAll('[data-testid="liste-module1"] thead th')].some((th) => th.textContent === c.texte),
};
const tient = (c: Condition): boolean => (conditions[c.nom] as (c: Condition) => boolean)(c);

/** Milliseconds from the last click or key to the painted frame where the condition first held. */
function attendre(condition: Condition, delaiMs = 60_000): Promise<number> {
  return new Promise((fin, echec) => {
    const limite = performance.now() + delaiMs;
    const image = () => {
      if (tient(condition)) {
        // The frame being drawn holds the change; the task after it runs once it is painted.
        setTimeout(() => fin(performance.now() - debut), 0);
      } else if (performance.now() > limite) echec(new Error(`condition jamais remplie : ${JSON.stringify(condition)}`));
      else requestAnimationFrame(image);
    };
    requestAnimationFrame(image);
  });
}

let mesures: Promise<number[]> = Promise.resolve([]);
/** Starts waiting for each condition (none may hold yet); `relever` gives the times. */
function armer(liste: Condition[]) {
  if (liste.some(tient)) throw new Error(`condition déjà remplie avant l'action : ${JSON.stringify(liste)}`);
  mesures = Promise.all(liste.map((c) => attendre(c)));
}
const relever = () => mesures;

declare global {
  interface Window {
    magasin: typeof magasin;
    banc: { armer: typeof armer; relever: typeof relever };
  }
}
window.magasin = magasin;
window.banc = { armer, relever };

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Page />
  </StrictMode>,
);
document.body.dataset.pret = '1';
