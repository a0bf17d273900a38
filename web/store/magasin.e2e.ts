// The store in Chromium's real IndexedDB: concurrent writers, persistence across a reload, and a
// page served from a LAN-like name (not a secure context) that must still hash and draw UUIDs.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from '../../e2e/outils/chromium';
import { demarrerViteDev, type ServeurDev } from '../../e2e/outils/vite-dev';

let serveur: ServeurDev;
beforeAll(async () => {
  serveur = await demarrerViteDev();
});
afterAll(async () => {
  await serveur?.fermer();
});

async function ouvrirMagasin(page: Page, url: string) {
  await page.goto(url);
  await page.waitForSelector('body[data-pret="1"]', { state: 'attached', timeout: 30_000 });
}

describe('sur une origine locale', () => {
  let nav: Navigateur;
  beforeAll(async () => {
    nav = await ouvrirChromium();
  });
  afterAll(async () => {
    await nav?.fermer();
  });

  it('a burst of writers keeps every row and an unbroken chain, also after a reload', async () => {
    const url = `${serveur.url}/e2e/pages/magasin.html`;
    await ouvrirMagasin(nav.page, url);
    const ids = await nav.page.evaluate(async () => {
      const m = window.magasin;
      const fiches = await Promise.all([
        ...Array.from({ length: 50 }, (_, i) => m.journaliser('chef', 'MAJ_PARAMETRES', 'structure', `n=${i}`)),
        ...Array.from({ length: 20 }, (_, i) =>
          m.enregistrerFiche('membres_farnolt', { nom_entrepreneur: `M${i}`, est_exemple: false }, 'chef'),
        ),
      ]);
      return fiches.slice(50).map((f) => (f as { id: string }).id);
    });
    expect(new Set(ids).size).toBe(20);

    await nav.page.reload();
    await nav.page.waitForSelector('body[data-pret="1"]', { state: 'attached' });
    const apres = await nav.page.evaluate(async () => {
      const m = window.magasin;
      return {
        nom: m.baseLocale.name,
        ids: (await m.baseLocale.tableModule('membres_farnolt').toArray()).map((r) => r.id),
        chaine: await m.verifierChaineJournal(),
      };
    });
    expect(apres.nom).toBe('zorvel_com_zorvel_farnolt');
    expect(apres.ids.sort()).toEqual([...ids].sort());
    expect(apres.chaine).toEqual({ intact: true, total: 70 });
  });

  it('a record write refused by the engine after its commit was asked leaves nothing behind', async () => {
    await ouvrirMagasin(nav.page, `${serveur.url}/e2e/pages/magasin.html`);
    const r = await nav.page.evaluate(async () => {
      const m = window.magasin;
      const b = m.baseLocale;
      await Promise.all(b.tables.map((t) => t.clear()));
      const existante = await m.journaliser('chef', 'MAJ_PARAMETRES', 'structure', 'Club');
      // The entry's id is drawn again: its add fails only once the engine meets the stored one.
      const tirage = crypto.randomUUID;
      crypto.randomUUID = () => existante.id as ReturnType<typeof tirage>;
      let erreur = '';
      try {
        await m.enregistrerFiche('membres_farnolt', { id: 'f1', nom_entrepreneur: 'Aline' }, 'chef');
      } catch (e) {
        erreur = (e as Error).name;
      } finally {
        crypto.randomUUID = tirage;
      }
      const suivante = await m.enregistrerFiche('membres_farnolt', { id: 'f2' }, 'chef');
      return {
        erreur,
        ids: (await b.tableModule('membres_farnolt').toArray()).map((l) => l.id),
        suivante: suivante.version_enregistrement,
        chaine: await m.verifierChaineJournal(),
      };
    });
    expect(r.erreur).not.toBe('');
    expect(r.ids).toEqual(['f2']);
    expect(r.suivante).toBe(1);
    expect(r.chaine).toEqual({ intact: true, total: 2 });
  });

  it("the journal reports an entry its time index cannot see, and a missing tail", async () => {
    await ouvrirMagasin(nav.page, `${serveur.url}/e2e/pages/magasin.html`);
    const r = await nav.page.evaluate(async () => {
      const m = window.magasin;
      const b = m.baseLocale;
      const six = async () => {
        await Promise.all([b.journal.clear(), b.meta.clear()]);
        for (let i = 0; i < 6; i++) await m.journaliser('chef', 'MAJ_PARAMETRES', 'structure', `n=${i}`);
        return m.lireJournalEnOrdre();
      };
      let entrees = await six();
      await b.journal.put({ ...entrees[3], horodatage: null as unknown as string });
      const horsIndex = await m.verifierChaineJournal();

      entrees = await six();
      await b.journal.bulkDelete([entrees[4].id, entrees[5].id]);
      const queueManquante = await m.verifierChaineJournal();

      // A journal written before the anchor existed: no false alarm, anchored from its next entry.
      await six();
      await b.meta.delete('ancre_journal');
      await m.journaliser('chef', 'MAJ_PARAMETRES', 'structure', 'suite');
      const ancien = await m.verifierChaineJournal();
      return { horsIndex, queueManquante, ancien };
    });
    expect(r.horsIndex).toEqual({ intact: false, total: 6, anomalieIndex: 3 });
    expect(r.queueManquante).toEqual({ intact: false, total: 4, anomalieIndex: 4 });
    expect(r.ancien).toEqual({ intact: true, total: 7 });
  });
});

describe('sur une adresse du réseau local en http', () => {
  let nav: Navigateur;
  beforeAll(async () => {
    nav = await ouvrirChromium({ args: ['--host-resolver-rules=MAP club.lan 127.0.0.1'] });
  });
  afterAll(async () => {
    await nav?.fermer();
  });

  it('hashes, derives and draws UUIDs without Web Crypto', async () => {
    const port = new URL(serveur.url).port;
    await ouvrirMagasin(nav.page, `http://club.lan:${port}/e2e/pages/magasin.html`);
    const r = await nav.page.evaluate(async () => {
      const m = window.magasin;
      const entree = await m.journaliser('collab', 'MAJ_PARAMETRES', 'structure', 'x');
      return {
        securise: window.isSecureContext,
        subtle: typeof crypto.subtle,
        randomUUID: typeof crypto.randomUUID,
        sha: await m.sha256Texte('abc'),
        pbkdf2: await m.pbkdf2Sha256Hex('passwd', new TextEncoder().encode('salt'), 1, 64),
        uuid: m.uuidV4(),
        hex: m.aleatoireHex(),
        chaine: await m.verifierChaineJournal(),
        hashEntree: entree.hash_courant,
        hashAttendu: await m.sha256Texte(
          [entree.hash_precedent, entree.horodatage, entree.utilisateur, entree.action, entree.cible, entree.details].join('|'),
        ),
      };
    });
    expect(r).toMatchObject({ securise: false, subtle: 'undefined', randomUUID: 'undefined' });
    expect(r.sha).toBe('ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
    expect(r.pbkdf2).toBe(
      '55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783',
    );
    expect(r.uuid).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(r.hex).toMatch(/^[0-9a-f]{32}$/);
    expect(r.chaine).toEqual({ intact: true, total: 1 });
    expect(r.hashEntree).toBe(r.hashAttendu);
  });
});
