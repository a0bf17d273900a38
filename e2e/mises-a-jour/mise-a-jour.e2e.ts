// The whole update road on this machine: the updates screen in Chromium, bridged to the real native
// commands (build/zorvel-harness), which fetch the manifest and the installer with the system's curl
// from the test's own https service on loopback. The front end is built with the test's host and key
// (ZORVEL_REGLAGES_EDITEUR); the harness is pointed at the same host and records launches in a file.
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { ouvrirChromium, type Navigateur } from '../outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from '../outils/harnais';
import { demarrerViteDev, type ServeurDev } from '../outils/vite-dev';
import { demarrerServiceEssai, type ServiceEssai } from './service-essai';

let dossier: string;
let service: ServiceEssai;
let vite: ServeurDev;
let harnais: Harnais;
let nav: Navigateur;

beforeAll(async () => {
  dossier = mkdtempSync(join(tmpdir(), 'zorvel-maj-'));
  service = await demarrerServiceEssai(dossier);
  vite = await demarrerViteDev({ reglagesEditeur: service.reglages });
  harnais = await demarrerHarnais({
    env: {
      ZORVEL_HARNAIS_HOTE_EDITEUR: service.hote,
      ZORVEL_HARNAIS_LANCEMENTS: join(dossier, 'lancements'),
      CURL_CA_BUNDLE: service.certificat,
      LOCALAPPDATA: join(dossier, 'locales'),
      HOME: dossier, // no ~/.curlrc of the machine
      http_proxy: '',
      https_proxy: '',
      HTTPS_PROXY: '',
      all_proxy: '',
      ALL_PROXY: '',
    },
  });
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
