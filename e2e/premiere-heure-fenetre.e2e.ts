// The first hour in the real desktop window (WebKitGTK under Xvfb), where focus, selection and
// storage faults behave as the user's machine has them: a database that throws when opened, the
// first run's buttons clicked during the account's creation, and amounts typed with the keyboard
// over a saved value.
import { afterEach, expect, it } from 'vitest';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ouvrirFenetre, PROGRAMME_ESSAI, type FenetreEssai } from './outils/fenetre-essai';
import { demarrerXvfb } from './outils/xvfb';

const construit = existsSync(PROGRAMME_ESSAI);

const aNettoyer: Array<() => void | Promise<void>> = [];
afterEach(async () => {
  while (aNettoyer.length > 0) await aNettoyer.pop()!();
});

function dossierTemporaire(): string {
  const dossier = mkdtempSync(join(tmpdir(), 'zorvel-premiere-heure-'));
  aNettoyer.push(async () => {
    // WebKit's children may still write their caches for a moment after the window is gone.
    for (let essai = 0; ; essai++) {
      try {
        rmSync(dossier, { recursive: true, force: true });
        return;
      } catch (e) {
        if (essai >= 40) throw e;
        await new Promise((r) => setTimeout(r, 250));
      }
    }
  });
  return dossier;
}

async function fenetre(env: Record<string, string> = {}): Promise<FenetreEssai> {
  // Removed last, once the window and its X server are gone: WebKit's children write their caches
  // until then.
  const donnees = dossierTemporaire();
  const x = await demarrerXvfb();
  aNettoyer.push(x.arreter);
  const f = ouvrirFenetre({ display: x.display, donnees, env });
  aNettoyer.push(f.fermer);
  return f;
}

/** In the page: every row of a store of the application's database. */
const LIRE_TABLE = `
  const lireTable = async (store) => {
    const base = await new Promise((ok, ko) => {
      const r = indexedDB.open('zorvel_com_zorvel_farnolt');
      r.onsuccess = () => ok(r.result);
      r.onerror = () => ko(r.error);
    });
    const lignes = await new Promise((ok) => {
      const r = base.transaction(store).objectStore(store).getAll();
      r.onsuccess = () => ok(r.result);
    });
    base.close();
    return lignes;
  };`;

/** The first run's assistant filled with a valid PIN; `apres` runs right after the click on "Créer". */
const creerProprietaire = (apres = '') => `
  await trouver('champ-pin', 45000);
  await remplir('champ-pin', '123456');
  await attendre(50);
  el('bouton-creer-proprietaire').click();
  ${apres}
  await trouver('cadre-application', 30000);`;

it.skipIf(!construit)('une base qui lève une exception à l’ouverture : l’alerte, puis « Réessayer » ouvre le premier écran', async () => {
  const script = join(dossierTemporaire(), 'refus.js');
  writeFileSync(
    script,
    `(() => {
      const ouvrir = indexedDB.open.bind(indexedDB);
      let appels = 0;
      indexedDB.open = (...args) => {
        if (appels++ === 0) throw new DOMException('Stockage refusé par le système.', 'SecurityError');
        return ouvrir(...args);
      };
    })();`,
  );
  const f = await fenetre({ ZORVEL_ESSAI_SCRIPT_DEBUT: script });
  const alerte = await f.executer<string>(`
    const alerte = await jusqua(() => document.querySelector('[role="alert"]'), 'alerte', 45000);
    return alerte.textContent;`);
  expect(alerte).toContain('Stockage refusé par le système.');
  expect(
    await f.executer<boolean>(`
      boutonNomme('Réessayer').click();
      return (await trouver('porte-assistant', 30000)) !== null;`),
  ).toBe(true);
}, 120_000);

it.skipIf(!construit)('pendant la création du compte, « Rejoindre mon équipe » ne fait rien; le verrou montre le code PIN', async () => {
  const f = await fenetre();
  const etat = await f.executer<{ comptes: number; collaborateur: string | null }>(`
    ${creerProprietaire(`
      // The pointer of a double click, landing on the buttons that moved under it.
      el('btn-rejoindre-equipe-accueil')?.click();
      el('bouton-creer-proprietaire')?.click();`)}
    ${LIRE_TABLE}
    const comptes = (await lireTable('comptes')).length;
    return { comptes, collaborateur: localStorage.getItem('zorvel-wifi-mode-secondaire') };`);
  expect(etat).toEqual({ comptes: 1, collaborateur: null });
  expect(
    await f.executer<[boolean, boolean]>(`
      await cliquer('bouton-verrouiller');
      await trouver('porte-verrouillage');
      return [el('porte-verrouillage') !== null, el('porte-rejoindre') !== null];`),
  ).toEqual([true, false]);
}, 120_000);

it.skipIf(!construit)('un montant atteint au clavier est remplacé par la valeur tapée, sans reformatage au focus', async () => {
  const f = await fenetre();
  await f.executer(`
    ${creerProprietaire()}
    await cliquer('nav-module1');
    await cliquer('ajouter-module1');
    await remplir('champ-num_membre', 'M-7');
    await remplir('champ-nom_entrepreneur', 'Awa Kouba');
    await remplir('champ-entreprise_activite', 'Kouba Sarl');
    await remplir('champ-quartier_ville', 'Poto-Poto');
    await remplir('champ-telephone_membre', '06 000 00 00');
    await remplir('champ-cotisation_annuelle', '45000');
    await cliquer('bouton-enregistrer');
    await cliquer('modifier-ligne-module1');
    // The control just before the amount in the tab order: the next Tab is the user's.
    const champ = await trouver('champ-cotisation_annuelle');
    const tous = [...document.querySelectorAll('form input, form select, form textarea, form button')].filter(
      (e) => e.tabIndex >= 0 && !e.disabled && e.offsetParent !== null,
    );
    tous[tous.indexOf(champ) - 1].focus();
    return true;`);

  const selection = `const c = el('champ-cotisation_annuelle');
    return [document.activeElement === c, c.value, c.selectionStart, c.selectionEnd];`;
  await f.taper('Tab');
  const apresTab = await f.executer(`await attendre(50); ${selection}`);
  expect(apresTab).toEqual([true, '45 000', 0, 6]);
  // The engine once rewrote the text some 150 ms after the focus, collapsing the selection.
  expect(await f.executer(`await attendre(400); ${selection}`)).toEqual(apresTab);
  await f.taper('6', '0', '0', '0', '0');
  expect(await f.executer(selection)).toEqual([true, '60000', 5, 5]);
  // Keyboard select-all over the typed text, then the value the record keeps.
  await f.taper('ctrl+a', '7', '5', 'space', '0', '0', '0');
  const enregistree = await f.executer(`
    await cliquer('bouton-enregistrer');
    await jusqua(() => texte('message-info-module')?.includes('Modifications enregistrées.'), 'enregistrement');
    ${LIRE_TABLE}
    return (await lireTable('membres_farnolt')).map((l) => l.cotisation_annuelle);`);
  expect(enregistree).toEqual([75000]);
}, 180_000);
