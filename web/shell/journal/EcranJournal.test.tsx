import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { structureEssai } from '../../testing/documentsEssai';
import { baseLocale } from '../../store/base';
import { journaliser } from '../../store/journal';
import { EcranJournal } from './EcranJournal';
import type { DocumentShell } from '../document-shell';

// The screens wait on the database: on a busy machine that takes longer than the default second.
configure({ asyncUtilTimeout: 15_000 });

const impression = vi.hoisted(() => ({ imprimerDocumentA4: vi.fn() }));
vi.mock('../../documents/impression', () => impression);

const doc = document as unknown as { execCommand?: (commande: string) => boolean };
const commandeOrigine = doc.execCommand;
const presse = (valeur: unknown) => Object.defineProperty(navigator, 'clipboard', { configurable: true, value: valeur });

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  presse(undefined);
  doc.execCommand = commandeOrigine;
});

/** The root's part: it keeps the verification text and shows documents. */
function Racine({ onAfficherDocument = () => {} }: { onAfficherDocument?: (d: DocumentShell) => void }) {
  const [resultat, setResultat] = useState('');
  return (
    <EcranJournal
      structure={structureEssai()}
      telephoneCompact={false}
      resultatVerification={resultat}
      onResultatVerification={setResultat}
      onAfficherDocument={onAfficherDocument}
    />
  );
}

const lignes = () => within(screen.getByTestId('table-journal')).queryAllByRole('row').slice(1);
const boutonsCopie = () => screen.getAllByTestId('btn-copier-hash-journal');
const bouton = (id: string) => screen.getByTestId(id) as HTMLButtonElement;

async function ecrire(n: number) {
  for (let i = 0; i < n; i++) await journaliser('chef', 'MAJ_PARAMETRES', 'structure', `n=${i}`);
}

describe('an empty journal', () => {
  it('an empty table, both document buttons disabled; verification runs and finds 0 entries', async () => {
    render(<Racine />);
    expect(lignes()).toHaveLength(0);
    expect(bouton('btn-pdf-journal').disabled).toBe(true);
    expect(bouton('btn-imprimer-journal').disabled).toBe(true);
    expect(screen.queryByTestId('resultat-journal')).toBeNull();
    fireEvent.click(bouton('btn-verifier-journal'));
    expect(bouton('btn-verifier-journal').disabled).toBe(true);
    await waitFor(() => expect(screen.getByTestId('resultat-journal').textContent).toBe('Chaîne SHA-256 intacte (0 entrées).'));
    expect(bouton('btn-verifier-journal').disabled).toBe(false);
    // The button was disabled meanwhile: the keyboard goes to the result it produced.
    await waitFor(() => expect(document.activeElement).toBe(screen.getByTestId('resultat-journal')));
  });
});

describe('the entries shown', () => {
  it('the 80 newest, newest first; the report holds them; entries written later show at the next opening', async () => {
    await ecrire(84);
    const montres: DocumentShell[] = [];
    const { unmount } = render(<Racine onAfficherDocument={(d) => montres.push(d)} />);
    await waitFor(() => expect(lignes()).toHaveLength(80));
    const premiere = within(lignes()[0]).getAllByRole('cell').map((c) => c.textContent);
    expect(premiere.slice(1, 4)).toEqual(['chef', 'MAJ_PARAMETRES', 'structure']);
    expect(premiere[0]).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);

    fireEvent.click(bouton('btn-pdf-journal'));
    expect(montres).toHaveLength(1);
    expect(montres[0].nomBaseFichier).toBe('Journal-Audit-SHA256-vln');
    expect(montres[0].orientation).toBe('landscape');
    const rapport = montres[0].construireOptions('portrait');
    expect(rapport.lignes).toHaveLength(80);
    expect(rapport.sousTitre).toBe('80 opération(s) horodatées et scellées');

    fireEvent.click(bouton('btn-verifier-journal'));
    await waitFor(() => expect(screen.getByTestId('resultat-journal').textContent).toBe('Chaîne SHA-256 intacte (84 entrées).'));
    fireEvent.click(bouton('btn-pdf-journal'));
    expect(montres[1].construireOptions('landscape').sousTitre).toBe('Chaîne SHA-256 intacte (84 entrées).');

    await journaliser('chef', 'ARRET_WIFI_LOCAL', 'serveur_lan', 'arrete');
    await new Promise((r) => setTimeout(r, 50));
    expect(within(lignes()[0]).getAllByRole('cell')[2].textContent).toBe('MAJ_PARAMETRES');
    unmount();
    render(<Racine />);
    await waitFor(() => expect(within(lignes()[0]).getAllByRole('cell')[2].textContent).toBe('ARRET_WIFI_LOCAL'));
  });
});

