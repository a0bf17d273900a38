import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  dateDuJour,
  dateVersCalendrier,
  decalagePremierJour,
  isoVersDateFr,
  joursDansMois,
  masquerSaisieDate,
  segmentDate,
  validerDateFr,
  validerDatePartielle,
} from './dates';

afterEach(() => vi.useRealTimers());

describe('validerDateFr', () => {
  it.each([
    ['29/02/2024', { valide: true, iso: '2024-02-29' }],
    ['29/02/2026', { valide: false, erreur: "La date 29/02/2026 n'existe pas dans le calendrier." }],
    ['29/02/2000', { valide: true, iso: '2000-02-29' }],
    ['29/02/1900', { valide: false, erreur: "La date 29/02/1900 n'existe pas dans le calendrier." }],
    ['00/01/2026', { valide: false, erreur: "La date 00/01/2026 n'existe pas dans le calendrier." }],
    ['31/04/2026', { valide: false, erreur: "La date 31/04/2026 n'existe pas dans le calendrier." }],
    ['1/1/2026', { valide: false, erreur: 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).' }],
    ['2026-01-01', { valide: false, erreur: 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).' }],
    ['١٢/٠١/٢٠٢٦', { valide: false, erreur: 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).' }],
    ['31/12/2101', { valide: false, erreur: "L'année doit être comprise entre 1900 et 2100." }],
    ['01/01/1899', { valide: false, erreur: "L'année doit être comprise entre 1900 et 2100." }],
    ['15/13/2026', { valide: false, erreur: 'Le mois doit être compris entre 01 et 12.' }],
    ['15/00/2150', { valide: false, erreur: 'Le mois doit être compris entre 01 et 12.' }],
    ['  05/06/2026 ', { valide: true, iso: '2026-06-05' }],
    ['31/12/2100', { valide: true, iso: '2100-12-31' }],
    ['01/01/1900', { valide: true, iso: '1900-01-01' }],
  ])('%j', (texte, attendu) => {
    expect(validerDateFr(texte)).toEqual(attendu);
  });
});

describe('saisie', () => {
  it('masque chaque frappe et réinsère les barres', () => {
    const frappes = [...'20112026'].map((_, i, t) => masquerSaisieDate(t.slice(0, i + 1).join('')));
    expect(frappes).toEqual(['2', '20', '20/1', '20/11', '20/11/2', '20/11/20', '20/11/202', '20/11/2026']);
    expect(masquerSaisieDate('20/112026')).toBe('20/11/2026');
    expect(masquerSaisieDate('ab2c0/1d1')).toBe('20/11');
    expect(masquerSaisieDate('20/11/20261999')).toBe('20/11/2026');
    expect(masquerSaisieDate(' 2026-11-20T10:00:00Z')).toBe('20/11/2026');
  });

  it.each([
    ['', false, { valide: true }],
    ['  ', true, { valide: false, erreur: 'La date est obligatoire (format JJ/MM/AAAA).' }],
    ['0', false, { valide: true }],
    ['00', false, { valide: false, erreur: 'Le jour doit être compris entre 01 et 31.' }],
    ['32/0', false, { valide: false, erreur: 'Le jour doit être compris entre 01 et 31.' }],
    ['12/13', false, { valide: false, erreur: 'Le mois doit être compris entre 01 et 12.' }],
    ['12/00/2', false, { valide: false, erreur: 'Le mois doit être compris entre 01 et 12.' }],
    ['31/04/202', false, { valide: true }],
    ['31/04/2026', false, { valide: false, erreur: "La date 31/04/2026 n'existe pas dans le calendrier." }],
    ['31/03/2026', true, { valide: true }],
  ])('validerDatePartielle(%j, %s)', (texte, obligatoire, attendu) => {
    expect(validerDatePartielle(texte, obligatoire)).toEqual(attendu);
  });

  it.each([
    [0, [0, 2]],
    [2, [0, 2]],
    [3, [3, 5]],
    [5, [3, 5]],
    [6, [6, 10]],
    [10, [6, 10]],
  ])('segmentDate(%d)', (position, segment) => {
    expect(segmentDate(position)).toEqual(segment);
  });

  it('convertit l’ISO et laisse tout autre texte', () => {
    expect(isoVersDateFr('2026-11-20T10:00:00Z')).toBe('20/11/2026');
    expect(isoVersDateFr(' 2026-11-20 ')).toBe('20/11/2026');
    expect(isoVersDateFr('20/11/2026')).toBe('20/11/2026');
    expect(isoVersDateFr('26-11-20')).toBe('26-11-20');
  });
});

describe('aujourd’hui et calendrier', () => {
  it('prend le jour local, pas le jour UTC', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-03-04T23:30:00Z')); // 00:30 on the 5th in Brazzaville
    expect(dateDuJour()).toBe('05/03/2026');
    expect(dateVersCalendrier('pas une date')).toEqual({ annee: 2026, mois: 2, jour: 5 });
    expect(dateVersCalendrier('31/04/2026')).toEqual({ annee: 2026, mois: 2, jour: 5 });
    expect(dateVersCalendrier('07/09/1905')).toEqual({ annee: 1905, mois: 8, jour: 7 });
  });

  it('commence les semaines le lundi', () => {
    expect(decalagePremierJour(2026, 2)).toBe(6); // 1 March 2026 is a Sunday
    expect(decalagePremierJour(2026, 5)).toBe(0); // 1 June 2026 is a Monday
    expect(decalagePremierJour(1900, 0)).toBe(0);
    expect([joursDansMois(2024, 2), joursDansMois(2026, 2), joursDansMois(2100, 2), joursDansMois(2026, 4)]).toEqual([
      29, 28, 28, 30,
    ]);
    // Years 0 to 99 are years of their own, not 1900 to 1999: 0 and 4 are leap years, 1 and 1900 not.
    expect([joursDansMois(0, 2), joursDansMois(1, 2), joursDansMois(4, 2), joursDansMois(99, 12)]).toEqual([29, 28, 29, 31]);
  });
});
