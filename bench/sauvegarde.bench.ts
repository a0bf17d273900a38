// Encrypted backup export and restore, and a sync package's export and import, of 5 × 2,000
// records in headless Chromium's IndexedDB (no native bridge: the file goes through the browser's
// download path). Run: npx vitest run --config bench/vitest.bench.config.ts bench/sauvegarde.bench.ts
import { expect, it } from 'vitest';
import { afficherCharge, bancMagasin } from './banc-magasin';
import { modulesMetier } from '../web/modules/definitions';
import { EXEMPLES_MODULES } from '../web/modules/exemples';

const FICHES_PAR_MODULE = 2000;
const CIBLE_MS = 5000;

const banc = bancMagasin();

it('exports and restores 5 × 2,000 records within the target, and sizes the files', async () => {
  const modules = modulesMetier.map((m) => ({ table: m.table, exemples: EXEMPLES_MODULES[m.id] }));
  const r = await banc.page().evaluate(async ({ n, modules }) => {
    const m = window.magasin;
    const b = m.baseLocale;
    await Promise.all(b.tables.map((t) => t.clear()));
    // Each module's three samples repeated with their own ids: records of a realistic size.
    const maintenant = new Date().toISOString();
    for (const module of modules) {
      const lignes = Array.from({ length: n }, (_, i) => ({
        ...module.exemples[i % 3],
        id: m.uuidV4(),
        op_uuid: m.uuidV4(),
        version_enregistrement: 1 + (i % 4),
        cree_le: maintenant,
        modifie_le: maintenant,
        est_exemple: false,
        est_formation: false,
      }));
      await b.tableModule(module.table).bulkPut(lignes);
    }
    const structure = { nomOrganisme: 'Club des Bâtisseurs', paysCode: 'CG', devise: 'FCFA' };
    const phrase = 'phrase du banc 2026';

    // The export as the dialog runs it, up to the download of the file.
    let t0 = performance.now();
    const issue = await window.exporterSauvegardeChiffree(structure, phrase);
    const exportMs = performance.now() - t0;
    // The same file text, to size it and restore it.
    const contenu = await m.lireContenuSauvegarde(structure);
    const texte = m.texteFichierSauvegarde(await m.chiffrerSauvegarde(contenu, phrase));
    const clairOctets = new TextEncoder().encode(JSON.stringify(contenu)).length;

    t0 = performance.now();
    const restauration = await m.restaurerSauvegardeChiffree(texte, phrase, 'chef');
    const restaurationMs = performance.now() - t0;

    t0 = performance.now();
    const paquet = await m.construirePaquetSync();
    const textePaquet = JSON.stringify(paquet, null, 2);
    const paquetExportMs = performance.now() - t0;
    await Promise.all(modules.map((mod) => b.tableModule(mod.table).clear()));
    t0 = performance.now();
    const bilan = await m.appliquerPaquetSync(m.lirePaquetSync(textePaquet), 'chef');
    const paquetImportMs = performance.now() - t0;

    return {
      issue,
      exportMs,
      restaurationMs,
      restauration,
      clairOctets,
      fichierOctets: new TextEncoder().encode(texte).length,
      paquetOctets: new TextEncoder().encode(textePaquet).length,
      paquetExportMs,
      paquetImportMs,
      ajoutes: bilan.ajoutes,
    };
  }, { n: FICHES_PAR_MODULE, modules });

  const mo = (o: number) => `${(o / 1048576).toFixed(1)} Mo`;
  afficherCharge();
  console.log(
    `[bench] sauvegarde de ${5 * FICHES_PAR_MODULE} fiches : export ${r.exportMs.toFixed(0)} ms, ` +
      `restauration ${r.restaurationMs.toFixed(0)} ms ; contenu en clair ${mo(r.clairOctets)}, fichier ${mo(r.fichierOctets)}`,
  );
  console.log(
    `[bench] paquet de synchronisation : export ${r.paquetExportMs.toFixed(0)} ms (sans enregistrement), ` +
      `import ${r.paquetImportMs.toFixed(0)} ms ; fichier ${mo(r.paquetOctets)}`,
  );
  expect(r.issue).toMatchObject({ fermer: true });
  expect(r.restauration).toMatchObject({ fermer: true, message: `Sauvegarde restaurée : 5 module(s), ${5 * FICHES_PAR_MODULE} fiche(s).` });
  expect(r.ajoutes).toBe(5 * FICHES_PAR_MODULE);
  expect(r.exportMs).toBeLessThan(CIBLE_MS);
  expect(r.restaurationMs).toBeLessThan(CIBLE_MS);
});
