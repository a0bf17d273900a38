import { describe, expect, it } from 'vitest';
import { structureEssai } from '../testing/documentsEssai';
import { alignementsVides, alignerCellule, alignerColonne, changerDensite, LIGNE_ENTETE } from '../documents/preferences';
import { modulesMetier, MODULE_MEMBRES, MODULE_MENTORAT, MODULE_SOLIDARITE } from '../modules/definitions';
import {
  colonnesDocument,
  construireDocumentModule,
  estDocumentMonetaire,
  nomApercuPdf,
  nomFichierPdfModule,
  titreSelection,
} from './document-module';

const ctx = { structure: structureEssai(), devise: 'FCFA', alignements: alignementsVides(), dateDocument: '12/12/2026' };

describe('estDocumentMonetaire', () => {
  it.each([
    ['Reçu', '', true],
    ['Mouvement de caisse', 'x', true],
    ['', 'caisse_solidarite', true],
    ['Indemnités', '', true],
    ['RÈGLEMENT', '', true],
    ['Entrepreneur membre Entrepreneur membre', 'membres_farnolt', false],
    ['Séance', 'seances', false],
    ['', '', false],
  ])('%j + %j → %s', (a, b, attendu) => expect(estDocumentMonetaire(a, b)).toBe(attendu));

  it('seul le module5 passe avec le catalogue', () => {
    expect(modulesMetier.filter((m) => estDocumentMonetaire(`${m.objetCentral} ${m.objetCentral}`, m.table)).map((m) => m.id)).toEqual(['module5']);
  });
});

describe('colonnesDocument', () => {
  it.each([
    ['module1', ['date_adhesion', 'telephone_membre', 'statut']],
    ['module2', ['categorie_opportunite', 'statut']],
    ['module3', ['frais_logistique', 'statut']],
    ['module4', ['lieu_accueil', 'statut']],
    ['module5', ['mode_reglement', 'reste_a_payer', 'statut']],
  ])('%s en paysage ajoute %j', (id, ajouts) => {
    const m = modulesMetier.find((x) => x.id === id)!;
    const paysage = colonnesDocument(m, 'landscape').map((c) => c.cle);
    expect(paysage.slice(0, 6)).toEqual([...m.colonnes]);
    expect(paysage.slice(6).filter((c) => ajouts.includes(c))).toEqual(ajouts);
    expect(paysage.length).toBeLessThanOrEqual(9);
    expect(colonnesDocument(m, 'portrait').map((c) => c.cle)).toEqual([...m.colonnes]);
  });
});