describe('printing at once', () => {
  it('the entries shown, landscape, with the verification as subtitle; a refusal is said on the screen', async () => {
    await ecrire(3);
    render(<Racine />);
    await waitFor(() => expect(lignes()).toHaveLength(3));
    fireEvent.click(bouton('btn-verifier-journal'));
    await screen.findByTestId('resultat-journal');

    impression.imprimerDocumentA4.mockResolvedValueOnce({ ok: true, message: '' });
    fireEvent.click(bouton('btn-imprimer-journal'));
    await waitFor(() => expect(impression.imprimerDocumentA4).toHaveBeenCalledTimes(1));
    const imprime = impression.imprimerDocumentA4.mock.calls[0][0];
    expect(imprime).toMatchObject({ orientation: 'landscape', sousTitre: 'Chaîne SHA-256 intacte (3 entrées).', signable: true });
    expect(imprime.lignes).toHaveLength(3);
    await waitFor(() => expect(bouton('btn-imprimer-journal').disabled).toBe(false));
    expect(screen.queryByRole('alert')).toBeNull();

    impression.imprimerDocumentA4.mockResolvedValueOnce({ ok: false, message: "Fenêtre d'impression bloquée." });
    fireEvent.click(bouton('btn-imprimer-journal'));
    expect((await screen.findByRole('alert')).textContent).toBe("Fenêtre d'impression bloquée.");
  });
});

describe('copying a hash', () => {
  it('the full hash goes to the clipboard; a second row within 1.8 s takes the mark and keeps it past the first timer', async () => {
    await ecrire(2);
    const ecrites: string[] = [];
    presse({ writeText: async (t: string) => void ecrites.push(t) });
    render(<Racine />);
    await waitFor(() => expect(lignes()).toHaveLength(2));
    const [b1, b2] = boutonsCopie();
    const entrees = (await baseLocale.journal.orderBy('horodatage').reverse().toArray()).map((e) => e.hash_courant);
    expect(b1.title).toBe(`Copier l'empreinte intégrale : ${entrees[0]}`);
    expect(b1.textContent).toBe(entrees[0].slice(0, 10));

    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await act(async () => fireEvent.click(b1));
    expect(ecrites).toEqual([entrees[0]]);
    expect(b1.textContent).toBe(`${entrees[0].slice(0, 10)}Copié`);
    await act(async () => vi.advanceTimersByTime(1_000));
    await act(async () => fireEvent.click(b2));
    expect(b1.textContent).not.toContain('Copié');
    expect(b2.textContent).toContain('Copié');
    await act(async () => vi.advanceTimersByTime(1_000));
    expect(b2.textContent).toContain('Copié');
    await act(async () => vi.advanceTimersByTime(800));
    expect(b2.textContent).not.toContain('Copié');
  });

  it.each<[string, unknown, (() => boolean) | undefined]>([
    ['no clipboard and a refusing copy command', undefined, () => false],
    ['no clipboard and no copy command', undefined, undefined],
    ['a refusing clipboard and a refusing copy command', { writeText: () => Promise.reject(new DOMException('refusé', 'NotAllowedError')) }, () => false],
  ])('%s: no mark', async (_cas, presseValeur, commande) => {
    await ecrire(1);
    presse(presseValeur);
    doc.execCommand = commande as typeof doc.execCommand;
    render(<Racine />);
    await waitFor(() => expect(lignes()).toHaveLength(1));
    await act(async () => fireEvent.click(boutonsCopie()[0]));
    expect(boutonsCopie()[0].textContent).not.toContain('Copié');
  });

  it('the hidden-text copy that reports success marks the row', async () => {
    await ecrire(1);
    presse(undefined);
    doc.execCommand = () => true;
    render(<Racine />);
    await waitFor(() => expect(lignes()).toHaveLength(1));
    await act(async () => fireEvent.click(boutonsCopie()[0]));
    expect(boutonsCopie()[0].textContent).toContain('Copié');
  });
});
