// A read of the host's copy that left before a collaborator's save and lands after the host took it:
// the saved change stays on the collaborator's list, and the next edit of the record is made from it
// (applied, no conflict dialog). With the real actors: the owner's whole application (the real root,
// its two-second cycle, the native harness and the real LAN host) and a collaborator's browser on the
// private address, running the front end the host serves. Once with the copy's replies held in the
// collaborator's browser, in a chosen order; once on a slow link shaped in this namespace, as a phone
// far from the Wi-Fi meets it.
// Runs inside a private network namespace only (lan-lecture-ordre.e2e.ts starts it).
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import type { Page, Request } from 'playwright-core';
import type { Navigateur } from '../outils/chromium';
import type { Harnais } from '../outils/harnais';
import type { ServeurDev } from '../outils/vite-dev';
import {
  attendreQue,
  dialogueConflit,
  enregistreurRetenant,
  journalFiche,
  ligneProprietaire,
  modifierRencontre,
  ouvrirEquipePartagee,
  T_RENCONTRES as T,
  texteRangee,
} from './acteurs';
import { requete } from './collaborateur-node';
import { ADRESSE_PRIVEE } from './espace';
import { rencontre } from './poste-proprietaire';

/** Rows of another table beside the meetings, so that a whole copy takes seconds on the slow link. */
const REMPLISSAGE = 300;
const membre = (n: number) => ({
  id: `membre-${n}`,
  nom_membre: `Membre de remplissage ${n}`,
  notes: 'x'.repeat(600),
  version_enregistrement: 1,
  op_uuid: `remplissage-${n}`,
  cree_le: '2026-01-02T08:00:00.000Z',
  modifie_le: '2026-01-02T08:00:00.000Z',
});

let maison: string;
let harnais: Harnais;
let vite: ServeurDev;
let navProprio: Navigateur;
let navCollab: Navigateur;
let proprio: Page;
let collab: Page;

const { enregistreur } = enregistreurRetenant();

/**
 * Runs the owner's edit of meeting `n`, then waits until the real host holds it: a read that leaves
 * from then on carries it.
 */
async function patronModifie(n: number, titre: string) {
  await modifierRencontre(proprio, n, titre);
  const jeton = await collab.evaluate(() => sessionStorage.getItem('zorvel-wifi-secondary-token') ?? '');
  const titreHote = async () => {
    const r = await requete('GET', '/api/wifi/snapshot', { jeton });
    const lignes = ((r.corps.tables as Record<string, unknown> | undefined)?.[T] ?? []) as Record<string, unknown>[];
    return lignes.find((l) => l.id === `rencontre-${n}`)?.titre_rencontre;
  };
  await expect.poll(titreHote, { timeout: 30_000 }).toBe(titre);
}

/**
 * Every text the collaborator's list showed for meeting `n`, from now on (a row that is not shown,
 * behind a form, is not a text): a title shown even for a moment is seen.
 */
async function suivreRangee(n: number) {
  await collab.evaluate((code) => {
    const w = window as unknown as { suivi: string[] };
    w.suivi = [];
    const lire = () => {
      const case_ = document.querySelector(`[aria-label="Sélectionner ${code}"]`);
      const texte = case_?.closest('tr')?.textContent ?? '';
      if (texte !== '' && texte !== w.suivi.at(-1)) w.suivi.push(texte);
    };
    new MutationObserver(lire).observe(document.body, { subtree: true, childList: true, characterData: true });
    lire();
  }, `VLN-00${n}`);
}
const textesSuivis = () => collab.evaluate(() => (window as unknown as { suivi: string[] }).suivi);

/** The form's message once a save is through. */
const messageCollab = async () => (await collab.getByTestId('message-info-module').locator('span').first().textContent({ timeout: 30_000 })) ?? '';

beforeAll(async () => {
  ({ maison, harnais, vite, navProprio, navCollab, proprio, collab } = await ouvrirEquipePartagee('lecture-ordre', enregistreur, (p) =>
    p.evaluate(
      async (a) => {
        await window.equipe.magasin.baseLocale.table(a.t).bulkPut(a.rencontres);
        await window.equipe.magasin.baseLocale.table('membres_farnolt').bulkPut(a.membres);
      },
      { t: T, rencontres: [1, 2, 3, 4, 5, 6].map(rencontre), membres: Array.from({ length: REMPLISSAGE }, (_, i) => membre(i)) },
    ),
  ));
}, 150_000);

