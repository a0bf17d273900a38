import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MODULE_MEMBRES, MODULE_OPPORTUNITES, MODULE_RENCONTRES, MODULE_SOLIDARITE, modulesMetier } from '../modules/definitions';
import {
  afficherNombreSaisi,
  analyserNombreSaisi,
  cleBrouillon,
  ficheAEnregistrer,
  genreSaisie,
  lireTexteBrouillon,
  valeursCalculees,
  valeursModification,
  valeursNouvelleFiche,
  valeursParDefaut,
  validerFormulaire,
  versionDeBase,
} from './formulaire';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 2, 14, 10, 0, 0));
});
afterEach(() => vi.useRealTimers());

describe('valeurs par défaut', () => {
  it('générateur, date du jour, première option, sinon texte vide', () => {
    const v = valeursParDefaut(MODULE_MEMBRES);
    expect(v.date_adhesion).toBe('14/03/2026');
    expect(v.statut).toBe('Membre actif à jour');
    expect(v.secteur_membre).toBe('Commerce & Distribution');
    expect(v.num_membre).toBe('');
    expect(valeursParDefaut(MODULE_OPPORTUNITES).statut).toBe('Affaire conclue');
    expect(String(valeursParDefaut(MODULE_RENCONTRES).code_rencontre)).toMatch(/^VLN-2026-\d{4}$/);
  });

  it('chaque module donne une valeur à chacun de ses champs, dans l’ordre des champs', () => {
    for (const m of modulesMetier) expect(Object.keys(valeursParDefaut(m)), m.id).toEqual(m.champs.map((c) => c.cle));
  });
});

describe('brouillon', () => {
  it('clés de travail et d’entraînement distinctes', () => {
    expect(cleBrouillon('module3', false)).toBe('zorvel-draft-module3-op');
    expect(cleBrouillon('module3', true)).toBe('zorvel-draft-module3-form');
  });

  it.each([
    ['absent', null, {}],
    ['illisible', '{pas du json', {}],
    ['une liste', '[1,2]', {}],
    ['un texte', '"x"', {}],
    ['un objet', '{"num_membre":"M-9","extra":"garde"}', { num_membre: 'M-9', extra: 'garde' }],
    ['avec __proto__', '{"__proto__":{"num_membre":"piège"},"nom_entrepreneur":"A"}', { nom_entrepreneur: 'A' }],
    ['avec métadonnées', '{"id":"x","op_uuid":"o","version_enregistrement":4,"num_membre":"M-9"}', { num_membre: 'M-9' }],
  ])('%s', (_nom, texte, attendu) => {
    expect(lireTexteBrouillon(texte)).toEqual(attendu);
  });

  it('un brouillon forgé ne change pas le prototype des valeurs', () => {
    const lu = lireTexteBrouillon('{"__proto__":{"num_membre":"piège"}}');
    expect(Object.getPrototypeOf(lu)).toBe(Object.prototype);
    expect(valeursNouvelleFiche(MODULE_MEMBRES, lu).num_membre).toBe('');
  });

  it('les valeurs saisies restent, les manquantes ou vides prennent leur défaut', () => {
    const v = valeursNouvelleFiche(MODULE_MEMBRES, { num_membre: 'M-9', date_adhesion: '', statut: 'Nouvel adhérent parrainé', inconnue: 1 });
    expect(v).toMatchObject({ num_membre: 'M-9', date_adhesion: '14/03/2026', statut: 'Nouvel adhérent parrainé', inconnue: 1 });
    expect(v.secteur_membre).toBe('Commerce & Distribution');
  });
});

