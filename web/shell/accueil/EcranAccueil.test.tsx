import { cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { baseLocale } from '../../store/base';
import { lireJournalEnOrdre } from '../../store/journal';
import { droitsDuRole } from '../../team/roles';
import { structureParDefaut } from '../../documents/structure';
import { EcranAccueil, type ProprietesEcranAccueil } from './EcranAccueil';

// The samples write fifteen records with their journal: on a loaded machine that takes more than a second.
configure({ asyncUtilTimeout: 10_000 });

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});
afterEach(cleanup);

function afficher(surcharges: Partial<ProprietesEcranAccueil> = {}) {
  const p: ProprietesEcranAccueil = {
    structure: { ...structureParDefaut, nomOrganisme: 'Club de Poto-Poto' },
    compte: { identifiant: 'awa', nom_complet: 'Awa Diallo', role: 'proprietaire' },
    droits: droitsDuRole('proprietaire'),
    comptagesModules: {},
    modeSecondaire: false,
    wifiJoignable: false,
    versionBienvenue: null,
    onAcquitterBienvenue: vi.fn(),
    ouvrirEcran: vi.fn(),
    ouvrirModule: vi.fn(),
    recompterFiches: vi.fn(),
    onAfficherDocument: vi.fn(),
    ...surcharges,
  };
  return { p, ...render(<EcranAccueil {...p} />) };
}

describe('EcranAccueil', () => {
  it('heading, session line, key figures and one button per module with its count', () => {
    const { p } = afficher({ comptagesModules: { module1: 3, module2: 1 } });
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Tableau de bord — Club de Poto-Poto');
    expect(screen.getByText(/Session :/).textContent).toBe('République du Congo · FCFA · Session : Awa Diallo (Propriétaire)');
    expect(screen.getByTestId('kpi-total-fiches').textContent).toBe('4');
    expect(screen.queryByText('Mode collaborateur')).toBeNull();
    const grille = screen.getByRole('heading', { name: 'Accès rapide aux cinq modules' }).nextElementSibling as HTMLElement;
    const badges = within(grille).getAllByRole('button').map((b) => b.querySelector('.zorvel-badge.gris')?.textContent);
    expect(badges).toEqual(['3', '1', '0', '0', '0']);
    fireEvent.click(within(grille).getAllByRole('button')[1]);
    expect(p.ouvrirModule).toHaveBeenCalledWith('module2');
    fireEvent.click(screen.getByRole('button', { name: 'Guide interactif' }));
    expect(p.ouvrirEcran).toHaveBeenCalledWith('aide');
  });

  it('collaborator: no samples button, and the connection figure', () => {
    afficher({ modeSecondaire: true, wifiJoignable: true, droits: droitsDuRole('gestionnaire') });
    expect(screen.queryByTestId('charger-exemples-accueil')).toBeNull();
    expect(screen.getByText('Mode collaborateur').nextElementSibling?.textContent).toBe('Wi-Fi synchronisé');
    cleanup();
    afficher({ modeSecondaire: true, wifiJoignable: false });
    expect(screen.getByText('Hors ligne')).toBeTruthy();
  });

  it('samples: a double click loads the fifteen once, journals once, then recounts', async () => {
    let fin!: () => void;
    const recompterFiches = vi.fn(() => new Promise<void>((r) => (fin = r)));
    afficher({ recompterFiches });
    const bouton = screen.getByTestId('charger-exemples-accueil') as HTMLButtonElement;
    fireEvent.click(bouton);
    fireEvent.click(bouton);
    await waitFor(() => expect(recompterFiches).toHaveBeenCalledOnce());
    expect(bouton.disabled).toBe(true);
    fin();
    await waitFor(() => expect(bouton.disabled).toBe(false));
    // The keyboard goes to what the samples made: the total.
    await waitFor(() => expect(document.activeElement).toBe(screen.getByTestId('carte-total-fiches')));
    const journal = await lireJournalEnOrdre();
    expect(journal.map((e) => [e.utilisateur, e.action, e.details])).toEqual([['awa', 'GENERATION_EXEMPLES', 'nb=15']]);
    expect(await baseLocale.tableModule('membres_farnolt').count()).toBe(3);
  });

  it('samples: a failure shows its error in an alert, not a silent success', async () => {
    const espion = vi.spyOn(baseLocale, 'transaction').mockRejectedValueOnce(new Error('base fermée') as never);
    const recompterFiches = vi.fn();
    afficher({ recompterFiches });
    fireEvent.click(screen.getByTestId('charger-exemples-accueil'));
    expect((await screen.findByRole('alert')).textContent).toBe('Chargement des exemples impossible : base fermée');
    espion.mockRestore();
    expect(recompterFiches).not.toHaveBeenCalled();
    expect((screen.getByTestId('charger-exemples-accueil') as HTMLButtonElement).disabled).toBe(false);
    await waitFor(() => expect(document.activeElement).toBe(screen.getByTestId('charger-exemples-accueil')));
  });

  it('the welcome card after an update: both buttons dismiss it, the first opens the updates screen', () => {
    const { p } = afficher({ versionBienvenue: '2.2.0' });
    const carte = screen.getByTestId('carte-version-installee');
    expect(carte.textContent).toContain('Version 2.2.0 installée');
    expect(carte.textContent).toContain("Toutes vos fiches et vos réglages sont intacts. L'application fonctionne 100 % hors ligne.");
    fireEvent.click(within(carte).getByRole('button', { name: 'Lire le journal des mises à jour' }));
    expect(p.onAcquitterBienvenue).toHaveBeenCalledOnce();
    expect(p.ouvrirEcran).toHaveBeenCalledWith('mises_a_jour');
    fireEvent.click(within(carte).getByRole('button', { name: 'Fermer' }));
    expect(p.onAcquitterBienvenue).toHaveBeenCalledTimes(2);
  });

  it('the welcome card on a collaborator’s device: no way to the owner’s updates screen, « Fermer » only', () => {
    const { p } = afficher({ versionBienvenue: '2.2.0', modeSecondaire: true, wifiJoignable: true });
    const carte = screen.getByTestId('carte-version-installee');
    expect(within(carte).getAllByRole('button').map((b) => b.textContent)).toEqual(['Fermer']);
    fireEvent.click(within(carte).getByRole('button', { name: 'Fermer' }));
    expect(p.onAcquitterBienvenue).toHaveBeenCalledOnce();
    expect(p.ouvrirEcran).not.toHaveBeenCalled();
  });

  it('the synthesis button hands the report to the shell viewer', async () => {
    const { p } = afficher();
    fireEvent.click(screen.getByTestId('btn-pdf-synthese-accueil'));
    await waitFor(() => expect(p.onAfficherDocument).toHaveBeenCalledOnce());
    const doc = vi.mocked(p.onAfficherDocument).mock.calls[0][0];
    expect(doc.construireOptions('portrait').titre).toBe('Rapport de synthèse — Club de Poto-Poto');
  });
});