afterEach(async () => {
  await collab.unrouteAll({ behavior: 'ignoreErrors' });
  retirerLiaisonLente();
});

afterAll(async () => {
  await navCollab?.fermer();
  await navProprio?.fermer();
  await vite?.fermer();
  await harnais?.fermer();
  if (maison) rmSync(maison, { recursive: true, force: true });
});

/** After the save: the list kept it, and the next edit made from the list is applied without a dialog. */
async function suiteSansConflit(n: number, titre: string) {
  await modifierRencontre(collab, n, titre);
  expect(await messageCollab()).toBe('Modifications enregistrées.');
  await expect.poll(() => ligneProprietaire(proprio, `rencontre-${n}`), { timeout: 30_000 }).toMatchObject({ titre_rencontre: titre });
  expect(await dialogueConflit(collab).count()).toBe(0);
}

describe('les réponses de la copie retenues dans le navigateur du collaborateur', () => {
  it('la lecture partie avant l’enregistrement arrive après lui : la liste garde l’enregistrement ; la modification suivante passe sans conflit', async () => {
    // The next read is held as it leaves. Once let go it is answered by the host at once (its data of
    // that moment) and reaches the page only when released; reads that leave after it are reset.
    const retenues: { partir: () => void }[] = [];
    let partie: Promise<void> = Promise.resolve();
    let relacher: () => void = () => undefined;
    const relachee = new Promise<void>((r) => (relacher = r));
    let couper = false;
    await collab.route('**/api/wifi/snapshot', async (route) => {
      if (couper) return route.abort('connectionreset');
      if (retenues.length > 0) return route.fallback();
      let partir: () => void = () => undefined;
      const depart = new Promise<void>((r) => (partir = r));
      partie = (async () => {
        await depart;
        const reponse = await route.fetch();
        const corps = await reponse.body();
        couper = true;
        await relachee;
        await route.fulfill({ response: reponse, body: corps });
      })();
      retenues.push({ partir });
    });
    await attendreQue(async () => retenues.length, (n) => n === 1, 30_000, 'une lecture de la copie');
    // The owner's edit reaches the host while the read waits: only that read can bring it to the list.
    await patronModifie(3, 'Titre du patron');
    retenues[0].partir();
    await attendreQue(async () => couper, (c) => c, 30_000, 'la copie lue chez l’hôte');

    await modifierRencontre(collab, 1, 'Kadi premier');
    expect(await messageCollab()).toBe('Modifications enregistrées.');
    await suivreRangee(1);
    relacher();
    await partie;
    await expect.poll(() => texteRangee(collab, 3), { timeout: 30_000 }).toContain('Titre du patron');
    expect(await texteRangee(collab, 1)).toContain('Kadi premier');
    expect((await textesSuivis()).filter((t) => !t.includes('Kadi premier'))).toEqual([]);

    // Reads still cut: the next edit is made from what the list shows.
    await suiteSansConflit(1, 'Kadi second');
    await collab.unrouteAll({ behavior: 'ignoreErrors' });
    await expect.poll(() => texteRangee(collab, 1), { timeout: 30_000 }).toContain('Kadi second');
    // Each save reached the owner once.
    expect((await journalFiche(proprio, 'rencontre-1')).map((e) => e.slice(0, 2))).toEqual([
      ['kadi_mbemba', 'MODIFICATION'],
      ['kadi_mbemba', 'MODIFICATION'],
    ]);
  });
});

/**
 * The host's replies to the collaborator's address slowed to 400 kbit/s (about 50 kB/s): full-size
 * segments wait in a queue at that rate, small ones (an answer to a save, the handshake) pass
 * beside them, as a Wi-Fi access point that queues each flow apart lets them. The namespace's
 * kernel offers no fair queue of its own; this one's two classes stand for it.
 */
