// The Équipe screen in the whole application with the native harness and the real LAN host, a
// recording xdg-open first on PATH: the switch, a quick invitation read back from its QR Code and used
// to join, WhatsApp's recipient, a custom-access collaborator logging in from Node and withdrawn by the
// owner, and a code validated while a device touches it. Runs inside a private network namespace only (equipe-hote.e2e.ts starts it).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import http from 'node:http';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from '../outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from '../outils/harnais';
import { allerEquipe, ouvrirApplicationEquipe } from '../outils/application-equipe';
import { demarrerViteDev, type ServeurDev } from '../outils/vite-dev';
import { hacher, HOTE, premierAcces, requete } from './collaborateur-node';

const DOSSIER_CAPTURES = 'e2e/captures';
/** The identifier Bruno's tablet drew once. */
const ID_TABLETTE = randomBytes(16).toString('hex');
let maison: string;
let harnais: Harnais;
let vite: ServeurDev;
let nav: Navigateur;
let page: Page;

const ouvertures = () => {
  const fichier = join(maison, 'ouvertures.log');
  return existsSync(fichier) ? readFileSync(fichier, 'utf8').split('\n').filter(Boolean) : [];
};
const message = () => page.getByTestId('message-equipe').textContent();
const badge = () => page.getByTestId('badge-serveur-wifi').textContent();
const dernierJournal = () =>
  page.evaluate(async () => {
    const e = (await window.equipe.magasin.baseLocale.journal.orderBy('horodatage').toArray()).at(-1);
    return e && [e.utilisateur, e.action, e.cible, e.details];
  });
const invitationStockee = (code: string) =>
  page.evaluate(async (c) => {
    const liste = (await window.equipe.magasin.baseLocale.meta.get('invitations_equipe'))?.valeur as Array<Record<string, unknown>>;
    return liste.find((i) => i.code === c);
  }, code);
const attendre = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** The code of the invitation shown, null when none is (without waiting for one). */
const codeMontre = () => page.evaluate(() => document.querySelector('[data-testid="code-invitation-genere"]')?.textContent ?? null);

/** Invites through the form; answers the code shown. */
async function inviter(nom: string, options: { telephone?: string; identifiant?: string; pin?: string; motDePasse?: string } = {}) {
  const avant = await codeMontre();
  await page.getByTestId('collab-nom').fill(nom);
  const ouvertes = await page.locator('details.zorvel-equipe-options').evaluate((d) => (d as HTMLDetailsElement).open);
  if (!ouvertes) await page.locator('details.zorvel-equipe-options > summary').click();
  await page.getByTestId('collab-tel').fill(options.telephone ?? '+242 ');
  await page.getByTestId('collab-id').fill(options.identifiant ?? '');
  await page.getByTestId('collab-pin').fill(options.pin ?? '');
  await page.getByTestId('collab-mdp').fill(options.motDePasse ?? '');
  await page.getByTestId('btn-creer-collab').click();
  await expect.poll(codeMontre, { timeout: 30_000 }).not.toBe(avant);
  await expect.poll(() => page.getByTestId('btn-creer-collab').isEnabled(), { timeout: 30_000 }).toBe(true);
  return (await page.getByTestId('code-invitation-genere').textContent()) ?? '';
}

/** A log-in sent from `source` (an address of the namespace's 10.47.0.0/24 on lo); its status. */
function connexionDepuis(source: string, corps: unknown): Promise<number> {
  return new Promise((ok, echec) => {
    const donnees = JSON.stringify(corps);
    const r = http.request(
      {
        host: '127.0.0.1',
        port: 47820,
        path: '/api/wifi/login',
        method: 'POST',
        localAddress: source,
        headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(donnees) },
      },
      (reponse) => {
        reponse.resume();
        reponse.on('end', () => ok(reponse.statusCode ?? 0));
      },
    );
    r.on('error', echec);
    r.end(donnees);
  });
}

/** Whether 127.0.0.1:47820 still accepts connections. */
async function portOuvert(): Promise<boolean> {
  try {
    await fetch(`${HOTE}/api/wifi/info`, { signal: AbortSignal.timeout(300) });
    return true;
  } catch {
    return false;
  }
}

