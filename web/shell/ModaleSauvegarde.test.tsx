import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { baseLocale } from '../store/base';
import { genererExemples } from '../store/exemples';
import { chiffrerSauvegarde, lireContenuSauvegarde, texteFichierSauvegarde } from '../store/sauvegarde';
import { ModaleSauvegarde } from './ModaleSauvegarde';
import { useSauvegardeChiffree, type OptionsSauvegardeChiffree } from './useSauvegardeChiffree';

const enregistrer = vi.hoisted(() => vi.fn());
vi.mock('../documents/fichiers', () => ({ enregistrerFichier: enregistrer }));

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  enregistrer.mockReset();
  enregistrer.mockResolvedValue({ ok: true, chemin: '/d/s.json', message: 'Fichier enregistré dans : /d/s.json' });
});
afterEach(cleanup);

/** What the root does: holds the state through the hook, draws the buttons and the dialog. */
function Racine(props: Partial<OptionsSauvegardeChiffree>) {
  const s = useSauvegardeChiffree({
    structure: { nomOrganisme: 'Club' },
    utilisateur: 'chef',
    appliquerStructure: () => {},
    recompterFiches: () => {},
    afficherMessage: () => {},
    ...props,
  });
  return (
    <>
      <button type="button" onClick={s.ouvrirExportSauvegarde}>
        Exporter sauvegarde AES-256-GCM
      </button>
      <label>
        Restaurer sauvegarde
        <input type="file" accept="application/json,.json" onChange={(e) => void s.choisirFichierSauvegarde(e)} />
      </label>
      <ModaleSauvegarde
        modale={s.modaleSauvegarde}
        enCours={s.enCours}
        onChangerPhrase={s.modifierPhraseSauvegarde}
        onSoumettre={() => void s.traiterModaleSauvegarde()}
        onFermer={s.fermerModaleSauvegarde}
      />
    </>
  );
}

const dialogue = () => screen.queryByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' });
const phrase = () => screen.getByLabelText('Phrase secrète *') as HTMLInputElement;
const taper = (texte: string) => fireEvent.change(phrase(), { target: { value: texte } });
const soumettre = () => fireEvent.click(screen.getByTestId('confirmer-sauvegarde'));
const erreur = () => dialogue()?.querySelector('.zorvel-error')?.textContent ?? null;

function choisirFichier(texte: string) {
  const champ = screen.getByLabelText('Restaurer sauvegarde') as HTMLInputElement;
  const fichier = new File([texte], 'vln-sauvegarde-1.zorvel.json', { type: 'application/json' });
  Object.defineProperty(champ, 'files', { value: [fichier], configurable: true });
  fireEvent.change(champ);
  return champ;
}