describe('modification', () => {
  it('valeurs des champs (absentes → ""), id, version de base', () => {
    const fiche = { id: 'a1', num_membre: 'M-1', op_uuid: 'o', version_enregistrement: 3, est_exemple: true };
    const v = valeursModification(MODULE_MEMBRES, fiche);
    expect(v).toMatchObject({ id: 'a1', num_membre: 'M-1', quartier_ville: '' });
    expect(v).not.toHaveProperty('op_uuid');
    expect(v).not.toHaveProperty('version_enregistrement');
    expect(versionDeBase(fiche)).toBe(3);
  });

  it.each([
    [undefined, 1],
    ['7', 7],
    ['x', 1],
    [0, 1],
    [2.9, 2],
  ])('version %s → %s', (version, attendu) => {
    expect(versionDeBase({ version_enregistrement: version })).toBe(attendu);
  });

  it('la fiche enregistrée n’est plus un exemple et porte l’id modifié, jamais celui d’une nouvelle', () => {
    expect(ficheAEnregistrer(MODULE_MEMBRES, { id: 'a1', n: 1, est_exemple: true }, 'a1')).toEqual({ id: 'a1', n: 1, est_exemple: false });
    expect(ficheAEnregistrer(MODULE_MEMBRES, { id: 'glissé', n: 1 }, null)).toEqual({ n: 1, est_exemple: false });
  });

  it('écrit les montants saisis comme des nombres', () => {
    const ecrite = (cotisation: unknown) => ficheAEnregistrer(MODULE_MEMBRES, { cotisation_annuelle: cotisation }, null).cotisation_annuelle;
    expect([ecrite('60 000'), ecrite('1 000,50'), ecrite(45000), ecrite('  '), ecrite('')]).toEqual([60000, 1000.5, 45000, '', '']);
    expect([ecrite('1\u2009500'), ecrite('1\u2007500'), ecrite('1\t500'), ecrite('1\u00a0500')]).toEqual([1500, 1500, 1500, 1500]);
  });

  it('un montant ou un nombre stocké en texte commence comme le nombre que la liste montre ; un texte illisible reste à corriger', () => {
    const v = valeursModification(MODULE_RENCONTRES, {
      id: 'r1',
      budget_rencontre: '2e3',
      presents_inscrits: '1\u2009500',
      titre_rencontre: '2e3',
      lieu_accueil: 7,
    });
    expect(v).toMatchObject({ budget_rencontre: 2000, presents_inscrits: 1500, titre_rencontre: '2e3', lieu_accueil: 7 });
    expect(valeursModification(MODULE_RENCONTRES, { id: 'r1', budget_rencontre: 'abc', presents_inscrits: 12 })).toMatchObject({
      budget_rencontre: 'abc',
      presents_inscrits: 12,
    });
    // Read so, the record saves again as it is.
    const erreurs = validerFormulaire(MODULE_RENCONTRES, v);
    expect([erreurs.budget_rencontre, erreurs.presents_inscrits]).toEqual([undefined, undefined]);
  });
});

describe('saisie des nombres', () => {
  it.each([
    ['', ''],
    [null, ''],
    [1250000, '1 250 000'],
    [-1250000.75, '-1 250 000,75'],
    ['60 000', '60 000'],
    ['60000', '60 000'],
    ['1 000,50', '1 000,5'],
    [1000.1, '1 000,1'],
    ['1,9', '1,9'],
    ['abc', 'abc'],
    ['12,5,3', '12,5,3'],
    [0, '0'],
    // Whole numbers written with a mark, and numbers past what a double holds, stay as typed.
    ['1.000', '1.000'],
    [' 1 000,00 ', '1 000,00'],
    ['9007199254740993', '9007199254740993'],
  ])('afficherNombreSaisi(%j) = %j', (valeur, attendu) => {
    expect(afficherNombreSaisi(valeur)).toBe(attendu);
  });

  // Every white-space character is taken out of what was typed; what is left must be one plain number.
  it.each<[unknown, number | null]>([
    ['1\u2009500', 1500],
    ['1\u2007500', 1500],
    ['1\t500', 1500],
    ['1\u00a0500', 1500],
    ['1\u202f500', 1500],
    ['1 500', 1500],
    [' 1 500\r\n', 1500],
    ['1\u3000500', 1500],
    ['12,5', 12.5],
    ['-2 500', -2500],
    [1500, 1500],
    ['1e3', null],
    ['1 e3', null],
    ['0x10', null],
    ['12a', null],
    ['Infinity', null],
    ['1\u200b500', null],
    ['', null],
    ['\t', null],
    [NaN, null],
    [true, null],
  ])('analyserNombreSaisi(%j) = %j', (valeur, attendu) => {
    expect(analyserNombreSaisi(valeur)).toBe(attendu);
  });

  it('clavier : téléphone, numérique, texte', () => {
    expect(genreSaisie({ cle: 'telephone_membre', type: 'texte' })).toBe('tel');
    expect(genreSaisie({ cle: 'contact_whatsapp', type: 'texte' })).toBe('tel');
    expect(genreSaisie({ cle: 'cotisation_annuelle', type: 'montant' })).toBe('numerique');
    expect(genreSaisie({ cle: 'nb_participants', type: 'entier' })).toBe('numerique');
    expect(genreSaisie({ cle: 'nom_entrepreneur', type: 'texte' })).toBe('texte');
  });
});

describe('champs calculés', () => {
  it('le reste à payer suit les montants saisis', () => {
    const v = valeursCalculees(MODULE_SOLIDARITE, { montant_attendu: 150000, montant_verse: 50000 });
    const champ = MODULE_SOLIDARITE.champs.find((c) => c.type === 'calcule')!;
    expect(v[champ.cle]).toBe(100000);
  });
});

