// A collaborator's page on a private LAN address (not a secure context: no Web Crypto) joining the
// owner's team through the real LAN host, with the owner's page deciding on the other side.
// Runs inside a private network namespace only (lan-collaborateur.e2e.ts starts it).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page, Request } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from '../outils/chromium';
import type { ServeurDev } from '../outils/vite-dev';
import { hacher, SEL } from './collaborateur-node';
import { capturerPage, HOTE_LAN, ouvrirPageCollaborateur as ouvrir, servirPageCollaborateur } from './page-collaborateur';
import { compte, invitation, ouvrirPosteProprietaire, type PosteProprietaire } from './poste-proprietaire';

let poste: PosteProprietaire;
let proprio: Page;
let vite: ServeurDev;
let nav: Navigateur;
let page: Page;
let requetesLogin: string[];

const id = (t: string) => page.getByTestId(t);
const erreur = () => id('erreur-rejoindre').textContent();
const compteProprio = (cle: string) => proprio.evaluate((c) => window.lan.magasin.baseLocale.comptes.get(c), cle);

const ouvrirPageCollaborateur = (requete = '') => ouvrir(page, vite, requete);

const capturer = (nom: string) => capturerPage(page, nom, 1200, true);

beforeAll(async () => {
  poste = await ouvrirPosteProprietaire({
    comptes: [
      compte('proprio', 'patron', 'proprietaire'),
      compte('c-kadi', 'kadi', 'operateur', {
        nom_complet: 'Kadi Mbemba',
        pin_hash_hex: hacher('135790'),
        mot_de_passe_hash_hex: hacher('Initial-42'),
        premier_acces: true,
      }),
      compte('c-moussa', 'moussa', 'gestionnaire', { nom_complet: 'Moussa Diop', pin_hash_hex: hacher('112233') }),
      compte('c-kouba', 'awa_kouba', 'operateur', { nom_complet: 'Awa Kouba', express_wifi: true }),
      compte('c-ibra', 'ibra', 'lecteur', { nom_complet: 'Ibra Sow', express_wifi: true }),
    ],
    invitations: [
      invitation('314159', 'c-kadi', 'Kadi Mbemba', false),
      invitation('271828', 'c-kouba', 'Awa Kouba', true),
      invitation('161803', 'c-ibra', 'Ibra Sow', true),
    ],
  });
  proprio = poste.page;
  await proprio.evaluate(() =>
    window.lan.magasin.baseLocale.parametres.put({ cle: 'structure', valeur: { nomOrganisme: 'Club des Entrepreneurs de Pointe-Noire' } }),
  );
  await proprio.evaluate(() => window.lan.demarrer()); // the snapshot now carries the organisation's name

  vite = await servirPageCollaborateur();
  nav = await ouvrirChromium();
  page = nav.page;
  requetesLogin = [];
  page.on('request', (r: Request) => {
    if (r.url().includes('/api/wifi/login')) requetesLogin.push(r.postData() ?? '');
  });
});

afterAll(async () => {
  await nav?.fermer();
  await vite?.fermer();
  await poste?.fermer();
});

