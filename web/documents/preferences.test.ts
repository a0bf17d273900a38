import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  alignementEffectif,
  alignementParDefaut,
  alignementsVides,
  alignerCellule,
  alignerColonne,
  changerDensite,
  CLE_ALIGNEMENTS,
  CLE_ORIENTATIONS,
  cleCellule,
  compterAjustements,
  enregistrerAlignementsModule,
  geometrieA4,
  libelleOrientation,
  lireAlignementsModule,
  lireOrientations,
  lireTousAlignements,
  memoriserOrientation,
  nettoyerAlignements,
  orientationDuType,
  orientationRecommandee,
  reinitialiserAlignements,
  reinitialiserOrientations,
} from './preferences';

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

const RECOMMANDEES = { fiche: 'portrait', liste: 'landscape', vierge: 'landscape', contrat: 'portrait', derniere: 'portrait' };

describe('orientations', () => {
  it('recommandations et libellés', () => {
    expect(['fiche', 'liste', 'vierge', 'contrat', 'autre'].map(orientationRecommandee)).toEqual([
      'portrait',
      'landscape',
      'landscape',
      'portrait',
      'portrait',
    ]);
    expect(libelleOrientation('landscape')).toBe('Paysage (A4 horizontal)');
    expect(libelleOrientation('paysage')).toBe('Portrait (A4 vertical)');
  });

  it.each([
    ['rien', null, RECOMMANDEES],
    ['JSON invalide', '{', RECOMMANDEES],
    ['null', 'null', RECOMMANDEES],
    ['tableau', '["landscape"]', RECOMMANDEES],
    [
      'valeurs mêlées, clés étrangères jetées',
      JSON.stringify({ fiche: 'landscape', liste: 'paysage', autre: 'landscape', derniere: 'landscape' }),
      { ...RECOMMANDEES, fiche: 'landscape', derniere: 'landscape' },
    ],
    ['noms hérités ignorés', '{"__proto__":{"fiche":"landscape"}}', RECOMMANDEES],
  ])('lecture : %s', (_nom, stocke, attendu) => {
    if (stocke !== null) localStorage.setItem(CLE_ORIENTATIONS, stocke);
    expect(lireOrientations()).toEqual(attendu);
  });

  it('mémoriser sur un appareil neuf, puis réinitialiser', () => {
    expect(memoriserOrientation('vierge', 'portrait')).toEqual({ ...RECOMMANDEES, vierge: 'portrait' });
    expect(JSON.parse(localStorage.getItem(CLE_ORIENTATIONS)!)).toEqual({ ...RECOMMANDEES, vierge: 'portrait' });
    memoriserOrientation('fiche', 'landscape');
    expect(orientationDuType('fiche')).toBe('landscape');
    expect(lireOrientations().derniere).toBe('landscape');
    expect(reinitialiserOrientations()).toEqual(RECOMMANDEES);
    expect(localStorage.getItem(CLE_ORIENTATIONS)).toBeNull();
  });

  it('stockage plein ou refusé : lectures par défaut, écriture sautée, valeur rendue', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('plein', 'QuotaExceededError');
    });
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('refusé', 'SecurityError');
    });
    expect(memoriserOrientation('liste', 'portrait')).toEqual({ ...RECOMMANDEES, liste: 'portrait' });
    expect(lireOrientations()).toEqual(RECOMMANDEES);
    expect(enregistrerAlignementsModule('module1', { densiteGlobale: 'compact' }).densiteGlobale).toBe('compact');
    expect(lireAlignementsModule('module1')).toEqual(alignementsVides());
  });
});

describe('géométrie A4', () => {
  it('paysage et portrait ; tout autre texte donne le portrait', () => {
    expect(geometrieA4('landscape')).toMatchObject({ largeurPt: 841.89, hauteurPt: 595.28, largeurUtilePt: 786, margeCssMm: 10, maxColonnes: 9, maxChampsVierge: 8, taillePolicePt: 8.5, maxLargeurApercuPx: 1080 });
    for (const o of ['portrait', 'Landscape', '', undefined]) {
      expect(geometrieA4(o)).toEqual({
        orientation: 'portrait', largeurPt: 595.28, hauteurPt: 841.89, largeurUtilePt: 539, margePt: 28, margeCssMm: 12,
        maxColonnes: 6, maxChampsVierge: 5, taillePolicePt: 9, maxLargeurApercuPx: 794,
      });
    }
  });
});

describe('alignement par défaut', () => {
  it.each([
    ['montant_verse', 'texte', 'right'],
    ['numero_membre', 'texte', 'center'],
    ['date_naissance', 'texte', 'center'],
    ['nom', 'texte', 'left'],
    ['total_general', 'calcule', 'right'],
    ['partenaire', 'calcule', 'right'],
    ['partenaire', 'texte', 'left'],
    ['cotisation', 'MONTANT', 'right'],
    ['age', 'entier', 'right'],
    ['taux', 'decimal', 'right'],
    ['libre', 'calcule', 'left'],
    ['commentaire', 'date', 'center'],
    ['commentaire', 'statut', 'center'],
    ['Etat_dossier', 'select', 'center'],
    ['  REF_interne', 'texte', 'center'],
    ['matricule', 'texte', 'center'],
    ['id', 'texte', 'center'],
    ['id membre', 'texte', 'center'],
    // "_" is a word character: no boundary after "id".
    ['id_membre', 'texte', 'left'],
    ['idee', 'texte', 'left'],
    ['Frais_Scolarite', 'texte', 'right'],
  ])('%j de type %j → %s', (cle, type, attendu) => {
    expect(alignementParDefaut(cle, type)).toBe(attendu);
  });
});