describe('validation', () => {
  const valide = () => ({
    ...valeursParDefaut(MODULE_MEMBRES),
    num_membre: 'M-1',
    nom_entrepreneur: 'A',
    entreprise_activite: 'B',
    quartier_ville: 'C',
    telephone_membre: '06',
    cotisation_annuelle: 1000,
  });

  it('une fiche complète passe', () => {
    expect(validerFormulaire(MODULE_MEMBRES, valide())).toEqual({});
  });

  it.each<[string, Record<string, unknown>, Record<string, string>]>([
    ['num_membre vide', { num_membre: '  ' }, { num_membre: 'Le champ « N° carte membre » est obligatoire.' }],
    ['cotisation négative', { cotisation_annuelle: -5 }, { cotisation_annuelle: 'Le champ « Cotisation annuelle » ne peut pas être négatif.' }],
    ['date inexistante', { date_adhesion: '31/02/2026' }, { date_adhesion: "La date 31/02/2026 n'existe pas dans le calendrier." }],
    ['date mal formée', { date_adhesion: '2026-02-01' }, { date_adhesion: 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).' }],
    // Required comes first: an empty required date is reported as missing, not as malformed.
    ['date obligatoire vide', { date_adhesion: '' }, { date_adhesion: "Le champ « Date d'adhésion » est obligatoire." }],
    ['cotisation négative écrite avec des blancs', { cotisation_annuelle: '-5 000' }, { cotisation_annuelle: 'Le champ « Cotisation annuelle » ne peut pas être négatif.' }],
    ...['12,5,3', '1,5,0', '12a', '--3', '1 000,5,2', '60 000 FCFA', '1e3', ','].map((texte): [string, Record<string, unknown>, Record<string, string>] => [
      `« ${texte} » n’est pas un nombre`,
      { cotisation_annuelle: texte },
      { cotisation_annuelle: 'Le champ « Cotisation annuelle » doit contenir un seul nombre, par exemple 45 000.' },
    ]),
    // A decimal mark in an amount is refused, never read: "60.000" is how many write sixty thousand.
    ...['1 000,50', '3,5', '2.5', '60.000', '1 000,00', 1000.5].map((valeur): [string, Record<string, unknown>, Record<string, string>] => [
      `« ${valeur} » : montant entier seulement`,
      { cotisation_annuelle: valeur },
      { cotisation_annuelle: "Le champ « Cotisation annuelle » n'accepte que des montants entiers, sans virgule ni point (par exemple 45 000)." },
    ]),
    ...['1\u00a0000', '1\u2009000', '1\u2007000', '1\t000', '\t1 000\n'].map((texte): [string, Record<string, unknown>, Record<string, string>] => [
      `« ${texte} » groupé d’un blanc se lit`,
      { cotisation_annuelle: texte },
      {},
    ]),
    // Past 2^53 a double stores another whole number than the one typed.
    ...['9007199254740993', '99999999999999999999', 1e21].map((valeur): [string, Record<string, unknown>, Record<string, string>] => [
      `« ${valeur} » : trop grand pour être gardé tel quel`,
      { cotisation_annuelle: valeur },
      { cotisation_annuelle: "Le champ « Cotisation annuelle » n'accepte pas un nombre aussi grand (au plus 9 007 199 254 740 991)." },
    ]),
    ['le plus grand nombre gardé tel quel passe', { cotisation_annuelle: '9 007 199 254 740 991' }, {}],
    ['cotisation vide : obligatoire', { cotisation_annuelle: '' }, { cotisation_annuelle: 'Le champ « Cotisation annuelle » est obligatoire.' }],
    ['plusieurs champs, un message chacun', { num_membre: '', cotisation_annuelle: -1 }, {
      num_membre: 'Le champ « N° carte membre » est obligatoire.',
      cotisation_annuelle: 'Le champ « Cotisation annuelle » ne peut pas être négatif.',
    }],
  ])('%s', (_nom, changement, attendu) => {
    expect(validerFormulaire(MODULE_MEMBRES, { ...valide(), ...changement })).toEqual(attendu);
  });
});

describe('nombres entiers et montants de chaque module', () => {
  // Every amount and count field of the five modules refuses a fraction with its own label.
  const champs = modulesMetier.flatMap((m) =>
    m.champs.filter((c) => c.type === 'montant' || c.type === 'entier').map((c) => [m, c] as const),
  );
  it.each(champs.flatMap(([m, c]) => ['3,5', '1 000,50', '2.5'].map((saisie) => [m.id, c.cle, saisie, m, c] as const)))(
    '%s %s « %s » est refusé',
    (_module, _cle, saisie, m, c) => {
      const erreurs = validerFormulaire(m, { ...valeursParDefaut(m), [c.cle]: saisie });
      expect(erreurs[c.cle]).toBe(
        c.type === 'montant'
          ? `Le champ « ${c.libelle} » n'accepte que des montants entiers, sans virgule ni point (par exemple 45 000).`
          : `Le champ « ${c.libelle} » n'accepte que des nombres entiers, sans virgule ni point (par exemple 12).`,
      );
    },
  );
});