describe('le collaborateur rejoint l’équipe depuis une page http sur le réseau local', () => {
  it('accès personnalisé : code de l’adresse, premier accès, PIN identique refusé sur l’appareil, puis nouveaux accès chez le patron', async () => {
    await ouvrirPageCollaborateur('?invite=314159');
    expect(await page.evaluate(() => [window.isSecureContext, typeof crypto.subtle])).toEqual([false, 'undefined']);
    expect(await id('wifi-input-code').inputValue()).toBe('314159');
    expect(await page.getByText('ZORVEL Farnolt Pro · ').textContent()).toBe('ZORVEL Farnolt Pro · Club des Entrepreneurs de Pointe-Noire');
    await capturer('code');

    // Nothing is sent before the click: after a full cycle the owner still has the code "active".
    const n = await proprio.evaluate(() => window.lan.commandes.length);
    await expect
      .poll(() => proprio.evaluate((k) => window.lan.commandes.slice(k).filter((c) => c === 'tirer_mutations_wifi').length, n), { timeout: 30_000 })
      .toBeGreaterThanOrEqual(2);
    const statut = () =>
      proprio.evaluate(async () => {
        const liste = (await window.lan.magasin.baseLocale.meta.get('invitations_equipe'))?.valeur as Array<Record<string, unknown>>;
        return liste.find((i) => i.code === '314159')?.statut;
      });
    expect(await statut()).toBe('active');

    await id('btn-verifier-invitation-wifi').click();
    await id('bloc-personnalisation-premier-acces').waitFor();
    expect(await id('info-rejoindre').textContent()).toBe(
      'Invitation validée pour Kadi Mbemba. Personnalisez maintenant votre mot de passe et votre code secret.',
    );
    expect(await id('wifi-login-identifiant').inputValue()).toBe('kadi');
    await id('wifi-login-mdp').fill('Initial-42');
    await id('wifi-login-pin').fill('135790');
    await id('wifi-new-mdp').fill('Perso-2027');
    await id('wifi-new-mdp-confirm').fill('Perso-2027');
    await id('wifi-new-pin').fill('135790');
    await id('wifi-new-pin-confirm').fill('135790');
    await capturer('connexion');
    await id('btn-connexion-collaborateur-wifi').click();
    expect(await erreur()).toBe('Choisissez un PIN personnel différent du PIN initial.');
    expect(requetesLogin).toEqual([]);

    await id('wifi-new-pin').fill('246802');
    await id('wifi-new-pin-confirm').fill('246802');
    await id('btn-connexion-collaborateur-wifi').click();
    await expect.poll(() => id('collaborateur-connecte').count(), { timeout: 30_000 }).toBe(1);
    expect(requetesLogin).toHaveLength(1);
    expect(
      await page.evaluate(() => [
        /^[0-9a-f]{64}$/.test(sessionStorage.getItem('zorvel-wifi-secondary-token') ?? ''),
        localStorage.getItem('zorvel-wifi-reconnect-v2'),
      ]),
    ).toEqual([true, null]);

    await expect.poll(async () => (await compteProprio('c-kadi'))?.premier_acces, { timeout: 30_000 }).toBe(false);
    const kadi = (await compteProprio('c-kadi')) as Record<string, string>;
    expect(kadi.sel_hex).toMatch(/^[0-9a-f]{32}$/);
    expect(kadi.sel_hex).not.toBe(SEL);
    expect(kadi.pin_hash_hex).toBe(hacher('246802', kadi.sel_hex));
    expect(kadi.mot_de_passe_hash_hex).toBe(hacher('Perso-2027', kadi.sel_hex));
    expect(await statut()).toBe('consommee');
  });

  it('lien express collé : attente, « Accepter » chez le patron, jeton et registre de reconnexion', async () => {
    await ouvrirPageCollaborateur();
    await id('wifi-input-code').fill(`${HOTE_LAN}/rejoindre-equipe?invite=271828&express=1`);
    await id('bloc-attente-approbation-wifi').waitFor();
    expect(await id('bloc-attente-approbation-wifi').textContent()).toBe(
      "Awa Kouba, regardez l'écran du patron et demandez-lui de toucher Accepter.Annuler la demande",
    );
    await capturer('attente');

    await proprio.getByTestId('btn-accepter-demande-wifi').click({ timeout: 30_000 });
    await expect.poll(() => id('collaborateur-connecte').textContent(), { timeout: 30_000 }).toBe('Awa Kouba');
    const stockage = await page.evaluate(() => ({
      jeton: sessionStorage.getItem('zorvel-wifi-secondary-token'),
      registre: JSON.parse(localStorage.getItem('zorvel-wifi-reconnect-v2') ?? 'null'),
      drapeau: localStorage.getItem('zorvel-wifi-mode-secondaire'),
    }));
    expect(stockage.jeton).toMatch(/^[0-9a-f]{64}$/);
    expect(stockage.registre).toEqual({ identifiant: 'awa_kouba', reconnect_secret: expect.stringMatching(/^[0-9a-f]{64}$/), master_url: HOTE_LAN });
    expect(stockage.drapeau).toBe('1');
  });

  it('le patron refuse : retour au code avec son texte', async () => {
    await ouvrirPageCollaborateur();
    await id('wifi-input-code').fill('161803');
    await id('btn-verifier-invitation-wifi').click();
    await id('bloc-attente-approbation-wifi').waitFor();
    await proprio.getByTestId('btn-refuser-demande-wifi').click({ timeout: 30_000 });
    await id('form-rejoindre-code').waitFor({ timeout: 30_000 });
    expect(await erreur()).toBe('Le patron a refusé cette demande : rapprochez-vous de lui si besoin.');
  });

  it('connexion directe avec un mauvais PIN : « Code PIN incorrect. », saisies gardées', async () => {
    await ouvrirPageCollaborateur();
    await id('onglet-connexion-directe').click();
    await id('wifi-login-identifiant').fill('Moussa');
    await id('wifi-login-pin').fill('000000');
    await id('btn-connexion-collaborateur-wifi').click();
    await expect.poll(erreur, { timeout: 30_000 }).toBe('Code PIN incorrect.');
    expect([await id('wifi-login-identifiant').inputValue(), await id('wifi-login-pin').inputValue()]).toEqual(['Moussa', '000000']);
  });
});
