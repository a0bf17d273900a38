import { cleanup, configure, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { baseLocale } from '../store/base';
import { enregistrerFicheExterne } from '../store/fiches';
import { modulesMetier } from '../modules/definitions';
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
