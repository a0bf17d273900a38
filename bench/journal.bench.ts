// Journaled record writes against raw puts, and verification of a long chain, in headless
// Chromium's IndexedDB. Run: npx vitest run --config bench/vitest.bench.config.ts bench/journal.bench.ts
import { expect, it } from 'vitest';
import { afficherCharge, bancMagasin } from './banc-magasin';

const ECRITURES = 2000;
const ENTREES_CHAINE = 10_000;
const CIBLE_ECRITURES_PAR_S = 300;
/** Journaled writes against one bare put per transaction, the floor of a write in its own transaction. */
const CIBLE_PART_DU_PLAFOND = 0.6;
const CIBLE_VERIFICATION_MS = 2000;

const banc = bancMagasin();

it('journaled writes per second against a raw bulkPut of the same rows', async () => {
  const r = await banc.page().evaluate(async (n) => {
    const m = window.magasin;
    const table = m.baseLocale.tableModule('membres_farnolt');
    const fiche = (i: number) => ({ nom_entrepreneur: `Membre ${i}`, num_membre: `VLN-2026-${i}`, est_exemple: false });
    await Promise.all(m.baseLocale.tables.map((t) => t.clear()));

    let t0 = performance.now();
    for (let i = 0; i < n; i++) await m.enregistrerFiche('membres_farnolt', fiche(i), 'chef');
    const sequentielMs = performance.now() - t0;

    await Promise.all(m.baseLocale.tables.map((t) => t.clear()));
    t0 = performance.now();
    await Promise.all(Array.from({ length: n }, (_, i) => m.enregistrerFiche('membres_farnolt', fiche(i), 'chef')));
    const paralleleMs = performance.now() - t0;
    const chaine = await m.verifierChaineJournal();

    const lignes = await table.toArray();
    await table.clear();
    t0 = performance.now();
    await table.bulkPut(lignes);
    const bulkMs = performance.now() - t0;

    // The floor of one transaction per write: a bare put, awaited one after another.
    await table.clear();
    t0 = performance.now();
    for (const ligne of lignes) await table.put(ligne);
    const putUnitaireMs = performance.now() - t0;
    return { sequentielMs, paralleleMs, bulkMs, putUnitaireMs, chaine };
  }, ECRITURES);

  afficherCharge();
  const parS = (ms: number) => Math.round((ECRITURES * 1000) / ms);
  console.log(
    `[bench] ${ECRITURES} enregistrerFiche : séquentiel ${parS(r.sequentielMs)}/s (${r.sequentielMs.toFixed(0)} ms), ` +
      `en parallèle ${parS(r.paralleleMs)}/s (${r.paralleleMs.toFixed(0)} ms); ` +
      `bulkPut brut ${parS(r.bulkMs)}/s (${r.bulkMs.toFixed(0)} ms); ` +
      `put brut, une transaction chacun ${parS(r.putUnitaireMs)}/s (${r.putUnitaireMs.toFixed(0)} ms)`,
  );
  // On a busy machine both figures fall together: their ratio says more than either alone.
  console.log(`[bench] écritures journalisées : ${Math.round((100 * r.putUnitaireMs) / r.sequentielMs)} % du plafond d'un put par transaction`);
  expect(r.chaine).toEqual({ intact: true, total: ECRITURES });
  expect(parS(r.sequentielMs)).toBeGreaterThanOrEqual(CIBLE_ECRITURES_PAR_S);
  expect(r.putUnitaireMs / r.sequentielMs).toBeGreaterThanOrEqual(CIBLE_PART_DU_PLAFOND);
});

it('verifies a 10,000-entry chain', async () => {
  const r = await banc.page().evaluate(async (n) => {
    const m = window.magasin;
    await Promise.all([m.baseLocale.journal.clear(), m.baseLocale.meta.clear()]);
    // Build the chain directly: what is measured is the verification, not 10,000 transactions.
    const debut = Date.UTC(2026, 0, 1);
    const entrees = [];
    let precedent = m.HASH_INITIAL;
    for (let i = 0; i < n; i++) {
      const e = {
        id: m.uuidV4(),
        horodatage: new Date(debut + i).toISOString(),
        utilisateur: 'chef',
        action: 'MODIFICATION',
        cible: `membres_farnolt:${i}`,
        details: `version=${i}`,
        hash_precedent: precedent,
        hash_courant: '',
      };
      e.hash_courant = m.sha256HexSync(
        [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details].join('|'),
      );
      precedent = e.hash_courant;
      entrees.push(e);
    }
    await m.baseLocale.journal.bulkAdd(entrees);
    const mesures = [];
    let resultat;
    for (let essai = 0; essai < 3; essai++) {
      const t0 = performance.now();
      resultat = await m.verifierChaineJournal();
      mesures.push(performance.now() - t0);
    }
    return { mesures, resultat };
  }, ENTREES_CHAINE);

  console.log(`[bench] vérification de ${ENTREES_CHAINE} entrées : ${r.mesures.map((x) => x.toFixed(0)).join(' / ')} ms`);
  expect(r.resultat).toEqual({ intact: true, total: ENTREES_CHAINE });
  expect(Math.max(...r.mesures)).toBeLessThan(CIBLE_VERIFICATION_MS);
});
