// The update check on a machine with no route out, inside a private network namespace (loopback
// only): the maker's service on this very machine still answers; the maker's service on the Internet
// is said out of reach at once, without starting curl (the web view's own tries fail as fast). The
// updates screen in Chromium, bridged to the real native commands (build/zorvel-harness).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { MESSAGE_HORS_LIGNE } from '../../web/updates/textes';
import { ouvrirChromium, type Navigateur } from '../outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from '../outils/harnais';
import { demarrerViteDev, type ServeurDev } from '../outils/vite-dev';
import { demarrerServiceEssai, environnementCurl, type ServiceEssai } from './service-essai';

let dossier: string;
const aFermer: { fermer(): Promise<void> }[] = [];

beforeAll(() => {
  dossier = mkdtempSync(join(tmpdir(), 'zorvel-maj-sans-route-'));
});
afterAll(async () => {
  for (const f of aFermer.reverse()) await f.fermer();
  rmSync(dossier, { recursive: true, force: true });
});

/** The environment the harness runs curl in, with `supplement`. */
const environnement = (supplement: Record<string, string>) => ({ ...environnementCurl(dossier), ...supplement });

/** The updates screen built with `reglages` (or the repository's settings), bridged to a harness of `env`. */
async function ecranMisesAJour(reglages: string | undefined, env: Record<string, string>): Promise<Navigateur> {
  const vite: ServeurDev = await demarrerViteDev({ reglagesEditeur: reglages });
  aFermer.push(vite);
  const harnais: Harnais = await demarrerHarnais({ env: environnement(env) });
  aFermer.push(harnais);
  const nav = await ouvrirChromium({ largeur: 1280, hauteur: 900 });
  aFermer.push(nav);
  await installerPontBureau(nav.page, harnais.url);
  await nav.page.goto(`${vite.url}/e2e/pages/mises-a-jour.html`);
  return nav;
}

describe('vérification des mises à jour sans route vers l’extérieur', () => {
  it('le service de l’éditeur sur cette machine répond encore', async () => {
    const service: ServiceEssai = await demarrerServiceEssai(dossier);
    aFermer.push(service);
    const { page } = await ecranMisesAJour(service.reglages, { ZORVEL_HARNAIS_HOTE_EDITEUR: service.hote, CURL_CA_BUNDLE: service.certificat });
    await page.getByRole('button', { name: 'Vérifier les mises à jour' }).click();
    await page.getByTestId('carte-maj-disponible').waitFor({ timeout: 30_000 });
    expect(service.requetes).toHaveLength(1);
  }, 60_000);

  it('le service de l’éditeur sur Internet : hors ligne tout de suite, curl jamais lancé', async () => {
    // A curl first on PATH that only records that it ran.
    const bin = join(dossier, 'bin');
    mkdirSync(bin, { recursive: true });
    const trace = join(dossier, 'curl-lance');
    writeFileSync(join(bin, 'curl'), `#!/bin/sh\ntouch '${trace}'\nsleep 30\n`);
    chmodSync(join(bin, 'curl'), 0o755);
    const { page } = await ecranMisesAJour(undefined, { PATH: `${bin}:${process.env.PATH ?? '/usr/bin:/bin'}` });
    await page.getByRole('button', { name: 'Vérifier les mises à jour' }).click();
    const erreur = page.getByTestId('erreur-maj');
    await erreur.waitFor({ timeout: 30_000 });
    expect(await erreur.textContent()).toContain(MESSAGE_HORS_LIGNE);
    expect(existsSync(trace)).toBe(false);
    expect(await page.getByTestId('btn-verifier-mises-a-jour').textContent()).toBe('Vérifier les mises à jour');
  }, 60_000);
});
