import { describe, expect, it, vi } from 'vitest';
import { MODULE_MEMBRES, MODULE_MENTORAT, MODULE_SOLIDARITE } from '../modules/definitions';
import {
  analyserCsv,
  celluleCsv,
  decouperLigneCsv,
  decouperLignesCsv,
  neutraliserFormule,
  nombreCsv,
  nomFichierCsv,
  retablirFormule,
  texteExportCsv,
} from './csv';

describe('celluleCsv', () => {
  it.each([
    ['simple', 'simple'],
    ['', ''],
    ['a;b', '"a;b"'],
    ['dit "oui"', '"dit ""oui"""'],
    ['ligne\nsuite', '"ligne\nsuite"'],
    ['retour\rchariot', '"retour\rchariot"'],
    ['a,b', 'a,b'],
    ['  espaces  ', '  espaces  '],
  ])('%j → %j', (entree, sortie) => expect(celluleCsv(entree)).toBe(sortie));
});

describe('decouperLigneCsv', () => {
  it.each([
    ['a;b;c', ';', ['a', 'b', 'c']],
    ['a,b;c', ',', ['a', 'b;c']],
    [' a ; b ', ';', ['a', 'b']],
    ['"a;b";c', ';', ['a;b', 'c']],
    ['"dit ""oui""";x', ';', ['dit "oui"', 'x']],
    ['x"y;z"w;v', ';', ['xy;zw', 'v']],
    ['"ligne\nsuite";2', ';', ['ligne\nsuite', '2']],
    [';;', ';', ['', '', '']],
    ['', ';', ['']],
    ['"ouvert;jamais fermé', ';', ['ouvert;jamais fermé']],
    ['""', ';', ['']],
  ])('%j (%s)', (ligne, sep, attendu) => expect(decouperLigneCsv(ligne, sep)).toEqual(attendu));
});

describe('decouperLignesCsv', () => {
  it('coupe aux fins de ligne hors guillemets, CRLF ou LF, lignes blanches retirées', () => {
    expect(decouperLignesCsv('a;b\r\n"x\r\ny";z\n\n  \r\nfin')).toEqual({
      lignes: ['a;b', '"x\r\ny";z', 'fin'],
      guillemetOuvert: false,
    });
  });
  it('signale un guillemet jamais refermé (fichier coupé)', () => {
    expect(decouperLignesCsv('a;b\n"c;d\ne').guillemetOuvert).toBe(true);
  });
  // 5.6 million characters: a linear cut takes a tenth of a second, one that goes back over the text
  // for each line takes hours. The ceiling lies far from both, so a loaded machine meets it.
  it('reste linéaire sur un grand fichier', () => {
    const ligne = '"M-1";"Nom ""cité""";"texte\nsur deux lignes";60000\r\n';
    const texte = 'entete;b;c;d\r\n' + ligne.repeat(100_000);
    const debut = performance.now();
    const { lignes } = decouperLignesCsv(texte);
    expect(lignes.length).toBe(100_001);
    expect(performance.now() - debut).toBeLessThan(30_000);
  });
});

describe('formules neutralisées à l’export, rétablies à l’import', () => {
  it.each([
    ['=SOMME(A1)', "'=SOMME(A1)"],
    ['+242 06 000 00 00', "'+242 06 000 00 00"],
    ['@cmd', "'@cmd"],
    ['-2+3', "'-2+3"],
    ['\t=1', "'\t=1"],
    ["'=déjà", "''=déjà"],
    ['-5', '-5'],
    ['+3,5', '+3,5'],
    ['60000', '60000'],
    ["l'équipe", "l'équipe"],
    ["'", "'"],
    ['texte', 'texte'],
  ])('%j ↔ %j', (texte, exporte) => {
    expect(neutraliserFormule(texte)).toBe(exporte);
    expect(retablirFormule(exporte)).toBe(texte);
  });
});

