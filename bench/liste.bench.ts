// The record list with 2,000 members, in a production build in headless Chromium: a navigation click
// to the first rows painted and to all rows, each keystroke of a five-letter search, a click on the
// sorted column's title. Median and worst of five runs, at full speed and with the CPU slowed four
// times (a modest laptop). Run: npx vitest run --config bench/vitest.bench.config.ts bench/liste.bench.ts
import { availableParallelism, loadavg } from 'node:os';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { moduleSha256Wasm } from '../vite.config';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { ouvrirChromium, type Navigateur } from '../e2e/outils/chromium';
import { servirDist, type ServeurStatique } from '../e2e/outils/serveur-statique';
import { MODULE_MEMBRES } from '../web/modules/definitions';
import { trierParModification } from '../web/records/chargement';
import { fichesFiltrees } from '../web/records/filtre-tri';
import type { FicheStockee } from '../web/store/types';
import type { Condition } from './pages/liste';

const NB_FICHES = 2000;
const ESSAIS = 5;
const CIBLES = { premieresLignes: 300, toutesLignes: 1000, frappe: 100, tri: 200 };
const RACINE = fileURLToPath(new URL('..', import.meta.url));
// Outside the sources: linters and the type check skip build-* folders.
const SORTIE = `${RACINE}build-bench/liste`;

