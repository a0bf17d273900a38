import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ChampDateFr, type ProprietesChampDateFr } from './ChampDateFr';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** The field with its value held by a parent, as the record form holds it. */
function Formulaire(props: Partial<ProprietesChampDateFr> & { depart?: string; surChange?: (v: string) => void }) {
  const [valeur, setValeur] = useState(props.depart ?? '');
  return (
    <ChampDateFr
      id="date_conseil"
      libelle="Date de la séance"
      {...props}
      valeur={valeur}
      onChange={(v) => {
        setValeur(v);
        props.surChange?.(v);
      }}
    />
  );
}

const saisie = () => screen.getByTestId('champ-date_conseil') as HTMLInputElement;
const erreur = () => screen.queryByTestId('erreur-date-date_conseil')?.textContent ?? null;
const ouvrir = () => fireEvent.click(screen.getByTestId('calendrier-date_conseil'));
const popover = () => screen.queryByTestId('calendrier-popover-date_conseil');

describe('ChampDateFr : saisie', () => {
  it('masque, valide en cours de frappe et au départ du champ', () => {
    render(<Formulaire obligatoire />);
    fireEvent.change(saisie(), { target: { value: '00' } });
    expect(erreur()).toBe('Le jour doit être compris entre 01 et 31.');
    expect(saisie().getAttribute('aria-invalid')).toBe('true');
    fireEvent.change(saisie(), { target: { value: '3104a2026' } });
    expect(saisie().value).toBe('31/04/2026');
    expect(erreur()).toBe("La date 31/04/2026 n'existe pas dans le calendrier.");
    fireEvent.change(saisie(), { target: { value: '2026-11-20T10:00:00Z' } });
    expect(saisie().value).toBe('20/11/2026');
    expect(erreur()).toBeNull();
    fireEvent.change(saisie(), { target: { value: '' } });
    fireEvent.blur(saisie());
    expect(erreur()).toBe('La date est obligatoire (format JJ/MM/AAAA).');
    fireEvent.change(saisie(), { target: { value: '1/1/2026' } });
    expect(saisie().value).toBe('11/20/26');
    fireEvent.blur(saisie());
    expect(erreur()).toBe('Format attendu : JJ/MM/AAAA (ex. 20/11/2026).');
  });

  it('montre l’erreur du formulaire quand le champ n’en a pas', () => {
    render(
      <Formulaire erreurExterne="Date postérieure à la clôture." depart="01/02/2026" libelleOptimise="Séance" />,
    );
    expect(erreur()).toBe('Date postérieure à la clôture.');
    expect(screen.getByLabelText('Séance')).toBe(saisie());
  });

  it('porte les attributs de mise en page et le libellé', () => {
    render(<Formulaire obligatoire ratioPct={33} profilLargeur="compact" ligneIndex={2} mobCol="half" />);
    const bloc = saisie().closest('.zorvel-field') as HTMLElement;
    expect(bloc.className).toBe('zorvel-field court');
    expect(bloc.style.getPropertyValue('--zorvel-ratio')).toBe('33');
    expect([bloc.dataset.ratioPct, bloc.dataset.profilLargeur, bloc.dataset.ligneForm, bloc.dataset.mobCol]).toEqual([
      '33',
      'compact',
      '2',
      'half',
    ]);
    expect(screen.getByLabelText('Date de la séance *')).toBe(saisie());
    expect(saisie().labels![0].title).toBe('Date de la séance — Renseigner : date de la séance');
    expect(screen.getByLabelText('Ouvrir le calendrier pour Date de la séance')).toBeTruthy();
  });

  it('sélectionne le segment du curseur au double clic et au double toucher', () => {
    vi.useFakeTimers();
    render(<Formulaire depart="20/11/2026" />);
    saisie().setSelectionRange(4, 4);
    fireEvent.doubleClick(saisie());
    expect([saisie().selectionStart, saisie().selectionEnd]).toEqual([3, 5]);
    saisie().setSelectionRange(8, 8);
    fireEvent.touchEnd(saisie());
    vi.advanceTimersByTime(400);
    fireEvent.touchEnd(saisie());
    vi.advanceTimersByTime(1);
    expect([saisie().selectionStart, saisie().selectionEnd]).toEqual([8, 8]);
    fireEvent.touchEnd(saisie());
    vi.advanceTimersByTime(1);
    expect([saisie().selectionStart, saisie().selectionEnd]).toEqual([6, 10]);
  });
});

