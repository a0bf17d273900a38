import { cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { baseLocale } from '../store/base';
import { enregistrerFicheExterne } from '../store/fiches';
import { modulesMetier } from '../modules/definitions';
import type { ConflitSync } from '../store/paquet-sync';
import { garderFormulairesReportes } from './brouillons';
import { EcranModule, type ProprietesEcranModule } from './EcranModule';

configure({ asyncUtilTimeout: 10_000 });

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});
afterEach(cleanup);

const rencontres = modulesMetier.find((m) => m.id === 'module4')!;

function proprietes(revisionFichesRecues: number): ProprietesEcranModule {
  return { config: rencontres, role: 'proprietaire', devise: 'FCFA', modeFormation: false, utilisateur: 'chef', revisionFichesRecues };
}

describe('EcranModule sur l’appareil du patron', () => {
  it('relit ses fiches quand le cycle a écrit des modifications de collaborateurs, et seulement alors', async () => {
    await enregistrerFicheExterne(rencontres.table, { id: 'r-1', code_rencontre: 'CLB-1', titre_rencontre: 'Petit-déjeuner' }, 'chef');
    const { rerender } = render(<EcranModule {...proprietes(0)} />);
    await screen.findByText('Petit-déjeuner');

    // A collaborator's change, written by the cycle behind the open list.
    await enregistrerFicheExterne(rencontres.table, { id: 'r-1', code_rencontre: 'CLB-1', titre_rencontre: 'Visite du port' }, 'kadi');
    rerender(<EcranModule {...proprietes(0)} />);
    await new Promise((r) => setTimeout(r, 200));
    expect(screen.queryByText('Visite du port')).toBeNull();

    rerender(<EcranModule {...proprietes(1)} />);
    await screen.findByText('Visite du port');
  });
});

describe('« Reporter » sur un conflit du formulaire du patron', () => {
  it('les valeurs tapées deviennent le brouillon de la fiche : « Modifier » les rend, partant de la ligne d’origine, et l’enregistrement retrouve le conflit', async () => {
    const complete = {
      id: 'r-1',
      code_rencontre: 'CLB-1',
      date_rencontre: '12/03/2026',
      format_rencontre: 'Petit-déjeuner business mensuel',
      lieu_accueil: 'Hôtel Atlantic',
      presents_inscrits: 12,
      budget_rencontre: 50000,
      statut: 'Inscriptions ouvertes',
    };
    const origine = await enregistrerFicheExterne(rencontres.table, { ...complete, titre_rencontre: 'Petit-déjeuner' }, 'chef');
    const conflits: ConflitSync[] = [];
    render(<EcranModule {...proprietes(0)} onConflit={(c) => conflits.push(c)} />);
    const modifier = async () => fireEvent.click(within((await screen.findByText('CLB-1')).closest('tr')!).getByRole('button', { name: 'Modifier' }));

    await modifier();
    fireEvent.change(await screen.findByTestId('champ-titre_rencontre'), { target: { value: 'Visite du port (patron)' } });
    // A collaborator's change lands while the form is open.
    await enregistrerFicheExterne(rencontres.table, { ...complete, titre_rencontre: 'Visite du port (Kadi)' }, 'kadi');
    fireEvent.click(screen.getByTestId('bouton-enregistrer'));
    await waitFor(() => expect(conflits).toHaveLength(1));
    expect(conflits[0].depuis).toEqual({ op: origine.op_uuid, version: 1 });

    garderFormulairesReportes(conflits);
    await modifier();
    expect((await screen.findByTestId<HTMLInputElement>('champ-titre_rencontre')).value).toBe('Visite du port (patron)');
    fireEvent.click(screen.getByTestId('bouton-enregistrer'));
    await waitFor(() => expect(conflits).toHaveLength(2));
    expect(conflits[1].local).toMatchObject({ titre_rencontre: 'Visite du port (patron)' });
    expect(conflits[1].distant).toMatchObject({ titre_rencontre: 'Visite du port (Kadi)' });
    // The values live in the conflict now: no draft left behind.
    expect(Object.keys(localStorage).filter((k) => k.startsWith('zorvel-draft-'))).toEqual([]);
    expect((await baseLocale.table(rencontres.table).get('r-1'))?.titre_rencontre).toBe('Visite du port (Kadi)');
  });
});