describe('export', () => {
  it('checks the passphrase, clears the error on typing, saves once however often it is clicked', async () => {
    const afficherMessage = vi.fn();
    render(<Racine afficherMessage={afficherMessage} />);
    expect(dialogue()).toBeNull();
    fireEvent.click(screen.getByText('Exporter sauvegarde AES-256-GCM'));
    expect(dialogue()).not.toBeNull();
    expect(screen.getByRole('heading').textContent).toBe('Exporter une sauvegarde chiffrée');
    expect(phrase()).toMatchObject({ type: 'password', value: '', placeholder: '6 caractères minimum' });
    expect(document.activeElement).toBe(phrase());

    taper('12345');
    soumettre();
    await waitFor(() => expect(erreur()).toBe('La phrase secrète doit contenir au moins 6 caractères.'));
    expect(enregistrer).not.toHaveBeenCalled();
    taper('123456');
    expect(erreur()).toBeNull();

    soumettre();
    soumettre();
    fireEvent.submit(phrase().form as HTMLFormElement);
    expect(screen.getByTestId('confirmer-sauvegarde')).toHaveProperty('disabled', true);
    await waitFor(() => expect(dialogue()).toBeNull(), { timeout: 50_000 });
    expect(enregistrer).toHaveBeenCalledTimes(1);
    expect(afficherMessage).toHaveBeenCalledWith('Sauvegarde chiffrée AES-256-GCM créée. Fichier enregistré dans : /d/s.json');

    // Reopened, the passphrase typed before is gone.
    fireEvent.click(screen.getByText('Exporter sauvegarde AES-256-GCM'));
    expect(phrase().value).toBe('');
  });

  it('closes on Annuler and on Escape, from the field or the dialog itself', () => {
    render(<Racine />);
    const ouvrir = screen.getByText('Exporter sauvegarde AES-256-GCM');
    fireEvent.click(ouvrir);
    fireEvent.click(screen.getByRole('button', { name: 'Annuler' }));
    expect(dialogue()).toBeNull();
    fireEvent.click(ouvrir);
    fireEvent.keyDown(phrase(), { key: 'Escape' });
    expect(dialogue()).toBeNull();
    // A click on the dialog's text leaves the focus on the dialog: Escape still reaches it.
    fireEvent.click(ouvrir);
    dialogue()!.focus();
    fireEvent.keyDown(dialogue()!, { key: 'Escape' });
    expect(dialogue()).toBeNull();
  });

  it('Tab goes round the field and the two buttons; a refused passphrase gives the field the focus back', async () => {
    render(<Racine />);
    fireEvent.click(screen.getByText('Exporter sauvegarde AES-256-GCM'));
    const tab = (shiftKey = false) => {
      fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey });
      return document.activeElement?.textContent || (document.activeElement as HTMLInputElement).placeholder;
    };
    expect([tab(), tab(), tab(), tab(true)]).toEqual(['Annuler', 'Chiffrer et enregistrer', '6 caractères minimum', 'Chiffrer et enregistrer']);
    taper('123');
    soumettre();
    await waitFor(() => expect(erreur()).not.toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(phrase()));
    expect(phrase().getAttribute('aria-describedby')).toBe(dialogue()!.querySelector('.zorvel-error')!.id);
  });
});

describe('restore', () => {
  it('opens on a chosen file, stays open on a wrong passphrase, then restores and hands the settings back', async () => {
    await genererExemples('u');
    const fichier = texteFichierSauvegarde(
      await chiffrerSauvegarde(await lireContenuSauvegarde({ nomOrganisme: 'Restauré' }), 'bonne phrase', 10),
    );
    await Promise.all(baseLocale.tables.map((t) => t.clear()));
    const appliquerStructure = vi.fn();
    const recompterFiches = vi.fn();
    const afficherMessage = vi.fn();
    render(<Racine appliquerStructure={appliquerStructure} recompterFiches={recompterFiches} afficherMessage={afficherMessage} />);

    const champ = choisirFichier(fichier);
    await waitFor(() => expect(dialogue()).not.toBeNull());
    expect(champ.value).toBe('');
    expect(screen.getByRole('heading').textContent).toBe('Restaurer une sauvegarde chiffrée');
    expect(screen.getByTestId('confirmer-sauvegarde').textContent).toBe('Déchiffrer et restaurer');

    taper('mauvaise phrase');
    soumettre();
    await waitFor(() => expect(erreur()).toBe('Phrase secrète incorrecte ou fichier de sauvegarde invalide.'));
    expect(await baseLocale.table('membres_farnolt').count()).toBe(0);

    taper('bonne phrase');
    await act(async () => soumettre());
    await waitFor(() => expect(dialogue()).toBeNull());
    expect(appliquerStructure).toHaveBeenCalledWith({ nomOrganisme: 'Restauré' });
    expect(recompterFiches).toHaveBeenCalledTimes(1);
    expect(afficherMessage).toHaveBeenCalledWith('Sauvegarde restaurée : 5 module(s), 15 fiche(s).');
    expect(await baseLocale.table('membres_farnolt').count()).toBe(3);
    const dernier = (await baseLocale.journal.orderBy('horodatage').toArray()).at(-1);
    expect(dernier).toMatchObject({ utilisateur: 'chef', action: 'RESTAURATION_SAUVEGARDE' });
  });

  it('a recount that fails after the restore keeps the dialog open with the restore message', async () => {
    const fichier = texteFichierSauvegarde(await chiffrerSauvegarde({ membres_farnolt: [] }, 'bonne phrase', 10));
    render(<Racine recompterFiches={() => Promise.reject(new Error('base fermée'))} />);
    choisirFichier(fichier);
    await waitFor(() => expect(dialogue()).not.toBeNull());
    taper('bonne phrase');
    soumettre();
    await waitFor(() => expect(erreur()).toBe('Phrase secrète incorrecte ou fichier de sauvegarde invalide.'));
  });
});
