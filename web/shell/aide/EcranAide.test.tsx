import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { structureEssai } from '../../testing/documentsEssai';
import { modulesMetier } from '../../modules/definitions';
import type { ModuleCours } from '../formation/questions';
import { EcranAide } from './EcranAide';
import { EcranAPropos } from './EcranAPropos';

afterEach(cleanup);

const NU: ModuleCours = {
  id: 'module1',
  nom: 'Carnet libre',
  nomCourt: 'Carnet',
  objetCentral: 'Note',
  icone: 'liste',
  table: 't',
  champs: ['Titre', 'Auteur', 'Lieu', 'Date', 'Texte'].map((libelle) => ({ libelle })),
  documents: [],
};

function monter(modules: readonly ModuleCours[], onOuvrirMisesAJour?: () => void) {
  const rappels = { onOuvrirModule: vi.fn(), onOuvrirFormation: vi.fn() };
  render(<EcranAide modules={modules} structure={structureEssai()} {...rappels} onOuvrirMisesAJour={onOuvrirMisesAJour} />);
  return rappels;
}

describe('help screen', () => {
  it('getting started first; a topic per module, the chosen one primary; a module page from its definition', () => {
    const { onOuvrirModule, onOuvrirFormation } = monter(modulesMetier, vi.fn());
    expect(screen.getByTestId('aide-prise-en-main')).toBeTruthy();
    expect(screen.getByTestId('sujet-aide-demarrage').className).toBe('zorvel-btn primaire');
    expect(screen.getAllByRole('heading', { level: 3 }).map((h) => h.textContent)).toEqual([
      '1. Travail 100 % hors ligne et données locales',
      '2. Mises à jour ponctuelles et journal des nouveautés',
      '3. Sauvegardes chiffrées et sécurité',
    ]);
    const m = modulesMetier[3];
    fireEvent.click(screen.getByTestId(`sujet-aide-${m.id}`));
    expect(screen.getByTestId(`sujet-aide-${m.id}`).getAttribute('aria-pressed')).toBe('true');
    const page = screen.getByTestId(`aide-module-${m.id}`);
    expect(within(page).getByRole('heading').textContent).toBe(`Module : ${m.nom}`);
    expect(page.textContent).toContain(`Document associé : ${m.documents[0].nom}.`);
    const requis = m.champs.filter((c) => c.obligatoire).map((c) => c.libelle).join(', ');
    expect(within(page).getAllByRole('listitem')[1].textContent).toBe(`Renseignez les champs obligatoires : ${requis}.`);
    fireEvent.click(within(page).getByText(`Ouvrir ${m.nom}`));
    expect(onOuvrirModule).toHaveBeenCalledWith(m.id);
    fireEvent.click(screen.getByText('Ouvrir la Formation'));
    expect(onOuvrirFormation).toHaveBeenCalled();
  });

  it('a module without required fields or documents: its first four labels and "Document A4"', () => {
    monter([NU]);
    fireEvent.click(screen.getByTestId('sujet-aide-module1'));
    const page = screen.getByTestId('aide-module-module1');
    expect(page.textContent).toContain('Document associé : Document A4.');
    expect(within(page).getAllByRole('listitem')[1].textContent).toBe('Renseignez les champs obligatoires : Titre, Auteur, Lieu, Date.');
  });

  it('the way to the updates screen only when it is given (never on a collaborator’s device)', () => {
    const aller = vi.fn();
    monter(modulesMetier, aller);
    fireEvent.click(screen.getByTestId('btn-aide-mises-a-jour'));
    expect(aller).toHaveBeenCalled();
    cleanup();
    monter(modulesMetier);
    expect(screen.queryByTestId('btn-aide-mises-a-jour')).toBeNull();
    expect(screen.queryByText(/Ouvrir Mises à jour/)).toBeNull();
  });
});

describe('about screen', () => {
  it('names the application, the maker and the portal; the updates button only when given', () => {
    const aller = vi.fn();
    render(<EcranAPropos onOuvrirMisesAJour={aller} />);
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('À propos — ZORVEL Farnolt Pro');
    expect(screen.getByText('Version publique 2.2.0')).toBeTruthy();
    expect(screen.getByTestId('portail-editeur').textContent).toBe('https://www.zorvel-farnolt.example');
    expect(screen.getByAltText('Logo HDR ZORVEL Farnolt Pro').getAttribute('src')).toBe('./favicon.svg');
    for (const alt of ['Logo officiel ZORVEL', 'Signature officielle du Manager ZORVEL', 'Cachet circulaire officiel ZORVEL']) {
      expect(screen.getByAltText(alt).getAttribute('src')).toMatch(/^data:image\/png;base64,/);
    }
    fireEvent.click(screen.getByTestId('btn-apropos-mises-a-jour'));
    expect(aller).toHaveBeenCalled();
    cleanup();
    render(<EcranAPropos />);
    expect(screen.queryByTestId('btn-apropos-mises-a-jour')).toBeNull();
  });
});
