import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ConflitSync } from '../store/paquet-sync';
import { ModaleConflitsSync } from './ModaleConflitsSync';

afterEach(cleanup);

const T = 'rencontres_club_entrepreneurs';
const conflit = (id: string, local: Record<string, unknown>, distant: Record<string, unknown>, source: ConflitSync['source'] = 'wifi'): ConflitSync => ({
  id,
  table: T,
  local: { id, ...local },
  distant: { id, ...distant },
  source,
});
const MEME = { code_rencontre: 'VLN-1', titre_rencontre: 'Petit-déjeuner', version_enregistrement: 4 };

/** What the root does: holds the list, settles the first conflict, empties the list on "Reporter". */
function Racine({ initiaux, resoudre }: { initiaux: ConflitSync[]; resoudre?: (c: ConflitSync, choix: string) => Promise<void> }) {
  const [conflits, setConflits] = useState(initiaux);
  return (
    <ModaleConflitsSync
      conflits={conflits}
      onResoudre={async (c, choix) => {
        await resoudre?.(c, choix);
        setConflits((l) => l.filter((x) => x !== c));
      }}
      onFermer={() => setConflits([])}
    />
  );
}

const dialogue = () => screen.queryByRole('dialog', { name: 'Résolution de conflit de synchronisation' });
const titre = () => screen.getByRole('heading').textContent;
const lignes = () =>
  within(dialogue()!)
    .getAllByRole('row')
    .slice(1)
    .map((tr) => [...tr.children].map((c) => c.textContent));
const surlignees = () =>
  within(dialogue()!)
    .getAllByRole('row')
    .filter((tr) => (tr as HTMLElement).style.background !== '')
    .map((tr) => tr.children[0].textContent);