describe('nombreCsv', () => {
  it.each([
    // Plain figures, with the group blanks of a French spreadsheet (ordinary, U+00A0, U+202F, a tab).
    ['60000', 60000],
    ['60 000', 60000],
    ['12\u00a0500', 12500],
    ['1\u202f250\u202f000', 1250000],
    ['1 234,56', 1234.56],
    ['12\t500', 12500],
    ['12,5', 12.5],
    ['-5', -5],
    ['+1,5e3', 1500],
    ['.5', 0.5],
    [',5', 0.5],
    ['5.', 5],
    ['-0', 0],
    // The exponent form a spreadsheet writes for long or small figures.
    ['1,5E+3', 1500],
    ['1.23457E+11', 123457000000],
    ['1,23457E+11', 123457000000],
    ['2e3', 2000],
    ['-1,5E+3', -1500],
    ['1,5e-3', 0.0015],
    ['1E03', 1000],
    // A formula guard in front of a sign.
    ["'-5", -5],
    ["'-1 500", -1500],
    ["'+1,5E+3", 1500],
    ["''-5", 0],
    ["'5", 0],
    ["'=1+2", 0],
    // Not one finite decimal number: 0.
    ['', 0],
    ['abc', 0],
    ['Infinity', 0],
    ['-Infinity', 0],
    ['NaN', 0],
    ['1e400', 0],
    ['0x10', 0],
    ['0b11', 0],
    ['1_000', 0],
    ['1.2.3', 0],
    ['1.234,5', 0],
    ['1,5,3', 0],
    ['12abc', 0],
    ['12 500 FCFA', 0],
    ['1e', 0],
    ['e3', 0],
    ['1e3.5', 0],
    ['.', 0],
    ['-', 0],
    ['+-5', 0],
    ['\u22125', 0],
  ])('%j → %s', (cellule, n) => expect(nombreCsv(cellule)).toBe(n));

  it('relit les montants négatifs de son propre export : nombres, textes à blancs ou en exposant, gardés par l’apostrophe', () => {
    const stockes = [-1500, -0.5, -1e21, '-1\u202f500', '-1,5E+3', '+2e3', '\t-5', '- 7'];
    const texte = texteExportCsv(MODULE_MEMBRES.champs, stockes.map((cotisation_annuelle) => ({ num_membre: 'M', cotisation_annuelle })));
    const colonne = MODULE_MEMBRES.champs.findIndex((c) => c.cle === 'cotisation_annuelle');
    // The texts that begin with a sign and are no simple figure leave guarded.
    expect(texte.slice(1).split('\r\n').slice(1).map((l) => l.split(';')[colonne])).toEqual([
      '-1500',
      '-0.5',
      '-1000000000000000000000',
      "'-1\u202f500",
      "'-1,5E+3",
      "'+2e3",
      "'\t-5",
      "'- 7",
    ]);
    const relu = analyserCsv(texte, MODULE_MEMBRES.champs);
    expect(relu.ok && relu.fiches.map((f) => f.cotisation_annuelle)).toEqual([-1500, -0.5, -1e21, -1500, -1500, 2000, -5, -7]);
  });
});

describe('export', () => {
  it('BOM, libellés complets, « ; », CRLF sans fin, valeurs stockées telles quelles, pas de métadonnées', () => {
    const texte = texteExportCsv(MODULE_MEMBRES.champs, [
      {
        id: 'id-1',
        op_uuid: 'op',
        num_membre: 'M-1',
        nom_entrepreneur: '=HYPERLINK("x")',
        cotisation_annuelle: 60000,
        telephone_membre: '+242 06',
        observations: 'a;b "c"\nd',
      },
    ]);
    expect(texte.startsWith('\uFEFF')).toBe(true);
    const lignes = texte.slice(1).split('\r\n');
    expect(lignes[0]).toBe(MODULE_MEMBRES.champs.map((c) => c.libelle).join(';'));
    expect(lignes[1]).toBe(`M-1;;"'=HYPERLINK(""x"")";;;;'+242 06;60000;;"a;b ""c""\nd"`);
    expect(texte.endsWith('\r\n')).toBe(false);
    expect(texte).not.toContain('id-1');
  });
  it('écrit un nombre tel que stocké, sans exposant, relu tel quel', () => {
    const cotisations = [1e21, 1000.1999999999999, 1000.5, -0, 1e-7, -1.5e-8, 12345.678e20];
    const texte = texteExportCsv(MODULE_MEMBRES.champs, cotisations.map((cotisation_annuelle) => ({ num_membre: 'M', cotisation_annuelle })));
    const colonne = MODULE_MEMBRES.champs.findIndex((c) => c.cle === 'cotisation_annuelle');
    const ecrits = texte.slice(1).split('\r\n').slice(1).map((l) => l.split(';')[colonne]);
    expect(ecrits).toEqual(['1000000000000000000000', '1000.1999999999999', '1000.5', '0', '0.0000001', '-0.000000015', '1234567800000000000000000']);
    const relu = analyserCsv(texte, MODULE_MEMBRES.champs);
    expect(relu.ok && relu.fiches.map((f) => f.cotisation_annuelle)).toEqual(cotisations.map((n) => n + 0));
  });
  it('nomme le fichier <id>-JJ-MM-AAAA.csv', () => expect(nomFichierCsv('module1', '12/12/2026')).toBe('module1-12-12-2026.csv'));
});