describe('ChampDateFr : calendrier', () => {
  it('montre mars 2026 à partir du lundi et écrit le jour choisi', () => {
    const surChange = vi.fn();
    render(<Formulaire depart="15/03/2026" surChange={surChange} />);
    ouvrir();
    const cal = within(popover()!);
    expect(popover()!.querySelectorAll('.zorvel-cal-empty')).toHaveLength(6);
    expect(popover()!.querySelectorAll('.zorvel-cal-day')).toHaveLength(31);
    expect(popover()!.querySelector('.zorvel-cal-day.actif')?.textContent).toBe('15');
    expect(popover()!.querySelector('.zorvel-cal-weekdays')?.textContent).toBe('LuMaMeJeVeSaDi');
    fireEvent.click(cal.getByText('7'));
    expect(surChange).toHaveBeenLastCalledWith('07/03/2026');
    expect(saisie().value).toBe('07/03/2026');
    expect((screen.getByTestId('datepicker-date_conseil') as HTMLInputElement).value).toBe('2026-03-07');
    expect(popover()).toBeNull();
  });

  it('arrête les pas de dix ans à 1920 et 2050', () => {
    render(<Formulaire depart="10/05/1925" />);
    ouvrir();
    const annee = () => (screen.getByTestId('cal-annee-date_conseil') as HTMLSelectElement).value;
    fireEvent.click(screen.getByTestId('cal-decennie-moins-date_conseil'));
    expect(annee()).toBe('1920');
    fireEvent.change(screen.getByTestId('cal-annee-date_conseil'), { target: { value: '2045' } });
    fireEvent.click(screen.getByTestId('cal-decennie-plus-date_conseil'));
    expect(annee()).toBe('2050');
    fireEvent.change(screen.getByTestId('cal-mois-date_conseil'), { target: { value: '1' } });
    expect(popover()!.querySelectorAll('.zorvel-cal-day')).toHaveLength(28);
  });

  it.each([
    ['07/09/1905', '1905', 0],
    ['07/09/2099', '2099', 131],
  ])('ouvre %s sur son année, ajoutée à la liste', (depart, annee, position) => {
    render(<Formulaire depart={depart} />);
    ouvrir();
    const liste = screen.getByTestId('cal-annee-date_conseil') as HTMLSelectElement;
    expect(liste.value).toBe(annee);
    expect(liste.options).toHaveLength(132);
    expect(liste.options[position].value).toBe(annee);
    expect(popover()!.querySelector('.zorvel-cal-day.actif')?.textContent).toBe('7');
  });

  it('ouvre sur le mois courant quand la valeur n’est pas une date', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-13T12:00:00Z'));
    render(<Formulaire depart="31/02/2026" />);
    ouvrir();
    expect((screen.getByTestId('cal-mois-date_conseil') as HTMLSelectElement).value).toBe('11');
    expect(popover()!.querySelector('.zorvel-cal-day.actif')).toBeNull();
    fireEvent.click(screen.getByText("Aujourd'hui"));
    expect(saisie().value).toBe('13/12/2026');
    expect(erreur()).toBeNull();
    expect(popover()).toBeNull();
  });

  it('se ferme sur le retour, Échap, un clic dehors et Fermer, puis retire ses écouteurs', () => {
    const ajoutes = vi.spyOn(window, 'addEventListener');
    const retires = vi.spyOn(window, 'removeEventListener');
    render(
      <>
        <Formulaire depart="15/03/2026" />
        <button type="button">ailleurs</button>
      </>,
    );
    const fermetures: [string, () => void][] = [
      ['retour', () => window.dispatchEvent(new Event('zorvel-back-cal'))],
      ['Échap', () => fireEvent.keyDown(document.body, { key: 'Escape' })],
      ['clic dehors', () => fireEvent.mouseDown(screen.getByText('ailleurs'))],
      ['Fermer', () => fireEvent.click(screen.getByText('Fermer'))],
      ['bouton', () => ouvrir()],
    ];
    for (const [nom, fermer] of fermetures) {
      ouvrir();
      expect(popover(), nom).not.toBeNull();
      fireEvent.mouseDown(saisie()); // a press inside the field keeps it open
      expect(popover(), nom).not.toBeNull();
      act(fermer);
      expect(popover(), nom).toBeNull();
    }
    const cles = (appels: unknown[][]) =>
      appels.filter(([type]) => type === 'zorvel-back-cal' || type === 'keydown').map(([type, f]) => [type, f]);
    expect(cles(retires.mock.calls)).toEqual(cles(ajoutes.mock.calls));
    expect(cles(ajoutes.mock.calls)).toHaveLength(10);
  });

  it('arrête la touche Échap au calendrier', () => {
    const dessous = vi.fn();
    document.addEventListener('keydown', dessous);
    render(<Formulaire depart="15/03/2026" />);
    ouvrir();
    fireEvent.keyDown(saisie(), { key: 'Escape' });
    expect(popover()).toBeNull();
    expect(dessous).not.toHaveBeenCalled();
    fireEvent.keyDown(saisie(), { key: 'Escape' });
    expect(dessous).toHaveBeenCalledTimes(1);
    document.removeEventListener('keydown', dessous);
  });

  it('reprend la date du sélecteur système et se replie sur un clic quand il refuse', () => {
    render(<Formulaire depart="15/03/2026" />);
    const selecteur = screen.getByTestId('datepicker-date_conseil') as HTMLInputElement;
    const clic = vi.spyOn(selecteur, 'click');
    selecteur.showPicker = () => {
      throw new DOMException('refusé', 'NotAllowedError');
    };
    ouvrir();
    expect(selecteur.value).toBe('2026-03-15');
    fireEvent.click(screen.getByText('Système'));
    expect(clic).toHaveBeenCalledTimes(1);
    fireEvent.change(selecteur, { target: { value: '2026-04-02' } });
    expect(saisie().value).toBe('02/04/2026');
    expect(popover()).toBeNull();
  });
});