/** A small seeded generator: the same 2,000 records at every run. */
function generateur(graine: number) {
  let a = graine;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const PRENOMS = ['Hervé', 'Aline', 'Bruno', 'Irène', 'Gaston', 'Mireille', 'Didier', 'Éloïse', 'Firmin', 'Judith', 'Lucien', 'Nadège', 'Octave', 'Prisca', 'Rodrigue', 'Sidonie', 'Thérèse', 'Ulrich', 'Valérie', 'Wilfried'];
const NOMS = ['Ledoux', 'Sorel', 'Valcourt', 'Maréchal', 'Pélissier', 'Fontaine', 'Bakala', 'Moukoko', 'Ngoma', 'Tchicaya', 'Loemba', 'Massamba', 'Kimbembe', 'Mabiala', 'Nzaba', 'Okemba', 'Samba', 'Dzon', 'Ibara', 'Mavoungou', 'Bouanga', 'Ekondi', 'Gambou', 'Itoua', 'Kaya'];
const ACTIVITES = ['Quincaillerie', 'Traiteur', 'Imprimerie', 'Menuiserie', 'Transport', 'Boulangerie', 'Pharmacie', 'Couture', 'Garage', 'Cybercafé'];
const QUARTIERS = ['Brazzaville · Poto-Poto', 'Brazzaville · Bacongo', 'Pointe-Noire · Tié-Tié', 'Dolisie · Centre', 'Owando · Marché', 'Brazzaville · Moungali'];

function fiches(): FicheStockee[] {
  const hasard = generateur(2026);
  const choisir = <T,>(liste: readonly T[]) => liste[Math.floor(hasard() * liste.length)];
  const hex = (n: number) => Array.from({ length: n }, () => Math.floor(hasard() * 16).toString(16)).join('');
  const champ = (cle: string) => MODULE_MEMBRES.champs.find((c) => c.cle === cle)!;
  const debut = Date.UTC(2024, 0, 1);
  return Array.from({ length: NB_FICHES }, (_, i) => {
    const cree = debut + Math.floor(hasard() * 700 * 86_400_000);
    const modifie = cree + Math.floor(hasard() * 30 * 86_400_000);
    const date = new Date(cree);
    const nom = `${choisir(PRENOMS)} ${choisir(NOMS)}`;
    return {
      id: `${hex(8)}-${hex(4)}-4${hex(3)}-a${hex(3)}-${hex(12)}`,
      op_uuid: `${hex(8)}-${hex(4)}-4${hex(3)}-b${hex(3)}-${hex(12)}`,
      version_enregistrement: 1 + Math.floor(hasard() * 4),
      cree_le: date.toISOString(),
      modifie_le: new Date(modifie).toISOString(),
      est_exemple: false,
      est_formation: false,
      num_membre: `VLN-${date.getUTCFullYear()}-${String(i + 1).padStart(4, '0')}`,
      date_adhesion: `${String(date.getUTCDate()).padStart(2, '0')}/${String(date.getUTCMonth() + 1).padStart(2, '0')}/${date.getUTCFullYear()}`,
      nom_entrepreneur: nom,
      entreprise_activite: `${choisir(ACTIVITES)} ${choisir(NOMS)} & Fils SARL`,
      secteur_membre: choisir(champ('secteur_membre').options!),
      quartier_ville: choisir(QUARTIERS),
      telephone_membre: `+242 06 ${String(Math.floor(hasard() * 1e7)).padStart(7, '0')}`,
      cotisation_annuelle: 25000 + 5000 * Math.floor(hasard() * 20),
      statut: choisir(champ('statut').options!),
      observations: `Besoin en ${choisir(ACTIVITES).toLowerCase()} · parrainé par ${choisir(PRENOMS)}`,
    };
  });
}

const LIGNES = fiches();
const CRITERES = { recherche: '', filtreStatut: 'TOUS', triColonne: 'nom_entrepreneur', triSens: 'asc' as const };
const compter = (recherche: string) =>
  fichesFiltrees(trierParModification([...LIGNES]), { ...CRITERES, recherche }, MODULE_MEMBRES.champs).length;

/** Five letters of a surname, and how many rows each keystroke leaves. */
const MOT = 'ledou';
const COMPTES = [1, 2, 3, 4, 5].map((n) => compter(MOT.slice(0, n)));
const ligneCompte = (n: number) => `${n} ${n > 1 ? 'éléments' : 'élément'}`;
const compte = () => nav.page.locator('.zorvel-mod-hdr p').textContent();

let serveur: ServeurStatique;
let nav: Navigateur;
beforeAll(async () => {
  // The test runner sets NODE_ENV to "test", which would bundle React's development build.
  const environnement = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  await build({
    configFile: false,
    root: RACINE,
    base: './',
    mode: 'production',
    publicDir: 'web/public',
    logLevel: 'warn',
    esbuild: { jsx: 'automatic' },
    plugins: [moduleSha256Wasm()],
    build: { outDir: SORTIE, emptyOutDir: true, rollupOptions: { input: 'bench/pages/liste.html' } },
  });
  process.env.NODE_ENV = environnement;
  serveur = await servirDist({}, SORTIE);
  nav = await ouvrirChromium({ largeur: 1280, hauteur: 900 });
  await nav.page.goto(`${serveur.url}/bench/pages/liste.html`);
  await nav.page.waitForSelector('body[data-pret="1"]', { state: 'attached', timeout: 30_000 });
  await nav.page.evaluate(async (lignes) => {
    const table = window.magasin.baseLocale.tableModule('membres_farnolt');
    await table.clear();
    await table.bulkPut(lignes);
  }, LIGNES);
}, 120_000);
afterAll(async () => {
  await nav?.fermer();
  await serveur?.fermer();
});

async function mesurer(conditions: Condition[], agir: () => Promise<unknown>): Promise<number[]> {
  await nav.page.evaluate((c) => window.banc.armer(c), conditions);
  await agir();
  return nav.page.evaluate(() => window.banc.relever());
}

const mediane = (x: number[]) => [...x].sort((a, b) => a - b)[Math.floor((x.length - 1) / 2)];
const resume = (x: number[]) => `médiane ${mediane(x).toFixed(0)} ms, pire ${Math.max(...x).toFixed(0)} ms`;

async function serie(ralenti: number) {
  const page = nav.page;
  const cdp = await nav.contexte.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: ralenti });
  const recherche = page.getByTestId('recherche-module1');
  const premieres: number[] = [];
  const toutes: number[] = [];
  const frappes: number[] = [];
  const tris: number[] = [];

  for (let essai = 0; essai < ESSAIS; essai++) {
    await page.getByTestId('nav-accueil').click();
    await page.getByTestId('module-module1').waitFor({ state: 'detached' });
    const [p, t] = await mesurer(
      [{ nom: 'premieresLignes' }, { nom: 'lignes', n: NB_FICHES }],
      () => page.getByTestId('nav-module1').click(),
    );
    premieres.push(p);
    toutes.push(t);
  }

  for (let essai = 0; essai < ESSAIS; essai++) {
    await recherche.fill('');
    await expect.poll(compte, { timeout: 30_000 }).toBe(ligneCompte(NB_FICHES));
    await recherche.focus();
    for (let i = 0; i < MOT.length; i++) {
      const texte = MOT.slice(0, i + 1);
      frappes.push(...(await mesurer([{ nom: 'recherche', texte }], () => page.keyboard.press(MOT[i]))));
      expect(await compte()).toBe(ligneCompte(COMPTES[i]));
    }
  }

  await recherche.fill('');
  await expect.poll(compte, { timeout: 30_000 }).toBe(ligneCompte(NB_FICHES));
  const titre = page.locator('[data-testid="liste-module1"] thead th', { hasText: 'Nom du dirigeant' });
  for (let essai = 0; essai < ESSAIS; essai++) {
    const sens = (await titre.textContent())?.endsWith('[A-Z]') ? '[Z-A]' : '[A-Z]';
    tris.push(...(await mesurer([{ nom: 'entete', texte: `Nom du dirigeant ${sens}` }], () => titre.click())));
  }
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
  await cdp.detach();

  console.log(
    `[bench] liste de ${NB_FICHES} fiches, processeur ralenti ×${ralenti} ` +
      `(charge ${loadavg()[0].toFixed(1)} sur ${availableParallelism()} cœurs)\n` +
      `  navigation → premières lignes : ${resume(premieres)}\n` +
      `  navigation → toutes les lignes : ${resume(toutes)}\n` +
      `  frappe (« ${MOT} », ${COMPTES.join(' → ')} lignes) : ${resume(frappes)}\n` +
      `  clic sur le titre trié : ${resume(tris)}`,
  );
  return { premieres, toutes, frappes, tris };
}

it('tient les cibles à pleine vitesse', async () => {
  const r = await serie(1);
  expect(mediane(r.premieres)).toBeLessThan(CIBLES.premieresLignes);
  expect(mediane(r.toutes)).toBeLessThan(CIBLES.toutesLignes);
  expect(mediane(r.frappes)).toBeLessThan(CIBLES.frappe);
  expect(mediane(r.tris)).toBeLessThan(CIBLES.tri);
});

it('mesure avec le processeur ralenti quatre fois', async () => {
  await serie(4);
});