beforeAll(async () => {
  maison = mkdtempSync(join(tmpdir(), 'zorvel-equipe-hote-'));
  mkdirSync(join(maison, 'bin'));
  // The system's opener, recorded: one line per call with its arguments.
  writeFileSync(join(maison, 'bin', 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${join(maison, 'ouvertures.log')}'\n`);
  chmodSync(join(maison, 'bin', 'xdg-open'), 0o755);
  mkdirSync(DOSSIER_CAPTURES, { recursive: true });
  [harnais, vite, nav] = await Promise.all([
    demarrerHarnais({
      env: { HOME: maison, LOCALAPPDATA: join(maison, 'local'), PATH: `${join(maison, 'bin')}:${process.env.PATH ?? '/usr/bin:/bin'}` },
    }),
    demarrerViteDev(),
    ouvrirChromium({ largeur: 1280, hauteur: 900 }),
  ]);
  page = nav.page;
  await installerPontBureau(page, harnais.url);
  await ouvrirApplicationEquipe(page, vite.url, [{ id: '0-chef', identifiant: 'chef', nom_complet: 'Jean Mabiala', role: 'proprietaire' }], '0-chef');
  await allerEquipe(page);
}, 90_000);
afterAll(async () => {
  await nav?.fermer();
  await vite?.fermer();
  await harnais?.fermer();
  if (maison) rmSync(maison, { recursive: true, force: true });
});

describe('l’écran Équipe avec le vrai hôte', () => {
  it('le bouton démarre puis arrête le partage ; le port refuse en moins d’une seconde', async () => {
    expect(await portOuvert()).toBe(false);
    // A state file damaged since the last session: the host sets it aside, and the screen says so.
    const dossierEtat = join(maison, 'local', 'ZORVEL', 'com.zorvel.farnolt');
    mkdirSync(dossierEtat, { recursive: true });
    writeFileSync(join(dossierEtat, 'wifi_state.json'), '{"sessions": [');
    await page.getByTestId('btn-toggle-wifi').click();
    await expect.poll(badge, { timeout: 30_000 }).toBe("Partage d'équipe actif");
    expect(await page.getByRole('alert').textContent()).toMatch(
      /^Fichier d'état du partage Wi-Fi illisible \(.*wifi_state\.json\) : .+ Il a été mis de côté sous le nom « wifi_state\.json\.corrompu-[0-9-]+ »\./,
    );
    // The warning names the whole path: on a phone it wraps rather than widen the page.
    for (const largeur of [390, 1280]) {
      await page.setViewportSize({ width: largeur, height: 900 });
      expect(await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth)).toBeLessThanOrEqual(0);
      await page.screenshot({ path: `${DOSSIER_CAPTURES}/equipe-avertissement-${largeur}.png` });
    }
    const info = await fetch(`${HOTE}/api/wifi/info`);
    expect(info.status).toBe(200);
    expect(await info.json()).toMatchObject({ app_nom: 'ZORVEL Farnolt Pro' });
    await expect.poll(message, { timeout: 30_000 }).toBe(
      "Partage d'équipe Wi-Fi actif. Invitez un collaborateur ci-dessous : il lui suffit de scanner le QR Code ou de taper les 6 chiffres.",
    );
    expect(await dernierJournal()).toEqual(['chef', 'DEMARRAGE_WIFI_LOCAL', 'http://127.0.0.1:47820', 'actif']);
    expect(await page.getByText('Collaborateurs connectés (0)').count()).toBe(1);

    await page.getByTestId('btn-toggle-wifi').click();
    await expect.poll(badge, { timeout: 30_000 }).toBe('Partage arrêté');
    expect(await page.getByRole('alert').count()).toBe(0);
    const arret = Date.now();
    while (await portOuvert()) {
      expect(Date.now() - arret, 'port libéré').toBeLessThan(30_000);
      await attendre(50);
    }
    // The badge follows the stop; the journal entry and the message come after it.
    await expect.poll(message, { timeout: 30_000 }).toBe('Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.');
    expect(await dernierJournal()).toEqual(['chef', 'ARRET_WIFI_LOCAL', 'serveur_lan', 'arrete']);
    expect(await page.getByText(/Collaborateurs connectés/).count()).toBe(0);
  });

  it('invitation rapide : démarrage silencieux, QR Code relu, le code ouvre une demande d’approbation', async () => {
    const code = await inviter('Awa Mbemba');
    expect(await badge()).toBe("Partage d'équipe actif");
    const compte = await page.evaluate(async () =>
      (await window.equipe.magasin.baseLocale.comptes.toArray()).find((c) => c.identifiant === 'awa_mbemba'),
    );
    expect(compte).toMatchObject({ express_wifi: true, premier_acces: false, actif: true });

    const lien = `http://127.0.0.1:47820/rejoindre-equipe?invite=${code}&express=1`;
    const image = join(maison, 'qr.png');
    await page.getByTestId('qr-invitation-wifi').screenshot({ path: image });
    const zbar = spawnSync('zbarimg', ['--raw', '-q', image], { encoding: 'utf8' });
    expect(zbar.stdout.trim(), zbar.stderr).toBe(lien);

    const r = await requete('POST', '/api/wifi/rejoindre', { corps: { code, device_label: 'Téléphone Awa' } });
    expect(r).toMatchObject({ statut: 200, corps: { ok: true, attente_approbation: true } });
    await expect.poll(() => page.getByTestId('banniere-demandes-wifi').textContent(), { timeout: 30_000 }).toContain(
      'Awa Mbemba (Opérateur · Téléphone Awa)',
    );
    await page.getByTestId('btn-refuser-demande-wifi').click();
    await expect.poll(message, { timeout: 30_000 }).toBe('Demande de Awa Mbemba refusée.');
  });

  it('« Envoyer sur WhatsApp » : sans numéro après l’indicatif, aucun destinataire ; avec un numéro, ses chiffres', async () => {
    const avant = ouvertures().length;
    const code = await page.getByTestId('code-invitation-genere').textContent();
    await page.getByTestId('btn-whatsapp-invitation').click();
    await expect.poll(() => ouvertures().length, { timeout: 30_000 }).toBe(avant + 1);
    const url = ouvertures().at(-1) ?? '';
    expect(url.startsWith('https://wa.me/?text=')).toBe(true);
    const lignes = decodeURIComponent(url.slice('https://wa.me/?text='.length)).split('\n');
    expect(lignes).toHaveLength(9);
    expect(lignes[0]).toBe("*ZORVEL | Rejoindre l'équipe en 3 gestes*");
    expect(lignes[2]).toBe('Bonjour *Awa Mbemba*,');
    expect(lignes[6]).toBe('*1.* Connectez votre appareil à *Wi-Fi Équipe*.');
    expect(lignes[7]).toContain(`*${code}*`);
    expect(lignes[8]).toBe('*3.* Jean Mabiala appuie sur *Accepter* sur son écran : vos données sont immédiatement synchronisées.');

    await inviter('Moussa Diallo', { telephone: '+242 06 123 45 67' });
    await page.getByTestId('btn-whatsapp-invitation').click();
    await expect.poll(() => ouvertures().length, { timeout: 30_000 }).toBe(avant + 2);
    expect(ouvertures().at(-1)).toMatch(/^https:\/\/wa\.me\/242061234567\?text=/);
  });

  it('accès personnalisé : connexion depuis Node, l’appareil listé en 3 s, une ligne après trois redémarrages, « Retirer » révoque tous ses jetons', async () => {
    const code = await inviter('Bruno Okemba', { identifiant: 'Bruno', pin: '246810', motDePasse: 'secret1' });
    expect(await message()).toBe(`Collaborateur créé (premier accès protégé). Invitation ${code} valable 15 minutes prête.`);

    const sel = await requete('GET', '/api/wifi/salt?identifiant=bruno');
    expect(sel.corps).toMatchObject({ ok: true, premier_acces: true, a_mot_de_passe: true });
    const selHex = String(sel.corps.sel_hex);
    const nouveauSel = randomBytes(16).toString('hex');
    const connexion = await premierAcces({
      identifiant: 'bruno',
      code,
      sel: selHex,
      pin: '246810',
      motDePasse: 'secret1',
      nouveauSel,
      nouveauPin: '135790',
      nouveauMotDePasse: 'nouveau-secret',
      appareil: 'Tablette <b>Bruno</b>',
      idAppareil: ID_TABLETTE,
    });
    expect(connexion.statut, JSON.stringify(connexion.corps)).toBe(200);
    const table = page.getByTestId('table-appareils-wifi');
    await expect.poll(() => table.textContent().catch(() => ''), { timeout: 30_000, interval: 100 }).toContain('Tablette <b>Bruno</b>');
    expect(await table.locator('b').count()).toBe(0);

    // The tablet restarts three times: each start logs in again from the same device, and the
    // owner's next cycle shows one row for it, its newest session, in place of the first.
    const jetons = [String(connexion.corps.token)];
    for (let i = 0; i < 3; i++) {
      const r = await requete('POST', '/api/wifi/login', {
        corps: {
          identifiant: 'bruno',
          pin_hash_hex: hacher('135790', nouveauSel),
          mot_de_passe_hash_hex: hacher('nouveau-secret', nouveauSel),
          device_label: `Tablette <b>Bruno</b> ${i + 2}`,
          appareil: ID_TABLETTE,
        },
      });
      expect(r.statut, JSON.stringify(r.corps)).toBe(200);
      jetons.push(String(r.corps.token));
    }
    const jeton = jetons.at(-1)!;
    await expect.poll(() => table.textContent(), { timeout: 30_000, interval: 100 }).toContain('Tablette <b>Bruno</b> 4');
    expect(await table.locator('tbody tr', { hasText: 'bruno' }).count()).toBe(1);
    const retirerBruno = table.getByRole('button', { name: 'Retirer bruno (Tablette <b>Bruno</b> 4)' });
    await page.setViewportSize({ width: 390, height: 900 });
    await page.screenshot({ path: `${DOSSIER_CAPTURES}/equipe-hote-390.png`, fullPage: true });
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.screenshot({ path: `${DOSSIER_CAPTURES}/equipe-hote-1280.png`, fullPage: true });

    await retirerBruno.click();
    await expect.poll(message, { timeout: 30_000 }).toBe('Appareil « bruno (Tablette <b>Bruno</b> 4) » déconnecté et révoqué immédiatement.');
    expect(await dernierJournal()).toEqual(['chef', 'REVOCATION_APPAREIL_WIFI', 'bruno (Tablette <b>Bruno</b> 4)', jeton.slice(0, 10)]);
    for (const j of jetons) expect((await requete('GET', '/api/wifi/snapshot', { jeton: j })).statut).toBe(401);
    // The first access came back through the cycle: the owner stores the new credentials.
    await expect
      .poll(() => page.evaluate(async () => (await window.equipe.magasin.baseLocale.comptes.toArray()).find((c) => c.identifiant === 'bruno')), {
        timeout: 30_000,
      })
      .toMatchObject({ premier_acces: false, sel_hex: nouveauSel, pin_hash_hex: hacher('135790', nouveauSel) });
  });

  it('un compte bloqué par des PIN faux d’autres appareils : listé avec l’heure de fin, « Débloquer » le rouvre et est journalisé', async () => {
    const sel = String((await requete('GET', '/api/wifi/salt?identifiant=bruno')).corps.sel_hex);
    // Thirty wrong PINs from ten addresses: each of them failed three times, none waits on its own.
    for (let i = 0; i < 30; i++) {
      expect(await connexionDepuis(`10.47.0.${11 + (i % 10)}`, { identifiant: 'bruno', pin_hash_hex: 'faux', mot_de_passe_hash_hex: 'faux' })).toBe(401);
    }
    const juste = { identifiant: 'bruno', pin_hash_hex: hacher('135790', sel), mot_de_passe_hash_hex: hacher('nouveau-secret', sel) };
    expect(await connexionDepuis('10.47.0.11', juste)).toBe(429);
    const ligne = page.getByTestId('compte-bloque-bruno');
    await ligne.waitFor({ timeout: 30_000 });
    expect(await ligne.textContent()).toMatch(/^Bruno Okemba \(bruno\) : Bloqué jusqu'à \d\d:\d\d:\d\d pour les appareils qui ont fait des essaisDébloquer$/);
    for (const theme of ['clair', 'sombre'] as const) {
      await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
      for (const largeur of [390, 1280]) {
        await page.setViewportSize({ width: largeur, height: 900 });
        await page.getByTestId('comptes-bloques').scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${DOSSIER_CAPTURES}/equipe-compte-bloque-${largeur}-${theme}.png` });
      }
    }
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'clair'));
    await page.getByRole('button', { name: 'Débloquer bruno' }).click();
    await expect.poll(message, { timeout: 30_000 }).toBe('Compte de « Bruno Okemba » débloqué : ses appareils peuvent de nouveau se connecter.');
    expect(await dernierJournal()).toEqual(['chef', 'DEBLOCAGE_COMPTE_WIFI', 'bruno', 'codes PIN faux']);
    await ligne.waitFor({ state: 'detached', timeout: 30_000 });
    expect(await connexionDepuis('10.47.0.11', juste)).toBe(200);
  });

  it('un code validé pendant qu’un appareil le touche reste consommé chez le propriétaire et sur l’hôte', async () => {
    const code = await inviter('Ibra Sow');
    const r = await requete('POST', '/api/wifi/rejoindre', { corps: { code, device_label: 'Téléphone Ibra' } });
    expect(r.corps).toMatchObject({ ok: true, attente_approbation: true });
    // At once, before the two-second cycle can bring the host's "reservee" back.
    await page.getByTestId('input-rejoindre-code').fill(code);
    await page.getByTestId('btn-valider-code').click();
    await expect.poll(message, { timeout: 30_000 }).toBe(
      `Invitation ${code} vérifiée et validée pour Ibra Sow (ibra_sow). Ce collaborateur peut se connecter.`,
    );
    await attendre(4500);
    expect(await invitationStockee(code)).toMatchObject({ statut: 'consommee' });
    const encore = await requete('POST', '/api/wifi/rejoindre', { corps: { code, device_label: 'Autre téléphone' } });
    expect(encore).toEqual({ statut: 400, corps: { ok: false, erreur: 'Cette invitation a déjà été utilisée.' } });
  });
});
