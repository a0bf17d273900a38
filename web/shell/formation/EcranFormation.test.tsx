import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { structureEssai } from '../../testing/documentsEssai';
import { dateDuJour } from '../../forms/dates';
import { modulesMetier } from '../../modules/definitions';
import { baseLocale } from '../../store/base';
import { EcranFormation } from './EcranFormation';
import { questionsEvaluation } from './questions';

// The screens wait on the database: on a busy machine that takes longer than the default second.
configure({ asyncUtilTimeout: 15_000 });

const MODULE2 = modulesMetier[1];
const QUESTIONS = questionsEvaluation(MODULE2);

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function monter(apprenant = 'Awa Kouba', onDemarrerPratique = vi.fn()) {
  const r = render(
    <EcranFormation modules={modulesMetier} apprenant={apprenant} structure={structureEssai()} onDemarrerPratique={onDemarrerPratique} />,
  );
  return { ...r, onDemarrerPratique };
}

const carte = (id: string) => screen.getByTestId(`carte-formation-${id}`);
const message = () => screen.queryByTestId('message-formation')?.querySelector('span')?.textContent ?? null;
const ligne = () => baseLocale.formation.get('Awa Kouba::module2');

/** Opens the module2 quiz and ticks answers: the first `justes` right, the rest wrong; `repondues` questions in all. */
function repondre(justes: number, repondues = 5) {
  fireEvent.click(screen.getByTestId('evaluer-module2'));
  const groupes = within(screen.getByTestId('quiz-formation')).getAllByRole('group');
  QUESTIONS.slice(0, repondues).forEach((q, i) => {
    const choix = i < justes ? q.bonneIndex : (q.bonneIndex + 1) % 3;
    fireEvent.click(within(groupes[i]).getAllByRole('radio')[choix]);
  });
}

async function soumettre() {
  await act(async () => fireEvent.click(screen.getByTestId('soumettre-quiz-formation')));
}

