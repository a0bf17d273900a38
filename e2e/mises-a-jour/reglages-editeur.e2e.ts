// The maker's settings in the built front end: a release build (dist/, as `make build` leaves it)
// carries config/editeur.json's host and keys; a build with ZORVEL_REGLAGES_EDITEUR carries the test's
// instead, in the bundle and in the page's security policy, and a settings file with other keys stops it.
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { afterAll, describe, expect, it } from 'vitest';
import editeur from '../../config/editeur.json';
import { DOSSIER_DIST } from '../outils/serveur-statique';

const CONFIG = fileURLToPath(new URL('../../vite.config.ts', import.meta.url));
const dossier = mkdtempSync(join(tmpdir(), 'zorvel-reglages-'));
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

/** The page and every script of a built front end, as one text. */
function contenu(dist: string): { page: string; scripts: string } {
  const assets = join(dist, 'assets');
  const scripts = readdirSync(assets)
    .filter((f) => f.endsWith('.js'))
    .map((f) => readFileSync(join(assets, f), 'utf8'))
    .join('\n');
  return { page: readFileSync(join(dist, 'index.html'), 'utf8'), scripts };
}

async function construireAvec(reglages: string, sortie: string): Promise<void> {
  process.env.ZORVEL_REGLAGES_EDITEUR = reglages;
  try {
    await build({ configFile: CONFIG, logLevel: 'silent', build: { outDir: sortie, emptyOutDir: true } });
  } finally {
    delete process.env.ZORVEL_REGLAGES_EDITEUR;
  }
}

describe('réglages de l’éditeur dans le front-end construit', () => {
  it('dist/ porte les clés et l’hôte de config/editeur.json', () => {
    const { page, scripts } = contenu(DOSSIER_DIST);
    for (const cle of editeur.clesPubliquesBase64Url) expect(scripts).toContain(cle);
    expect(page).toContain(`https://${editeur.hoteEditeur} https://www.${editeur.hoteEditeur} `);
    expect(page).not.toContain('%HOTE_EDITEUR%');
  });

  it('ZORVEL_REGLAGES_EDITEUR : les valeurs du test partout, aucune de la configuration', async () => {
    const cleEssai = 'E'.repeat(43);
    const reglages = join(dossier, 'reglages.json');
    writeFileSync(reglages, JSON.stringify({ ...editeur, hoteEditeur: 'localhost:4443', clesPubliquesBase64Url: [cleEssai, 'F'.repeat(43)] }));
    const sortie = join(dossier, 'dist');
    await construireAvec(reglages, sortie);
    const { page, scripts } = contenu(sortie);
    expect(scripts).toContain(cleEssai);
    for (const cle of editeur.clesPubliquesBase64Url) expect(scripts).not.toContain(cle);
    expect(page).toContain('https://localhost:4443 https://www.localhost:4443 ');
    expect(page).not.toContain(editeur.hoteEditeur);
    // A whole front-end build: a quarter of a minute on a quiet machine, several beside the other browsers on two cores.
  }, 240_000);

  it('un fichier de réglages sans toutes les clés arrête la construction', async () => {
    const reglages = join(dossier, 'incomplet.json');
    writeFileSync(reglages, JSON.stringify({ hoteEditeur: 'localhost:1' }));
    await expect(construireAvec(reglages, join(dossier, 'rien'))).rejects.toThrow(/doit avoir les clés de config\/editeur\.json/);
  });
});
