import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { alignementsVides, alignerColonne } from '../documents/preferences';
import { MODULE_MEMBRES } from '../modules/definitions';
import { cibleDe } from './alignement';
import { BarreAlignement } from './BarreAlignement';

afterEach(cleanup);

const rendre = (cible: ReturnType<typeof cibleDe> | null, alignements = alignementsVides()) => {
  const p = { onPortee: vi.fn(), onChoix: vi.fn(), onReinitialiser: vi.fn() };
  render(<BarreAlignement config={MODULE_MEMBRES} alignements={alignements} cible={cible} portee={cible?.estEntete ? 'colonne' : 'cellule'} {...p} />);
  return p;
};
const classe = (testId: string) => screen.getByTestId(testId).className;

describe('BarreAlignement', () => {
  it('sans cible : invite, alignements désactivés, marges actives sur la densité', () => {
    const p = rendre(null, { ...alignementsVides(), densiteGlobale: 'compact' });
    expect(screen.getByRole('toolbar', { name: 'Alignement et espacement des cellules du tableau' }).dataset.testid).toBe('barre-alignement-cellules');
    expect(screen.getByTestId('align-cible-label').textContent).toBe('Cliquez sur une cellule du tableau');
    for (const id of ['align-h-left', 'align-h-right', 'align-v-top']) expect((screen.getByTestId(id) as HTMLButtonElement).disabled).toBe(true);
    expect(classe('align-h-left')).toContain('actif');
    expect(classe('align-v-middle')).toContain('actif');
    expect(classe('align-pad-compact')).toContain('actif');
    fireEvent.click(screen.getByTestId('align-pad-confort'));
    expect(p.onChoix).toHaveBeenCalledWith({ pad: 'confort' });
  });

  it('en-tête visé : libellé, portée colonne marquée, valeur effective marquée, choix et réinitialisation transmis', () => {
    const cible = cibleDe(MODULE_MEMBRES, '', 'nom_entrepreneur', true, 0);
    const p = rendre(cible, alignerColonne(alignementsVides(), 'nom_entrepreneur', { h: 'right' }));
    expect(screen.getByTestId('align-cible-label').textContent).toBe('En-tête · Nom du dirigeant');
    expect(classe('align-portee-colonne')).toContain('actif');
    expect(classe('align-portee-cellule')).not.toContain('actif');
    expect(classe('align-h-right')).toContain('actif');
    expect(screen.getByTestId('align-h-right').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByTestId('align-v-bottom'));
    fireEvent.click(screen.getByTestId('align-portee-cellule'));
    fireEvent.click(screen.getByTestId('align-reset'));
    expect(p.onChoix).toHaveBeenCalledWith({ v: 'bottom' });
    expect(p.onPortee).toHaveBeenCalledWith('cellule');
    expect(p.onReinitialiser).toHaveBeenCalledOnce();
  });
});
