// The whole update road on this machine: the updates screen in Chromium, bridged to the real native
// commands (build/zorvel-harness), which fetch the manifest and the installer with the system's curl
// from the test's own https service on loopback. The front end is built with the test's host and key
// (ZORVEL_REGLAGES_EDITEUR); the harness is pointed at the same host and records launches in a file.
// When curl gets no status (here: a certificate it refuses), the web view asks the same address,
// then the second address is asked the same way.
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { ouvrirChromium, type Navigateur } from '../outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from '../outils/harnais';
import { demarrerViteDev, type ServeurDev } from '../outils/vite-dev';
import { demarrerServiceEssai, environnementCurl, type ServiceEssai } from './service-essai';

let dossier: string;
let service: ServiceEssai;
let vite: ServeurDev;
let harnais: Harnais;
let nav: Navigateur;

/** The harness's environment: curl's, the test's host, launches recorded. */
const environnement = (): Record<string, string> => ({
  ...environnementCurl(dossier),
  ZORVEL_HARNAIS_HOTE_EDITEUR: service.hote,
  ZORVEL_HARNAIS_LANCEMENTS: join(dossier, 'lancements'),
});

beforeAll(async () => {
  dossier = mkdtempSync(join(tmpdir(), 'zorvel-maj-'));
  service = await demarrerServiceEssai(dossier);
  vite = await demarrerViteDev({ reglagesEditeur: service.reglages });
  harnais = await demarrerHarnais({ env: { ...environnement(), CURL_CA_BUNDLE: service.certificat } });
  nav = await ouvrirChromium({ largeur: 1280, hauteur: 900 });
  await installerPontBureau(nav.page, harnais.url);
  await nav.page.goto(`${vite.url}/e2e/pages/mises-a-jour.html`);
});

afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  await vite?.fermer();
  await service?.fermer();
  if (dossier) rmSync(dossier, { recursive: true, force: true });
});

const updates = () => join(dossier, 'locales', 'ZORVEL', 'updates');
const journal = () => nav.page.evaluate(() => (window as unknown as { zorvelEssai: { journal(): Promise<string[][]> } }).zorvelEssai.journal());
const copiePreventive = () =>
  nav.page.evaluate(() =>
    (window as unknown as { zorvelEssai: { meta(c: string): Promise<{ cree_le_utc: string } | null> } }).zorvelEssai.meta(
      'sauvegarde_preventive_avant_maj',
    ),
  );

it('vérifier, puis télécharger, contrôler et lancer l’installeur signé ; un installeur altéré est refusé', async () => {
  const page = nav.page;
  await page.getByRole('button', { name: 'Vérifier les mises à jour' }).click();
  const carte = page.getByTestId('carte-maj-disponible');
  await carte.waitFor({ timeout: 30_000 });
  expect(await carte.textContent()).toContain('Nouvelle version 2.3.0 prête à installer');
  expect(await page.getByTestId('statut-verification-maj').textContent()).toBe(
    'Nouvelle version 2.3.0 disponible et vérifiée. Vos données seront intégralement conservées.',
  );
  // The native command asked, with the system's client (the browser does not trust the test certificate).
  expect(service.requetes).toEqual([
    { chemin: '/wp-json/zorvel/v2/update/manifest?app=farnolt&current=2.2.0&platform=windows', agent: 'ZORVEL-App/2.1' },
  ]);
  expect(await page.getByTestId('rappels-acquittes').textContent()).toBe('1');

  await page.getByRole('button', { name: 'Télécharger et installer v2.3.0' }).click();
  await expect
    .poll(() => page.getByTestId('statut-verification-maj').textContent(), { timeout: 30_000 })
    .toBe('Installeur Windows vérifié (SHA-256 conforme) et lancé.');
  const installeur = join(updates(), 'ZORVEL-Setup-2.3.0.exe');
  expect(new Uint8Array(readFileSync(installeur))).toEqual(service.installeur);
  expect(readFileSync(join(dossier, 'lancements'), 'utf8')).toBe(`${installeur}\n`);
  expect(await journal()).toEqual([
    ['chef', 'SAUVEGARDE_PREVENTIVE_MAJ', '2.2.0', '0 fiche(s) protégées'],
    ['chef', 'INSTALLATION_MAJ_VERIFIEE', '2.3.0', service.empreinte.slice(0, 16)],
  ]);
  expect(service.requetes.map((r) => r.agent)).toEqual(['ZORVEL-App/2.1', 'ZORVEL-App/2.1']);
  const premiereCopie = await copiePreventive();
  expect(premiereCopie).not.toBeNull();

  // The same address now serves other bytes: the command deletes them and refuses.
  const altere = service.installeur.slice();
  altere[altere.length - 1] ^= 0xff;
  service.servirInstalleur(altere);
  await page.getByRole('button', { name: 'Télécharger et installer v2.3.0' }).click();
  const erreur = page.getByTestId('erreur-maj');
  await erreur.waitFor({ timeout: 30_000 });
  expect(await erreur.textContent()).toContain(
    'Échec de la mise à jour Windows : Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes.',
  );
  expect(await page.getByTestId('btn-installer-maj').isEnabled()).toBe(true);
  expect((await journal()).map((e) => e[1])).toEqual([
    'SAUVEGARDE_PREVENTIVE_MAJ',
    'INSTALLATION_MAJ_VERIFIEE',
    'SAUVEGARDE_PREVENTIVE_MAJ',
  ]);
  const secondeCopie = await copiePreventive();
  expect(secondeCopie!.cree_le_utc > premiereCopie!.cree_le_utc).toBe(true);
  expect(existsSync(installeur)).toBe(false);
  expect(readdirSync(updates())).toEqual([]);
  expect(readFileSync(join(dossier, 'lancements'), 'utf8')).toBe(`${installeur}\n`);
});