describe('ModaleConflitsSync', () => {
  it('rien sans conflit', () => {
    render(<ModaleConflitsSync conflits={[]} onResoudre={async () => {}} onFermer={() => {}} />);
    expect(dialogue()).toBeNull();
  });

  it('deux conflits : « (2 restants) », puis « (1 restant) » après un choix, puis fermée', async () => {
    render(
      <Racine
        initiaux={[
          conflit('0f3a9c2e-5b7d-4e11-9a6c-1d2e3f4a5b6c', { ...MEME, titre_rencontre: 'Chez moi' }, { ...MEME, version_enregistrement: 6 }),
          conflit('b', MEME, { ...MEME, lieu_accueil: 'Salle B' }, 'paquet'),
        ]}
      />,
    );
    const d = dialogue()!;
    expect(d.getAttribute('aria-modal')).toBe('true');
    expect(d.dataset.testid).toBe('modal-conflits-sync');
    expect(titre()).toBe('Conflit de synchronisation (2 restants)');
    expect(d.textContent).toContain('Module : Rencontres, Clubs & Événements · Fiche 0f3a9c2e-5b7 · Conflit Wi-Fi (HTTP 409)');
    expect(within(d).getByText('0f3a9c2e-5b7').tagName).toBe('CODE');
    expect(within(d).getByText('Conflit Wi-Fi (HTTP 409)').className).toBe('zorvel-badge orange');
    expect(within(d).getAllByRole('columnheader').map((h) => h.textContent)).toEqual([
      'Champ',
      'Ma version locale (v4)',
      'Version distante / Maître (v6)',
    ]);
    expect(lignes()).toEqual([
      ['N° rencontre', 'VLN-1', 'VLN-1'],
      ['Thème de la rencontre', 'Chez moi', 'Petit-déjeuner'],
    ]);
    expect(surlignees()).toEqual(['Thème de la rencontre']);

    await act(async () => fireEvent.click(screen.getByTestId('conflit-garder-local')));
    expect(titre()).toBe('Conflit de synchronisation (1 restant)');
    expect(dialogue()!.textContent).toContain('Conflit paquet local (.json)');
    await act(async () => fireEvent.click(screen.getByTestId('conflit-prendre-distant')));
    expect(dialogue()).toBeNull();
  });

  it('deux versions qui ne diffèrent que par modifie_le et op_uuid : aucune ligne surlignée, champs techniques absents', () => {
    render(
      <Racine
        initiaux={[
          conflit(
            'a',
            { ...MEME, op_uuid: 'op-1', modifie_le: '2026-03-01T10:00:00.000Z', cree_le: 'x', est_exemple: false, est_formation: false },
            { ...MEME, op_uuid: 'op-2', modifie_le: '2026-03-02T10:00:00.000Z', cree_le: 'y', est_exemple: true },
          ),
        ]}
      />,
    );
    expect(lignes().map((l) => l[0])).toEqual(['N° rencontre', 'Thème de la rencontre']);
    expect(surlignees()).toEqual([]);
  });

  it('un champ présent seulement en local : « — » de l’autre côté, surligné ; clés inconnues sous leur nom', () => {
    render(<Racine initiaux={[conflit('a', { ...MEME, lieu_accueil: 'Salle B', note_libre: 'x' }, { ...MEME, note_libre: null, autre: 3 })]} />);
    expect(lignes()).toEqual([
      ['N° rencontre', 'VLN-1', 'VLN-1'],
      ['Thème de la rencontre', 'Petit-déjeuner', 'Petit-déjeuner'],
      ['Lieu ou entreprise hôte', 'Salle B', '—'],
      ['note_libre', 'x', '—'],
      ['autre', '—', '3'],
    ]);
    expect(surlignees()).toEqual(['Lieu ou entreprise hôte', 'note_libre', 'autre']);
    const ligne = screen.getByText('Salle B').closest('tr')!;
    expect(ligne.style.background).toBe('rgba(217, 119, 6, 0.12)');
    expect(ligne.style.fontWeight).toBe('700');
  });

  it('table sans module : son nom ; versions absentes : v1', () => {
    render(<Racine initiaux={[{ id: 'x', table: 'inconnue', local: { a: 1 }, distant: { a: 2 }, source: 'paquet' }]} />);
    expect(dialogue()!.textContent).toContain('Module : inconnue · Fiche x');
    expect(screen.getByText('Ma version locale (v1)')).toBeTruthy();
  });

  it('pendant un choix, les trois boutons attendent ; un refus montre son texte, le conflit reste et les boutons reviennent', async () => {
    let rejeter: (e: Error) => void = () => {};
    const resoudre = vi.fn(() => new Promise<void>((_r, rej) => (rejeter = rej)));
    render(<Racine initiaux={[conflit('a', MEME, { ...MEME, titre_rencontre: 'Autre' })]} resoudre={resoudre} />);
    const boutons = () => [screen.getByRole('button', { name: 'Reporter' }), screen.getByTestId('conflit-prendre-distant'), screen.getByTestId('conflit-garder-local')];
    fireEvent.click(screen.getByTestId('conflit-garder-local'));
    fireEvent.click(screen.getByTestId('conflit-garder-local'));
    expect(resoudre).toHaveBeenCalledTimes(1);
    expect(resoudre).toHaveBeenCalledWith(expect.objectContaining({ id: 'a' }), 'local');
    expect(boutons().map((b) => (b as HTMLButtonElement).disabled)).toEqual([true, true, true]);

    await act(async () => rejeter(new Error('Hors du réseau : ce conflit reste en attente, choisissez à nouveau dès le retour du Wi-Fi.')));
    const alerte = screen.getByRole('alert');
    expect(alerte.dataset.testid).toBe('erreur-conflit-sync');
    expect(alerte.textContent).toBe('Hors du réseau : ce conflit reste en attente, choisissez à nouveau dès le retour du Wi-Fi.');
    expect(titre()).toBe('Conflit de synchronisation (1 restant)');
    expect(boutons().map((b) => (b as HTMLButtonElement).disabled)).toEqual([false, false, false]);
  });

  it('« Reporter » et Échap vident la liste ; les boutons ont un nom accessible', () => {
    const { unmount } = render(<Racine initiaux={[conflit('a', MEME, MEME)]} />);
    expect(screen.getByTestId('conflit-garder-local').textContent).toBe('Garder ma version locale');
    expect(screen.getByTestId('conflit-prendre-distant').textContent).toBe('Prendre la version distante');
    fireEvent.click(screen.getByRole('button', { name: 'Reporter' }));
    expect(dialogue()).toBeNull();
    unmount();
    render(<Racine initiaux={[conflit('a', MEME, MEME)]} />);
    fireEvent.keyDown(dialogue()!, { key: 'Escape' });
    expect(dialogue()).toBeNull();
  });

  it('Tab reste dans la fenêtre', () => {
    render(<Racine initiaux={[conflit('a', MEME, MEME)]} />);
    const garder = screen.getByTestId('conflit-garder-local');
    garder.focus();
    fireEvent.keyDown(garder, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Reporter' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(garder);
  });
});

describe('un côté supprimé', () => {
  it('dit que la fiche a été supprimée sur l’autre appareil, et par qui ; sa colonne n’a pas de version', () => {
    const c: ConflitSync = { ...conflit('a', MEME, {}), distant: { id: 'a' }, supprime: { deleted_by: 'kadi' } };
    render(<Racine initiaux={[c]} />);
    expect(screen.getByTestId('conflit-suppression').textContent).toBe("Version distante : fiche supprimée sur l'autre appareil par kadi.");
    expect(within(dialogue()!).getAllByRole('columnheader').map((h) => h.textContent)).toEqual([
      'Champ',
      'Ma version locale (v4)',
      'Version distante / Maître (supprimée)',
    ]);
  });
});