describe('analyserCsv', () => {
  it('relit son propre export : même texte, nouvelles fiches non exemples', () => {
    const fiche = { num_membre: 'M-1', nom_entrepreneur: 'A', observations: 'x;y "z"\r\nfin', cotisation_annuelle: 45000, statut: 'Membre actif à jour' };
    const r = analyserCsv(texteExportCsv(MODULE_MEMBRES.champs, [fiche, fiche]), MODULE_MEMBRES.champs);
    expect(r.ok).toBe(true);
    if (!r.ok) return;
    expect(r.fiches).toHaveLength(2);
    expect(r.fiches[0]).toMatchObject({ ...fiche, est_exemple: false });
    expect(r.fiches[0]).not.toHaveProperty('id');
    expect(r.colonnesIgnorees).toEqual([]);
  });

  it('« , » sans « ; », clé ou libellé sans casse, le dernier « statut » gagne, montant vide 0, date vide aujourd’hui', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 11, 12, 10));
    try {
      const r = analyserCsv('nom_entrepreneur,Cotisation annuelle,Statut,statut,date_adhesion,id,Inconnue\nAline,,Actif,Annulée,,abc,z', MODULE_MEMBRES.champs);
      expect(r).toMatchObject({
        ok: true,
        fiches: [{ nom_entrepreneur: 'Aline', cotisation_annuelle: 0, statut: 'Annulée', date_adhesion: '12/12/2026', est_exemple: false }],
        colonnesIgnorees: ['Inconnue'],
      });
      if (r.ok) expect(r.fiches[0]).not.toHaveProperty('id');
    } finally {
      vi.useRealTimers();
    }
  });

  it('calcule le champ calculé, génère les codes, laisse de côté les champs absents d’une ligne courte', () => {
    const r = analyserCsv('montant_attendu;montant_verse;observations\n200000;50 000', MODULE_SOLIDARITE.champs);
    expect(r.ok && r.fiches[0]).toMatchObject({ montant_attendu: 200000, montant_verse: 50000, reste_a_payer: 150000 });
    expect(r.ok && 'observations' in r.fiches[0]).toBe(false);
    const m = analyserCsv('thematique_conseil\nFiscalité', MODULE_MENTORAT.champs);
    expect(m.ok && String(m.fiches[0].code_seance)).toMatch(/^SEA-\d{4}-\d{4}$/);
  });

  it.each([
    ['', 'vide'],
    ['\uFEFF', 'vide'],
    ['nom_entrepreneur;statut', 'vide'],
    ['nom_entrepreneur;statut\r\n;\r\n ; \r\n', 'vide'],
    ['Colonne A;Colonne B\n1;2', 'colonnes'],
    ['nom_entrepreneur;observations\nA;"pas fermé\nB;c', 'guillemet'],
  ])('refuse %j (%s) sans rien produire', (texte, raison) => {
    expect(analyserCsv(texte, MODULE_MEMBRES.champs)).toEqual({ ok: false, raison });
  });

  it('ignore les lignes entièrement vides au milieu des données', () => {
    const r = analyserCsv('nom_entrepreneur;statut\nA;x\n;;\nB;y', MODULE_MEMBRES.champs);
    expect(r.ok && r.fiches.map((f) => f.nom_entrepreneur)).toEqual(['A', 'B']);
  });
});