/**
 * The updates screen bridged to a harness of its own (`env` added to the test's), in a Chromium of
 * `args`, whose page records the addresses its own fetch asks; closed by the returned function.
 */
async function autreEcran(env: Record<string, string>, args: string[] = []) {
  const h = await demarrerHarnais({ env: { ...environnement(), ...env } });
  const n = await ouvrirChromium({ largeur: 1280, hauteur: 900, args });
  await n.page.addInitScript(() => {
    const w = window as unknown as { fetchsDemandes: string[] };
    w.fetchsDemandes = [];
    const fetchOrigine = window.fetch.bind(window);
    window.fetch = (entree, init) => {
      w.fetchsDemandes.push(String(entree));
      return fetchOrigine(entree, init);
    };
  });
  await installerPontBureau(n.page, h.url);
  await n.page.goto(`${vite.url}/e2e/pages/mises-a-jour.html`);
  const fetchs = () => n.page.evaluate(() => (window as unknown as { fetchsDemandes: string[] }).fetchsDemandes.filter((u) => u.includes('/update/manifest')));
  return { page: n.page, fetchs, fermer: async () => Promise.all([n.fermer(), h.fermer()]) };
}

const PREMIERE = '/wp-json/zorvel/v2/update/manifest?app=farnolt&current=2.2.0&platform=windows';
const SECONDE = '/index.php?rest_route=/zorvel/v2/update/manifest&app=farnolt&current=2.2.0&platform=windows';

it('curl refuse le certificat (statut 0) : la vue web lit la même adresse, qui offre la mise à jour', async () => {
  // curl without the test's certificate refuses the service; the web view is told to accept it, as
  // a machine whose own certificate store knows the service's would.
  const ecran = await autreEcran({}, ['--ignore-certificate-errors']);
  try {
    const avant = service.requetes.length;
    await ecran.page.getByRole('button', { name: 'Vérifier les mises à jour' }).click();
    await ecran.page.getByTestId('carte-maj-disponible').waitFor({ timeout: 30_000 });
    expect(await ecran.fetchs()).toEqual([`https://www.${service.hote}${PREMIERE}`]);
    // Only the web view reached the service: curl stopped at the handshake.
    const vues = service.requetes.slice(avant);
    expect(vues.map((r) => r.chemin)).toEqual([PREMIERE]);
    expect(vues[0]!.agent).toMatch(/Chrom/);
  } finally {
    await ecran.fermer();
  }
}, 60_000);

it('curl échoue sur la première adresse, la vue web aussi : la seconde adresse est demandée, par curl d’abord', async () => {
  // A curl first on PATH that refuses the first address as an untrusted certificate, and hands every
  // other call to the system's curl, which trusts the test's certificate.
  const bin = join(dossier, 'bin-premiere');
  mkdirSync(bin, { recursive: true });
  writeFileSync(
    join(bin, 'curl'),
    `#!/bin/sh\ncase "$*" in *"/wp-json/"*) echo 'curl: (60) SSL certificate problem: self-signed certificate' >&2; exit 60;; esac\nexec /usr/bin/curl "$@"\n`,
  );
  chmodSync(join(bin, 'curl'), 0o755);
  const ecran = await autreEcran({ PATH: `${bin}:${process.env.PATH ?? '/usr/bin:/bin'}`, CURL_CA_BUNDLE: service.certificat });
  try {
    const avant = service.requetes.length;
    await ecran.page.getByRole('button', { name: 'Vérifier les mises à jour' }).click();
    await ecran.page.getByTestId('carte-maj-disponible').waitFor({ timeout: 30_000 });
    // The web view tried the first address (and was refused the certificate too); the second came
    // through curl, so the web view had nothing more to ask.
    expect(await ecran.fetchs()).toEqual([`https://www.${service.hote}${PREMIERE}`]);
    expect(service.requetes.slice(avant)).toEqual([{ chemin: SECONDE, agent: 'ZORVEL-App/2.1' }]);
  } finally {
    await ecran.fermer();
  }
}, 60_000);