function poserLiaisonLente() {
  const tc = (...args: string[]) => execFileSync('tc', args, { stdio: 'pipe' });
  execFileSync('ip', ['link', 'set', 'lo', 'mtu', '1500']);
  tc('qdisc', 'add', 'dev', 'lo', 'root', 'handle', '1:', 'htb', 'default', '20', 'r2q', '1');
  tc('class', 'add', 'dev', 'lo', 'parent', '1:', 'classid', '1:10', 'htb', 'rate', '400kbit', 'ceil', '400kbit');
  tc('class', 'add', 'dev', 'lo', 'parent', '1:', 'classid', '1:20', 'htb', 'rate', '10gbit');
  tc('qdisc', 'add', 'dev', 'lo', 'parent', '1:10', 'handle', '10:', 'bfifo', 'limit', '100000');
  const depuisHote = ['match', 'ip', 'src', `${ADRESSE_PRIVEE}/32`, 'match', 'ip', 'sport', '47820', '0xffff'];
  // IP packets under 1,280 bytes (total length below 0x0500) pass unslowed.
  for (const [valeur, masque] of [
    ['0x0000', '0xfc00'],
    ['0x0400', '0xff00'],
  ])
    tc('filter', 'add', 'dev', 'lo', 'parent', '1:', 'protocol', 'ip', 'prio', '1', 'u32', ...depuisHote, 'match', 'u16', valeur, masque, 'at', '2', 'flowid', '1:20');
  tc('filter', 'add', 'dev', 'lo', 'parent', '1:', 'protocol', 'ip', 'prio', '2', 'u32', ...depuisHote, 'flowid', '1:10');
}
function retirerLiaisonLente() {
  try {
    execFileSync('tc', ['qdisc', 'del', 'dev', 'lo', 'root'], { stdio: 'pipe' });
  } catch {
    // None was set.
  }
  execFileSync('ip', ['link', 'set', 'lo', 'mtu', '65536']);
}

describe('sur une liaison lente, avec les vrais acteurs', () => {
  it('la copie lue pendant l’enregistrement arrive après sa réponse : la liste ne montre jamais l’enregistrement défait ; la suite passe sans conflit', async () => {
    poserLiaisonLente();
    // A whole copy that is the first to carry an edit of the owner's: the list shows that edit once
    // this very read has landed. (A read that left before the edit reached the host, or answered
    // "unchanged", is not one: the owner edits again.)
    let lecture: Request | null = null;
    let titrePatron = '';
    for (let essai = 1; lecture === null; essai++) {
      expect(essai, 'une lecture entière qui porte la modification du patron').toBeLessThan(6);
      titrePatron = `Titre du patron (lent ${essai})`;
      await patronModifie(4, titrePatron);
      const suivante = await collab.waitForRequest((r) => r.url().endsWith('/api/wifi/snapshot'), { timeout: 30_000 });
      if ((await texteRangee(collab, 4)).includes(titrePatron)) continue;
      if ((await suivante.response())?.status() === 200) lecture = suivante;
    }
    const issue = new Promise<'arrivee' | 'coupee'>((resoudre) => {
      collab.on('requestfinished', (r) => r === lecture && resoudre('arrivee'));
      collab.on('requestfailed', (r) => r === lecture && resoudre('coupee'));
    });
    let arrivee = false;
    void issue.then(() => (arrivee = true));
    // The reads that leave once the save is sent share the link with the copy's tail and the beats
    // after it: the host resets them past their time. Reset here as they leave, so that they fail
    // every time, not only on a loaded link.
    let enregistrementEnvoye = false;
    let reponseAvantCopie: boolean | null = null;
    collab.on('request', (r) => {
      if (r.url().endsWith('/api/wifi/mutate')) enregistrementEnvoye = true;
    });
    collab.on('response', (r) => {
      if (r.url().endsWith('/api/wifi/mutate') && reponseAvantCopie === null) reponseAvantCopie = !arrivee;
    });
    await collab.route('**/api/wifi/snapshot', (route) => (enregistrementEnvoye ? route.abort('connectionreset') : route.continue()));

    // Saved while the copy's body is on its way: the answer passes it.
    await modifierRencontre(collab, 2, 'Kadi premier');
    expect(await messageCollab()).toBe('Modifications enregistrées.');
    expect(reponseAvantCopie, 'la réponse de l’enregistrement est arrivée avant la fin de la copie').toBe(true);
    await suivreRangee(2);

    expect(await issue).toBe('arrivee');
    await expect.poll(() => texteRangee(collab, 4), { timeout: 60_000 }).toContain(titrePatron);
    expect(await texteRangee(collab, 2)).toContain('Kadi premier');

    await suiteSansConflit(2, 'Kadi second');
    await collab.unrouteAll({ behavior: 'ignoreErrors' });
    retirerLiaisonLente();
    await expect.poll(() => texteRangee(collab, 2), { timeout: 60_000 }).toContain('Kadi second');
    expect((await textesSuivis()).filter((t) => !t.includes('Kadi premier') && !t.includes('Kadi second'))).toEqual([]);
  }, 180_000);
});