describe('construireDocumentModule', () => {
  const membre = { id: 'abcdef123456', num_membre: 'M-1', nom_entrepreneur: 'Aline', cotisation_annuelle: 60000, observations: 'x' };

  it('fiche module5 : somme en lettres de montant_verse, sinon montant_attendu, rien à zéro', () => {
    const f = (v: Record<string, unknown>) =>
      construireDocumentModule(MODULE_SOLIDARITE, [v], 'Mouvement', 'portrait', 'fiche', ctx).mentionSommeEnLettres;
    expect(f({ montant_verse: 120000, montant_attendu: 5000 })).toBe('Cent vingt mille francs CFA');
    expect(f({ montant_verse: 0, montant_attendu: 200000 })).toBe('Deux cent mille francs CFA');
    expect(f({ montant_verse: 0, montant_attendu: 0 })).toBeUndefined();
  });

  it('fiche module1 : paires dans l’ordre des champs, pas de somme en lettres, référence et sous-titre', () => {
    const d = construireDocumentModule(MODULE_MEMBRES, [membre], 'Entrepreneur membre', 'portrait', 'fiche', ctx);
    expect(d.mentionSommeEnLettres).toBeUndefined();
    expect(d.pairesFiche).toHaveLength(MODULE_MEMBRES.champs.length);
    expect(d.pairesFiche!.find((p) => p.valeur === '60 000 FCFA')).toMatchObject({ estMontant: true, pleineLargeur: false });
    expect(d.pairesFiche!.at(-1)).toMatchObject({ valeur: 'x', pleineLargeur: true });
    expect(d).toMatchObject({
      reference: 'M-1',
      sousTitre: 'Membres, Entreprises & Adhésions — Document officiel Portrait (A4 vertical)',
      typeDocument: 'fiche',
      entetes: [],
      signable: true,
    });
    const sansNumero = construireDocumentModule(MODULE_MEMBRES, [{ ...membre, num_membre: ' ' }], 't', 'portrait', 'fiche', ctx);
    expect(sansNumero.reference).toBe('abcdef12');
  });

  it('liste module1 paysage : neuf colonnes, TOTAL (n), montants sommés; portrait six', () => {
    const fiches = [membre, { ...membre, id: 'b', num_membre: 'M-2', cotisation_annuelle: 'x' }, { ...membre, id: 'c', cotisation_annuelle: '15 000' }];
    const d = construireDocumentModule(MODULE_MEMBRES, fiches, 'État', 'landscape', 'liste', ctx);
    expect(d.entetes).toHaveLength(9);
    expect(d.lignes).toHaveLength(3);
    const j = MODULE_MEMBRES.colonnes.indexOf('cotisation_annuelle');
    expect(d.ligneTotaux![0]).toBe('TOTAL (3)');
    expect(d.ligneTotaux![j]).toBe('75 000 FCFA');
    expect(d.ligneTotaux![1]).toBe('');
    expect(d.reference).toBeUndefined();
    expect(d.lignes[0]).toContain('—');
    expect(construireDocumentModule(MODULE_MEMBRES, fiches, 'État', 'portrait', 'liste', ctx).entetes).toHaveLength(6);
  });

  it('une sélection d’une fiche porte sa référence, de deux aucune; une « fiche » de deux est une liste', () => {
    expect(construireDocumentModule(MODULE_MEMBRES, [membre], 's', 'portrait', 'liste', ctx).reference).toBe('M-1');
    const deux = construireDocumentModule(MODULE_MEMBRES, [membre, membre], 's', 'portrait', 'fiche', ctx);
    expect(deux.reference).toBeUndefined();
    expect(deux.typeDocument).toBe('liste');
  });

  it('module3 portrait : pas de colonne montant, pas de ligne de totaux; aucune fiche non plus', () => {
    expect(construireDocumentModule(MODULE_MENTORAT, [{ id: 'a' }], 't', 'portrait', 'liste', ctx).ligneTotaux).toBeUndefined();
    expect(construireDocumentModule(MODULE_MEMBRES, [], 't', 'portrait', 'liste', ctx).ligneTotaux).toBeUndefined();
  });

  it('alignements : en-têtes, colonnes, cellules et densité des préférences', () => {
    let prefs = alignerColonne(alignementsVides(), 'nom_entrepreneur', { h: 'right' });
    prefs = alignerCellule(prefs, LIGNE_ENTETE, 'nom_entrepreneur', { h: 'center' });
    prefs = alignerCellule(prefs, 'abcdef123456', 'num_membre', { v: 'bottom' });
    prefs = changerDensite(prefs, 'compact');
    const d = construireDocumentModule(MODULE_MEMBRES, [membre], 't', 'portrait', 'liste', { ...ctx, alignements: prefs });
    expect(d.alignementsEntetes![1].h).toBe('center');
    expect(d.alignements![1]).toBe('center');
    expect(d.alignementsCellules![0][1].h).toBe('right');
    expect(d.alignementsCellules![0][0]).toMatchObject({ v: 'bottom', pad: 'compact' });
    expect(d.densiteTableau).toBe('compact');
  });

  it('fiche vierge : le formulaire papier du module, daté du jour donné', () => {
    const d = construireDocumentModule(MODULE_MEMBRES, [], 'x', 'landscape', 'vierge', ctx);
    expect(d).toMatchObject({ typeDocument: 'vierge', titre: 'Fiche de saisie vierge — Membres, Entreprises & Adhésions', dateDocument: '12/12/2026', orientation: 'landscape' });
  });
});

describe('titres et noms de fichiers', () => {
  it.each([
    [nomApercuPdf('module2', 'liste', 'landscape'), 'module2-landscape.pdf'],
    [nomApercuPdf('module1', 'vierge', 'portrait'), 'fiche-vierge-module1-portrait.pdf'],
    [nomFichierPdfModule('module1', 'fiche', 'portrait', 1765540800000), 'module1-portrait-1765540800000.pdf'],
    [nomFichierPdfModule('module3', 'vierge', 'landscape', 5), 'fiche-vierge-module3-landscape-5.pdf'],
    [titreSelection(MODULE_MEMBRES, 2), 'Membres, Entreprises & Adhésions — Sélection (2)'],
  ])('%s', (obtenu, attendu) => expect(obtenu).toBe(attendu));
});
