import { describe, expect, it } from 'vitest';
import { structureEssai } from '../../testing/documentsEssai';
import type { EntreeJournal } from '../../store/types';
import { champTexte, heureJournal, nomBaseFichierJournal, optionsRapportJournal, texteVerification } from './rapport';

const entree = (i: number): EntreeJournal => ({
  id: `id-${i}`,
  horodatage: `2026-03-14T09:05:0${i}.123Z`,
  utilisateur: 'chef',
  action: 'MODIFICATION',
  cible: `membres_farnolt:${i}`,
  details: 'version=2',
  hash_precedent: '0'.repeat(64),
  hash_courant: `${i}abcdef0123456789`.padEnd(64, 'f'),
});

describe('journal texts', () => {
  it.each([
    [{ intact: true, total: 0 }, 'Chaîne SHA-256 intacte (0 entrées).'],
    [{ intact: true, total: 85 }, 'Chaîne SHA-256 intacte (85 entrées).'],
    [{ intact: false, total: 85, anomalieIndex: 3 }, "Anomalie détectée à l'index 3."],
  ])('verification %j', (r, attendu) => {
    expect(texteVerification(r)).toBe(attendu);
  });

  it('time as stored, UTC, to the second', () => {
    expect(heureJournal('2026-03-14T09:05:07.123Z')).toBe('2026-03-14 09:05:07');
  });

  it('a hand-edited field of any type still shows as text', () => {
    const cycle: Record<string, unknown> = {};
    cycle.moi = cycle;
    expect([champTexte(42), champTexte(null), champTexte(undefined), champTexte({ a: 1 }), champTexte(cycle), champTexte(10n)]).toEqual([
      '42',
      '',
      '',
      '{"a":1}',
      '[object Object]',
      '10',
    ]);
  });
});

describe('the report', () => {
  const entrees = [entree(2), entree(1)];

  it('before any verification the subtitle counts the entries shown; after, it is the verification text', () => {
    expect(optionsRapportJournal(entrees, '', structureEssai(), 'landscape', '14/03/2026').sousTitre).toBe(
      '2 opération(s) horodatées et scellées',
    );
    expect(optionsRapportJournal(entrees, "Anomalie détectée à l'index 3.", structureEssai(), 'portrait', '').sousTitre).toBe(
      "Anomalie détectée à l'index 3.",
    );
  });

  it('rows in the screen’s order with the first 16 digits of each hash, five left-aligned columns, signed', () => {
    const d = optionsRapportJournal(entrees, '', structureEssai(), 'landscape', '14/03/2026');
    expect(d).toMatchObject({
      titre: "Journal d'audit chaîné SHA-256",
      reference: 'AUD-VLN',
      dateDocument: '14/03/2026',
      entetes: ['Horodatage UTC', 'Utilisateur', 'Action', 'Cible', 'Empreinte SHA-256'],
      alignements: ['left', 'left', 'left', 'left', 'left'],
      signable: true,
      orientation: 'landscape',
    });
    expect(d.lignes).toEqual([
      ['2026-03-14 09:05:02', 'chef', 'MODIFICATION', 'membres_farnolt:2', '2abcdef012345678'],
      ['2026-03-14 09:05:01', 'chef', 'MODIFICATION', 'membres_farnolt:1', '1abcdef012345678'],
    ]);
    expect(nomBaseFichierJournal()).toBe('Journal-Audit-SHA256-vln');
  });
});