describe('préférences d’alignement', () => {
  it.each([
    ['pas un objet', 'x', alignementsVides()],
    ['densité inconnue', { densiteGlobale: 'large' }, alignementsVides()],
    [
      'entrées nettoyées champ par champ',
      {
        densiteGlobale: 'confort',
        colonnes: { a: { h: 'gauche', pad: 'large' }, b: { h: 'right', v: 'haut', autre: 1 }, c: 'x' },
        cellules: { 'r1::a': { v: 'top', pad: 'compact' }, 'r1::b': {} },
      },
      { densiteGlobale: 'confort', colonnes: { b: { h: 'right' } }, cellules: { 'r1::a': { v: 'top', pad: 'compact' } } },
    ],
  ])('nettoyage : %s', (_nom, valeur, attendu) => {
    expect(nettoyerAlignements(valeur)).toEqual(attendu);
  });

  it('les cartes stockées perdent __proto__ et ne lisent aucun nom hérité', () => {
    localStorage.setItem(
      CLE_ALIGNEMENTS,
      '{"__proto__":{"densiteGlobale":"compact"},"module1":{"colonnes":{"__proto__":{"h":"right"},"nom":{"h":"center"}}}}',
    );
    const tous = lireTousAlignements();
    expect(Object.keys(tous)).toEqual(['module1']);
    expect(Object.getPrototypeOf(tous)).toBe(Object.prototype);
    expect(Object.getPrototypeOf(tous.module1!.colonnes)).toBe(Object.prototype);
    expect(tous.module1!.colonnes).toEqual({ nom: { h: 'center' } });
    expect(lireAlignementsModule('constructor')).toEqual(alignementsVides());
    expect(lireAlignementsModule('__proto__')).toEqual(alignementsVides());
    // A field named like an inherited property has no override.
    expect(alignementEffectif(tous.module1!, 'r', 'toString', 'texte')).toEqual({ h: 'left', v: 'middle', pad: 'normal' });
    expect(alignementEffectif(tous.module1!, 'r', 'nom', 'texte').h).toBe('center');
  });

  it('enregistrer nettoie, range sous le module et laisse les autres', () => {
    enregistrerAlignementsModule('module2', { densiteGlobale: 'compact' });
    const rendu = enregistrerAlignementsModule('module1', { colonnes: { nom: { h: 'right', x: 1 } }, cellules: 'non' });
    expect(rendu).toEqual({ densiteGlobale: 'normal', colonnes: { nom: { h: 'right' } }, cellules: {} });
    expect(lireAlignementsModule('module1')).toEqual(rendu);
    expect(lireAlignementsModule('module2').densiteGlobale).toBe('compact');
    expect(reinitialiserAlignements('module1')).toEqual(alignementsVides());
    expect(lireAlignementsModule('module1')).toEqual(alignementsVides());
    expect(lireAlignementsModule('module2').densiteGlobale).toBe('compact');
  });

  it('aligner et changer la densité rendent de nouvelles valeurs sans toucher l’entrée ni le stockage', () => {
    const depart = alignementsVides();
    const a = alignerCellule(depart, 'r1', 'nom', { h: 'right' });
    const b = alignerCellule(a, 'r1', 'nom', { v: 'bottom' });
    const c = alignerColonne(b, 'montant', { pad: 'confort' });
    const d = changerDensite(c, 'compact');
    expect(depart).toEqual(alignementsVides());
    expect(a.cellules).toEqual({ 'r1::nom': { h: 'right' } });
    expect(d).toEqual({
      densiteGlobale: 'compact',
      colonnes: { montant: { pad: 'confort' } },
      cellules: { 'r1::nom': { h: 'right', v: 'bottom' } },
    });
    expect(localStorage.getItem(CLE_ALIGNEMENTS)).toBeNull();
    expect(cleCellule('__header__', 'nom')).toBe('__header__::nom');
  });

  it('ajustements comptés : deux cellules, une colonne et une densité compacte font 4', () => {
    let p = alignerCellule(alignementsVides(), 'a', 'x', { h: 'left' });
    p = alignerCellule(p, 'b', 'x', { v: 'top' });
    p = alignerColonne(p, 'x', { h: 'center' });
    expect(compterAjustements(p)).toBe(3);
    expect(compterAjustements(changerDensite(p, 'compact'))).toBe(4);
  });

  it('effet : cellule, puis colonne, puis défaut du champ, puis densité du module', () => {
    let p = changerDensite(alignementsVides(), 'confort');
    p = alignerColonne(p, 'nom', { h: 'left' });
    p = alignerCellule(p, 'r1', 'nom', { v: 'top' });
    expect(alignementEffectif(p, 'r1', 'nom', 'texte')).toEqual({ h: 'left', v: 'top', pad: 'confort' });
    expect(alignementEffectif(p, 'r2', 'montant', 'montant')).toEqual({ h: 'right', v: 'middle', pad: 'confort' });
    p = alignerCellule(p, '__header__', 'montant', { h: 'center', pad: 'compact' });
    expect(alignementEffectif(p, '__header__', 'montant', 'montant')).toEqual({ h: 'center', v: 'middle', pad: 'compact' });
  });
});
