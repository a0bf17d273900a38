import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PNG_1PX } from '../../testing/documentsEssai';
import type { StructureOrganisation } from '../../documents/modele';
import { lireOrientations, type PreferencesOrientation } from '../../documents/preferences';
import { baseLocale } from '../../store/base';
import { lireJournalEnOrdre } from '../../store/journal';
import { lireStructureStockee } from '../../store/parametres';
import type { OngletParametres } from '../useEtatParametres';
import { EcranParametres, type ProprietesEcranParametres } from './EcranParametres';
import { structureParDefaut } from '../../documents/structure';

// The samples write fifteen records with their journal: on a loaded machine that takes more than a second.
configure({ asyncUtilTimeout: 10_000 });

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  localStorage.clear();
});
afterEach(cleanup);

/** Holds the state as the root does, and shows the settings the application currently displays. */
function Racine({ initiale, ...props }: Partial<ProprietesEcranParametres> & { initiale?: Partial<StructureOrganisation> }) {
  const [structure, setStructure] = useState<StructureOrganisation>({ ...structureParDefaut, ...initiale });
  const [onglet, setOnglet] = useState<OngletParametres>('tous');
  const [message, setMessage] = useState('');
  const [orientations, setOrientations] = useState<PreferencesOrientation>(lireOrientations);
  return (
    <>
      <output data-testid="nom-courant">{structure.nomOrganisme}</output>
      <EcranParametres
        structure={structure}
        onChangerStructure={setStructure}
        utilisateur="awa"
        onglet={onglet}
        onChangerOnglet={setOnglet}
        message={message}
        onChangerMessage={setMessage}
        orientations={orientations}
        onChangerOrientations={setOrientations}
        affichage={{ hauteurChampPx: 44, espacementLibellePx: 8 }}
        telephoneCompact={false}
        onChangerAffichage={vi.fn()}
        onRetablirAffichage={vi.fn()}
        rappelMajVisible={false}
        ouvrirEcran={vi.fn()}
        onExporterSauvegarde={vi.fn()}
        onChoisirFichierSauvegarde={vi.fn()}
        recompterFiches={vi.fn()}
        {...props}
      />
    </>
  );
}

const message = () => screen.getByTestId('message-parametres').firstChild?.textContent;

