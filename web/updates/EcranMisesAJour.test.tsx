import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { baseLocale } from '../store';
import { EcranMisesAJour } from './EcranMisesAJour';
import { installerBureauFactice, installerTelephoneFactice, retirerPonts } from '../testing/essais-ponts';
import { manifesteEssai, nouvelleCle } from '../testing/essais-signature';
import { CLE_DERNIERE_VERIFICATION } from './rappel';
import { MESSAGE_HORS_LIGNE } from './textes';

// The maker's key in this file is one the test holds: the same pair as nouvelleCle(7).
vi.mock('../identite', async (original) =>
  (await import('../testing/essais-cle')).identiteAvecCleEssai(await original<typeof import('../identite')>()),
);

const cle = nouvelleCle(7);
const manifeste = cle.signer(manifesteEssai({ sha256_binaire: '0123456789abcdef'.repeat(4) }));
const reponseManifeste = (m: unknown) => JSON.stringify({ body: JSON.stringify(m), error: '', status: 200 });

beforeEach(async () => {
  localStorage.clear();
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  vi.stubGlobal('fetch', vi.fn(async () => { throw new TypeError('Failed to fetch'); }));
});
afterEach(() => {
  cleanup();
  retirerPonts();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const bouton = (id: string) => screen.getByTestId(id) as HTMLButtonElement;

async function verifierEtAttendreOffre() {
  fireEvent.click(bouton('btn-verifier-mises-a-jour'));
  await screen.findByTestId('carte-maj-disponible');
}

describe('EcranMisesAJour', () => {
  it('haut de l’écran : version, hors ligne par défaut, garantie ; puis la date de la dernière vérification', () => {
    render(<EcranMisesAJour />);
    expect(screen.getByTestId('maj-version-actuelle').textContent).toBe('2.2.0');
    expect(screen.getByText(/Version installée/).textContent).toBe('Version installée : 2.2.0 · 100 % hors ligne par défaut');
    expect(screen.getByTestId('garantie-maj-sans-perte').textContent).toMatch(
      / Aucune connexion Internet automatique n'est jamais lancée sans votre accord\.$/,
    );
    expect(bouton('btn-verifier-mises-a-jour').textContent).toBe('Vérifier les mises à jour');
    expect(screen.queryByTestId('statut-verification-maj')).toBeNull();
    expect(screen.queryByTestId('erreur-maj')).toBeNull();
    cleanup();
    localStorage.setItem(CLE_DERNIERE_VERIFICATION, String(Date.UTC(2026, 10, 20, 12)));
    render(<EcranMisesAJour />);
    expect(screen.getByText(/Version installée/).textContent).toBe('Version installée : 2.2.0 · Dernière vérification : 20/11/2026');
  });

  it('une vérification offre la version vérifiée ; le rappel est acquitté ; un double clic ne vérifie qu’une fois', async () => {
    const appels = installerBureauFactice(() => reponseManifeste(manifeste));
    const acquitte = vi.fn();
    render(<EcranMisesAJour onRappelAcquitte={acquitte} />);
    fireEvent.click(bouton('btn-verifier-mises-a-jour'));
    fireEvent.click(bouton('btn-verifier-mises-a-jour'));
    expect(bouton('btn-verifier-mises-a-jour').textContent).toBe('Vérification…');
    expect(bouton('btn-verifier-mises-a-jour').disabled).toBe(true);
    expect(screen.getByTestId('statut-verification-maj').textContent).toBe('Vérification ponctuelle auprès de ZORVEL en cours…');

    const carte = await screen.findByTestId('carte-maj-disponible');
    expect(appels).toHaveLength(1);
    expect(acquitte).toHaveBeenCalledOnce();
    expect(within(carte).getByText('Nouvelle version 2.3.0 prête à installer').tagName).toBe('STRONG');
    expect(carte.textContent).toContain('Empreinte vérifiée : 0123456789abcdef… · Taille : 3,0 Mo');
    expect(bouton('btn-installer-maj').textContent).toBe('Télécharger et installer v2.3.0');
    expect(screen.getByTestId('statut-verification-maj').textContent).toBe(
      'Nouvelle version 2.3.0 disponible et vérifiée. Vos données seront intégralement conservées.',
    );
    expect(bouton('btn-verifier-mises-a-jour').disabled).toBe(false);
    expect(screen.getByText(/Version installée/).textContent).toMatch(/Dernière vérification : \d\d\/\d\d\/\d{4}$/);
  });

  it('hors ligne : la phrase dans la boîte d’erreur, « Réessayer » refait la vérification', async () => {
    const appels = installerBureauFactice(() => {
      throw 'curl absent';
    });
    const acquitte = vi.fn();
    render(<EcranMisesAJour onRappelAcquitte={acquitte} />);
    fireEvent.click(bouton('btn-verifier-mises-a-jour'));
    const erreur = await screen.findByTestId('erreur-maj');
    expect(erreur.getAttribute('role')).toBe('alert');
    expect(erreur.textContent).toContain(MESSAGE_HORS_LIGNE);
    expect(screen.queryByTestId('statut-verification-maj')).toBeNull();
    expect(acquitte).toHaveBeenCalledOnce();
    fireEvent.click(bouton('btn-reessayer-maj'));
    await waitFor(() => expect(acquitte).toHaveBeenCalledTimes(2));
    expect(appels).toHaveLength(4);
  });

  it('le message du service s’affiche comme du texte', async () => {
    installerBureauFactice(() => reponseManifeste({ ok: false, message: '<img src=x onerror="alert(1)">Maintenance' }));
    const { container } = render(<EcranMisesAJour />);
    fireEvent.click(bouton('btn-verifier-mises-a-jour'));
    await waitFor(() =>
      expect(screen.getByTestId('statut-verification-maj').textContent).toBe('<img src=x onerror="alert(1)">Maintenance'),
    );
    expect(container.querySelector('img[src="x"]')).toBeNull();
  });

  it('installation sur le bureau : progression, message de réussite, bouton rendu', async () => {
    const appels = installerBureauFactice((commande) =>
      commande === 'verifier_manifeste_maj_http'
        ? reponseManifeste(manifeste)
        : JSON.stringify({ message: 'Installeur Windows vérifié (SHA-256 conforme) et lancé.', ok: true, path: '/u/a.exe', sha256: 'x' }),
    );
    render(<EcranMisesAJour utilisateur="chef" />);
    await verifierEtAttendreOffre();
    fireEvent.click(bouton('btn-installer-maj'));
    fireEvent.click(bouton('btn-installer-maj'));
    expect(bouton('btn-installer-maj').textContent).toBe('Téléchargement sécurisé…');
    expect(bouton('btn-verifier-mises-a-jour').disabled).toBe(true);
    await waitFor(() =>
      expect(screen.getByTestId('statut-verification-maj').textContent).toBe('Installeur Windows vérifié (SHA-256 conforme) et lancé.'),
    );
    expect(appels.filter((a) => a.commande === 'telecharger_et_lancer_maj_exe')).toHaveLength(1);
    const bloc = screen.getByTestId('barre-progression-maj');
    expect(bloc.textContent).toContain('Téléchargement en cours (100 %)…');
    expect(within(bloc).getByRole('progressbar').getAttribute('aria-valuenow')).toBe('100');
    expect(bouton('btn-installer-maj').disabled).toBe(false);
    expect(bouton('btn-installer-maj').textContent).toBe('Télécharger et installer v2.3.0');
    const actions = (await baseLocale.journal.orderBy('horodatage').toArray()).map((e) => [e.utilisateur, e.action]);
    expect(actions).toEqual([
      ['chef', 'SAUVEGARDE_PREVENTIVE_MAJ'],
      ['chef', 'INSTALLATION_MAJ_VERIFIEE'],
    ]);
  });

  it('une copie préventive impossible : son texte dans la boîte d’erreur, bouton de nouveau actif', async () => {
    const appels = installerBureauFactice(() => reponseManifeste(manifeste));
    render(<EcranMisesAJour />);
    await verifierEtAttendreOffre();
    vi.spyOn(baseLocale.meta, 'put').mockRejectedValue(new Error('disque plein'));
    fireEvent.click(bouton('btn-installer-maj'));
    const erreur = await screen.findByTestId('erreur-maj');
    expect(erreur.textContent).toContain(
      "La sauvegarde préventive de vos données a échoué : disque plein. Aucune mise à jour n'a été téléchargée.",
    );
    await waitFor(() => expect(bouton('btn-installer-maj').disabled).toBe(false));
    expect(appels.map((a) => a.commande)).not.toContain('telecharger_et_lancer_maj_exe');
  });

  it('Android : permission demandée, puis « Lancer l’installation maintenant »', async () => {
    const installer = vi.fn(async () => ({ ok: true, message: "Fenêtre d'installation Android ouverte." }));
    installerTelephoneFactice({
      getUpdateManifest: async () => ({ status: 200, body: JSON.stringify({ ...manifeste, platform: 'android' }) }),
      downloadAndInstallUpdate: async () => ({ ok: true, permissionRequired: true, path: '/sdcard/maj.apk' }),
      installVerifiedApk: installer,
    });
    render(<EcranMisesAJour />);
    await verifierEtAttendreOffre();
    fireEvent.click(bouton('btn-installer-maj'));
    const lancer = await screen.findByRole('button', { name: "Lancer l'installation maintenant" });
    fireEvent.click(lancer);
    await waitFor(() => expect(screen.queryByRole('button', { name: "Lancer l'installation maintenant" })).toBeNull());
    expect(installer).toHaveBeenCalledWith({ path: '/sdcard/maj.apk', expectedSha256: manifeste.sha256_binaire });
    expect(screen.getByTestId('statut-verification-maj').textContent).toBe("Fenêtre d'installation Android ouverte.");
  });

  it('journal : « Corrections » ne garde qu’un point ; les flèches changent d’onglet', () => {
    render(<EcranMisesAJour />);
    const liste = screen.getByRole('tablist', { name: 'Filtrer le journal des modifications' });
    const bloc = () => screen.getByTestId('bloc-version-2.2.0');
    expect(bloc().hasAttribute('open')).toBe(true);
    expect(bloc().querySelector('summary')!.textContent).toBe('Version 2.2.0 — 02/12/2026 (Version actuelle)6 points');
    expect(bloc().querySelectorAll('li')).toHaveLength(6);

    fireEvent.click(screen.getByTestId('filtre-maj-corrections'));
    expect(screen.getByTestId('filtre-maj-corrections').className).toContain('primaire');
    expect(screen.getByTestId('filtre-maj-tout').className).not.toContain('primaire');
    expect(within(bloc()).getByText('1 point').className).toBe('zorvel-badge vert');
    expect(bloc().querySelectorAll('li')).toHaveLength(1);
    expect(within(bloc()).getByText('Corrections').className).toBe('zorvel-badge orange');

    act(() => screen.getByTestId('filtre-maj-corrections').focus());
    fireEvent.keyDown(liste, { key: 'Home' });
    expect(screen.getByTestId('filtre-maj-tout').getAttribute('aria-selected')).toBe('true');
    expect(document.activeElement).toBe(screen.getByTestId('filtre-maj-tout'));
    fireEvent.keyDown(liste, { key: 'ArrowLeft' });
    expect(screen.getByTestId('filtre-maj-corrections').getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(liste, { key: 'ArrowRight' });
    fireEvent.keyDown(liste, { key: 'ArrowRight' });
    expect(screen.getByTestId('filtre-maj-nouveautes').getAttribute('aria-selected')).toBe('true');
    expect(bloc().querySelectorAll('li')).toHaveLength(4);
  });
});