describe('the quiz of module 2', () => {
  it('four answers: the message, the answers kept, nothing stored', async () => {
    monter();
    repondre(4, 4);
    await soumettre();
    expect(message()).toBe("Répondez à l'ensemble des 5 questions avant de valider votre évaluation.");
    const radios = within(screen.getByTestId('quiz-formation')).getAllByRole('radio') as HTMLInputElement[];
    expect(radios.filter((r) => r.checked)).toHaveLength(4);
    expect(await baseLocale.formation.count()).toBe(0);
  });

  it('12, then 16, then 8: the card keeps the best mark, the reference and dates stay', async () => {
    monter();
    repondre(3);
    await soumettre();
    await waitFor(() => expect(screen.queryByTestId('quiz-formation')).toBeNull());
    expect(message()).toMatch(/^Note obtenue : 12\/20 \(3\/5\)/);
    expect(screen.getByTestId('note-formation-module2').textContent).toBe('12/20');
    expect(screen.getByTestId('badge-formation-module2').textContent).toBe('À reprendre');
    expect(within(carte('module2')).queryByTestId('certificat-module2')).toBeNull();
    const apres12 = await ligne();
    expect(apres12).toMatchObject({ note: 12, etat: 'en_cours' });
    expect(apres12!.reference).toMatch(/^CERT-VLN-MODULE2-\d{4}$/);
    expect(apres12).not.toHaveProperty('date_reussite');
    expect(apres12).not.toHaveProperty('date_delivrance');

    repondre(4);
    await soumettre();
    await waitFor(() => expect(screen.getByTestId('badge-formation-module2').textContent).toBe('Réussi'));
    expect(message()).toBe(
      `Évaluation réussie pour « ${MODULE2.nom} » : 16/20 (4/5 bonnes réponses). Certificat et corrigé officiels débloqués !`,
    );
    const apres16 = await ligne();
    expect(apres16).toMatchObject({ note: 16, etat: 'reussi', reference: apres12!.reference, date_reussite: dateDuJour(), date_delivrance: dateDuJour() });
    expect(screen.getByTestId('certificat-module2')).toBeTruthy();
    expect(screen.getByTestId('corrige-pdf-module2')).toBeTruthy();

    repondre(2);
    await soumettre();
    await waitFor(() => expect(message()).toMatch(/^Note obtenue : 8\/20 \(2\/5\)/));
    expect(screen.getByTestId('note-formation-module2').textContent).toBe('16/20');
    expect(screen.getByTestId('badge-formation-module2').textContent).toBe('Réussi');
    expect(await ligne()).toEqual(apres16);
  });

  it('another full name on the same device sees none of it', async () => {
    const { unmount } = monter();
    repondre(5);
    await soumettre();
    await waitFor(() => expect(screen.getByTestId('note-formation-module2').textContent).toBe('20/20'));
    unmount();
    monter('Jean Malonga');
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.getByTestId('note-formation-module2').textContent).toBe('À évaluer');
    expect(screen.getByTestId('badge-formation-module2').textContent).toBe('À commencer');
    expect(screen.getByText(/module\(s\) réussi\(s\) sur 5/).textContent).toBe('0 module(s) réussi(s) sur 5');
  });

  it('a result that cannot be written: the error shows, the quiz and its answers stay', async () => {
    monter();
    repondre(5);
    vi.spyOn(baseLocale.formation, 'put').mockRejectedValue(new Error('QuotaExceededError'));
    await soumettre();
    await waitFor(() => expect(message()).toMatch(/^Enregistrement du résultat impossible : QuotaExceededError/));
    const radios = within(screen.getByTestId('quiz-formation')).getAllByRole('radio') as HTMLInputElement[];
    expect(radios.filter((r) => r.checked)).toHaveLength(5);
    expect((screen.getByTestId('soumettre-quiz-formation') as HTMLButtonElement).disabled).toBe(false);
  });

  it('Annuler closes the quiz and forgets the answers', () => {
    monter();
    repondre(2, 2);
    fireEvent.click(screen.getByText('Annuler'));
    expect(screen.queryByTestId('quiz-formation')).toBeNull();
    fireEvent.click(screen.getByTestId('evaluer-module2'));
    const radios = within(screen.getByTestId('quiz-formation')).getAllByRole('radio') as HTMLInputElement[];
    expect(radios.some((r) => r.checked)).toBe(false);
  });
});

describe('cards, practice and the diploma', () => {
  it('practice hands the module to the root; training records are counted per module', async () => {
    await baseLocale.tableModule(MODULE2.table).bulkPut([
      { id: 'a', est_formation: true },
      { id: 'b', est_formation: true },
      { id: 'c', est_formation: false },
    ] as never);
    const { onDemarrerPratique } = monter();
    await waitFor(() => expect(within(carte('module2')).getByText('2', { selector: 'strong' })).toBeTruthy());
    fireEvent.click(within(carte('module2')).getByText(/S'entraîner en mode formation/));
    expect(onDemarrerPratique).toHaveBeenCalledWith('module2');
  });

  it('the diploma card shows only when every module reaches 14', async () => {
    await baseLocale.formation.bulkPut(
      modulesMetier.map((m, i) => ({
        id: `Awa Kouba::${m.id}`,
        apprenant_id: 'Awa Kouba',
        module_id: m.id,
        etat: 'reussi',
        note: i === 4 ? 12 : 16,
        reference: `CERT-VLN-${m.id.toUpperCase()}-0001`,
      })),
    );
    const { unmount } = monter();
    await waitFor(() => expect(screen.getByText('4 module(s) réussi(s) sur 5')).toBeTruthy());
    expect(screen.queryByTestId('ouvrir-diplome-officiel')).toBeNull();
    unmount();
    await baseLocale.formation.update('Awa Kouba::module5', { note: 20 });
    monter();
    await waitFor(() => expect(screen.getByTestId('ouvrir-diplome-officiel')).toBeTruthy());
    expect(screen.getByText('Tous les 5 modules ont atteint le seuil de 14/20.')).toBeTruthy();
  });
});
