// The warm-up list against the code itself: a piece loaded on first use that the list forgets would
// be missing from a collaborator's page once the owner's computer stops answering.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it, vi } from 'vitest';
import { CODE_COLLABORATEUR, CODE_PDF, CODE_PROPRIETAIRE_SEUL } from './prechauffage-collaborateur';

const WEB = resolve(__dirname, '..');
const ICI = __dirname;
const SOURCE_PRECHAUFFAGE = join(ICI, 'prechauffage-collaborateur.ts');
const IMPORT_DIFFERE = /\bimport\(\s*'([^']+)'\s*\)/g;

function sources(dossier: string): string[] {
  return readdirSync(dossier).flatMap((nom) => {
    const chemin = join(dossier, nom);
    if (statSync(chemin).isDirectory()) return sources(chemin);
    return /\.tsx?$/.test(nom) && !/\.test\.tsx?$/.test(nom) && !nom.endsWith('.d.ts') ? [chemin] : [];
  });
}

/** A module named the same way from any folder: its path under web/ without extension, or the package. */
const cible = (depuis: string, specificateur: string) =>
  specificateur.startsWith('.') ? relative(WEB, resolve(dirname(depuis), specificateur)).replace(/\.tsx?$/, '') : specificateur;

const importsDifferes = (fichier: string) => [...readFileSync(fichier, 'utf8').matchAll(IMPORT_DIFFERE)].map((m) => cible(fichier, m[1]!));

describe('le code chargé au premier usage', () => {
  const prechauffees = new Set(importsDifferes(SOURCE_PRECHAUFFAGE));
  const pdf = new Set<string>(CODE_PDF);
  const proprietaire = new Set(CODE_PROPRIETAIRE_SEUL.map((s) => cible(SOURCE_PRECHAUFFAGE, s)));
  const utilisees = sources(WEB)
    .filter((f) => f !== SOURCE_PRECHAUFFAGE)
    .flatMap((f) => importsDifferes(f).map((c) => ({ fichier: relative(WEB, f), c })))
    // The warm-up itself loads only while the host answers.
    .filter(({ c }) => c !== 'shell/prechauffage-collaborateur');

  it('chaque import différé est préchauffé chez le collaborateur, ou réservé au propriétaire', () => {
    expect(utilisees.length).toBeGreaterThan(20);
    const oubliees = utilisees.filter(({ c }) => !prechauffees.has(c) && !pdf.has(c) && !proprietaire.has(c));
    expect(oubliees, 'à ajouter à CODE_COLLABORATEUR ou à CODE_PROPRIETAIRE_SEUL').toEqual([]);
  });

  it('les deux listes nomment du code qui existe et ne se recouvrent pas', () => {
    const existantes = new Set(utilisees.map(({ c }) => c));
    expect([...proprietaire, ...pdf].filter((c) => !existantes.has(c))).toEqual([]);
    expect([...prechauffees].filter((c) => proprietaire.has(c))).toEqual([]);
    // Each entry of the list is one loader of its own (the PDF library's second step aside).
    expect(CODE_COLLABORATEUR.length).toBe(prechauffees.size);
  });
});

describe('prechaufferCodeCollaborateur', () => {
  it('un hôte parti en route : rien n’est rejeté, la fois suivante reprend et les icônes viennent de la copie de la page', async () => {
    vi.doMock('../documents/chargeurPdf', () => ({ chargerPdfmake: vi.fn(async () => ({})) }));
    const { prechaufferCodeCollaborateur, MARQUE_CODE_PRET, MARQUE_PDF_PRET } = await import('./prechauffage-collaborateur');
    const { cheminIcone } = await import('../ui/icones');
    let hotePresent = false;
    const demandes: string[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) => {
        demandes.push(url);
        if (!hotePresent) throw new TypeError('Failed to fetch');
        return new Response('<svg/>', { headers: { 'Content-Type': 'image/svg+xml' } });
      }),
    );
    let n = 0;
    vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: () => `blob:copie-${++n}` }));
    const marques = () => [MARQUE_CODE_PRET, MARQUE_PDF_PRET].map((m) => performance.getEntriesByName(m).length);

    await expect(prechaufferCodeCollaborateur()).resolves.toBeUndefined();
    expect(marques()).toEqual([0, 0]);
    expect(cheminIcone('menu')).toBe('./icones/menu.svg');

    hotePresent = true;
    await prechaufferCodeCollaborateur();
    expect(marques()).toEqual([1, 1]);
    expect(cheminIcone('menu')).toMatch(/^blob:copie-\d+$/);
    // Once done, nothing more is asked.
    const avant = demandes.length;
    await prechaufferCodeCollaborateur();
    expect(demandes.length).toBe(avant);
    vi.unstubAllGlobals();
  });
});