describe('EcranParametres', () => {
  it('every field and box is reached by its label', () => {
    render(<Racine />);
    for (const libelle of ['Entreprise *', 'Pays & devise', 'Ville signature', 'Fonction', 'Signataire', 'Mentions en-tête A4',
      'Afficher mon logo sur les PDF', 'Apposer ma signature', 'Apposer mon cachet', 'Hauteur (44 px)', 'Écart libellé (8 px)',
      'Exemple de libellé', 'Importer mon logo', 'Importer ma signature', 'Importer mon cachet', 'Restaurer sauvegarde']) {
      expect(screen.getByLabelText(libelle), libelle).toBeTruthy();
    }
    expect((screen.getByLabelText('Entreprise *') as HTMLInputElement).id).toBe('st-org');
  });

  it('tabs: one card alone, the same tab again or "Tout afficher" shows all', () => {
    render(<Racine />);
    const cartes = () => ['param-identite', 'param-visuels', 'param-orientation', 'param-affichage'].filter((id) => document.getElementById(id));
    expect(cartes()).toHaveLength(4);
    expect(screen.queryByTestId('param-tab-tous')).toBeNull();
    fireEvent.click(screen.getByRole('tab', { name: 'Visuels A4' }));
    expect(cartes()).toEqual(['param-visuels']);
    expect(screen.getByRole('tab', { name: 'Visuels A4' }).getAttribute('aria-selected')).toBe('true');
    fireEvent.click(screen.getByRole('tab', { name: 'Visuels A4' }));
    expect(cartes()).toHaveLength(4);
    fireEvent.click(screen.getByTestId('param-tab-orientation'));
    fireEvent.click(screen.getByTestId('param-tab-tous'));
    expect(cartes()).toHaveLength(4);
  });

  it('typing changes the shown settings at once; a ticked box then stores the typed name too', async () => {
    render(<Racine />);
    fireEvent.change(screen.getByTestId('param-nom-org'), { target: { value: 'Club des Bâtisseurs' } });
    expect(screen.getByTestId('nom-courant').textContent).toBe('Club des Bâtisseurs');
    expect(await lireStructureStockee()).toBeUndefined();
    fireEvent.click(screen.getByLabelText('Apposer ma signature'));
    await waitFor(() => expect(message()).toBe('Identité et préférences documentaires enregistrées.'));
    expect(await lireStructureStockee()).toMatchObject({ nomOrganisme: 'Club des Bâtisseurs', apposerSignature: true });
  });

  it('choosing the DRC then saving: its currency and notes stored, MAJ_PARAMETRES journaled once on a double click', async () => {
    render(<Racine />);
    fireEvent.change(screen.getByLabelText('Mentions en-tête A4'), { target: { value: 'Mes notes' } });
    fireEvent.change(screen.getByLabelText('Pays & devise'), { target: { value: 'CD' } });
    expect((screen.getByLabelText('Mentions en-tête A4') as HTMLTextAreaElement).value).toBe('République démocratique du Congo\nDevise : CDF (CDF)');
    const bouton = screen.getByTestId('btn-sauver-structure');
    fireEvent.click(bouton);
    fireEvent.click(bouton);
    await waitFor(() => expect(message()).toBe('Identité et préférences documentaires enregistrées.'));
    expect(await lireStructureStockee()).toMatchObject({ paysCode: 'CD', devise: 'CDF', mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)' });
    expect((await lireJournalEnOrdre()).map((e) => [e.action, e.details])).toEqual([['MAJ_PARAMETRES', 'Mon Entreprise']]);
    fireEvent.click(within(screen.getByTestId('message-parametres')).getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByTestId('message-parametres')).toBeNull();
  });

  it('"Retour au manuscrit" takes both flags off and keeps the images; a preview shows only a safe image', async () => {
    render(<Racine initiale={{ signatureDataUrl: PNG_1PX, apposerSignature: true, apposerCachet: true, logoDataUrl: 'data:image/svg+xml;base64,PHN2Zz4=' }} />);
    fireEvent.click(screen.getByRole('button', { name: 'Retour au manuscrit' }));
    await waitFor(() => expect(message()).toBe('Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.'));
    expect(await lireStructureStockee()).toMatchObject({ apposerSignature: false, apposerCachet: false, signatureDataUrl: PNG_1PX });
    expect((screen.getByLabelText('Apposer ma signature') as HTMLInputElement).checked).toBe(false);
    expect(screen.getByRole('img', { name: 'Aperçu signature' }).getAttribute('src')).toBe(PNG_1PX);
    expect(screen.queryByRole('img', { name: 'Aperçu logo' })).toBeNull();
  });

  it('orientation: a choice is stored with its message; the reset restores the recommendations', () => {
    render(<Racine />);
    fireEvent.click(screen.getByTestId('param-orientation-fiche-landscape'));
    expect(message()).toBe('Orientation des fiches individuelles enregistrée : Paysage.');
    expect(lireOrientations().fiche).toBe('landscape');
    fireEvent.click(screen.getByTestId('param-orientation-vierge-portrait'));
    expect(message()).toBe('Orientation des fiches vierges enregistrée : Portrait.');
    fireEvent.click(screen.getByTestId('btn-reset-orientation'));
    expect(message()).toBe('Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).');
    expect(lireOrientations()).toMatchObject({ fiche: 'portrait', liste: 'landscape', vierge: 'landscape' });
    expect(screen.getByTestId('param-orientation-fiche-portrait').getAttribute('aria-checked')).toBe('true');
  });

  it('sliders are the user’s choice, the reset is not; phone layout reads "dp"', () => {
    const onChangerAffichage = vi.fn();
    const onRetablirAffichage = vi.fn();
    const { rerender } = render(<Racine onChangerAffichage={onChangerAffichage} onRetablirAffichage={onRetablirAffichage} />);
    fireEvent.change(screen.getByTestId('slider-hauteur-champs'), { target: { value: '50' } });
    expect(onChangerAffichage).toHaveBeenLastCalledWith({ hauteurChampPx: 50, espacementLibellePx: 8 }, true);
    fireEvent.change(screen.getByTestId('slider-espacement-libelle'), { target: { value: '12' } });
    expect(onChangerAffichage).toHaveBeenLastCalledWith({ hauteurChampPx: 44, espacementLibellePx: 12 }, true);
    fireEvent.click(screen.getByRole('button', { name: 'Rétablir les valeurs par défaut' }));
    expect(onRetablirAffichage).toHaveBeenCalledOnce();
    rerender(<Racine telephoneCompact affichage={{ hauteurChampPx: 40, espacementLibellePx: 2 }} />);
    expect(screen.getByLabelText('Hauteur (40 dp)')).toBeTruthy();
    expect(screen.getByLabelText('Écart libellé (2 dp)')).toBeTruthy();
    expect(screen.getByTestId('btn-reset-reglages-form').textContent).toBe('Rétablir (40 dp / 2 dp)');
    expect((screen.getByLabelText('Exemple de libellé') as HTMLInputElement).value).toBe('Saisie 40 dp / 2 dp — compacte et confortable');
  });

  it('the updates button carries the reminder dot while it is due, and opens the updates screen', () => {
    const ouvrirEcran = vi.fn();
    const { rerender } = render(<Racine ouvrirEcran={ouvrirEcran} />);
    const bouton = () => screen.getByTestId('param-ouvrir-mises-a-jour');
    expect(bouton().querySelector('.zorvel-maj-dot')).toBeNull();
    rerender(<Racine ouvrirEcran={ouvrirEcran} rappelMajVisible />);
    expect(bouton().querySelector('.zorvel-maj-dot')).not.toBeNull();
    fireEvent.click(bouton());
    expect(ouvrirEcran).toHaveBeenCalledWith('mises_a_jour');
  });

  it('samples: created, then erased, each with its count; a double click runs once', async () => {
    const recompterFiches = vi.fn();
    render(<Racine recompterFiches={recompterFiches} />);
    fireEvent.click(screen.getByTestId('btn-generer-exemples'));
    fireEvent.click(screen.getByTestId('btn-generer-exemples'));
    await waitFor(() => expect(message()).toBe('15 exemples créés.'));
    fireEvent.click(screen.getByTestId('btn-effacer-exemples'));
    await waitFor(() => expect(message()).toBe('15 exemples supprimés (vos fiches réelles sont préservées).'));
    expect((await lireJournalEnOrdre()).map((e) => e.details)).toEqual(['nb=15', 'nb=15']);
    expect(recompterFiches).toHaveBeenCalledTimes(2);
  });

  it('samples: a failure shows its error in the message box, never a count', async () => {
    const espion = vi.spyOn(baseLocale, 'transaction').mockRejectedValueOnce(new Error('base fermée') as never);
    render(<Racine />);
    await act(async () => fireEvent.click(screen.getByTestId('btn-generer-exemples')));
    await waitFor(() => expect(message()).toBe('Génération des exemples impossible : base fermée'));
    espion.mockRestore();
    const effacer = vi.spyOn(baseLocale, 'tableModule').mockImplementationOnce(() => {
      throw new Error('disque illisible');
    });
    fireEvent.click(screen.getByTestId('btn-effacer-exemples'));
    await waitFor(() => expect(message()).toBe('Effacement des exemples impossible : disque illisible'));
    effacer.mockRestore();
  });
});
