import { describe, expect, it } from 'vitest';
import { modulesMetier } from '../modules/definitions';
import {
  estChampCourt,
  largeurEstimeeEm,
  libelleAvecDevise,
  libelleCourtListe,
  majusculeInitiale,
  nettoyerLibelle,
  optimiserLibelleChamp,
  optimiserLibellesChamps,
  type ChampLibelle,
} from './etiquettes';

describe('nettoyage des libellés', () => {
  it.each([
    ['Transmis par', 'Transmis'],
    ['Montant versé :', 'Montant versé'],
    ['Ville / ', 'Ville'],
    ['Notes, remarques & ...', 'Notes, remarques'],
    ['Suivi …', 'Suivi'],
    ['Fiche de', 'Fiche'],
    ["Date d'", 'Date'],
    ['Nom et', 'Nom'],
    ['Frais à', 'Frais'],
    ['Reste à payer', 'Reste à payer'],
    ['Paiement des des', 'Paiement des'],
    ['Nom   du   client', 'Nom du client'],
    ['Pour', 'Pour'],
    ['Mode', 'Mode'],
    ['', ''],
  ])('%j → %j', (entree, sortie) => {
    expect(nettoyerLibelle(entree)).toBe(sortie);
  });

  it('majusculeInitiale', () => {
    expect(majusculeInitiale('  état du dossier ')).toBe('État du dossier');
    expect(majusculeInitiale('')).toBe('');
  });

  it('largeur estimée par classes de caractères', () => {
    expect(largeurEstimeeEm('Statut *')).toBe(3.82);
    expect(largeurEstimeeEm('MW@#%')).toBe(4.5);
    expect(largeurEstimeeEm('ÉÀé')).toBe(1.86);
    expect(largeurEstimeeEm('mil-')).toBe(1.79);
    expect(largeurEstimeeEm('')).toBe(0);
  });
});

describe('libelleAvecDevise', () => {
  it.each<[string, boolean, string | undefined, string]>([
    ['Montant (FCFA)', true, 'FCFA', 'Montant (FCFA)'],
    ['Montant ( FCFA )', true, undefined, 'Montant (FCFA)'],
    ['Montant (F CFA)', true, 'CDF', 'Montant (CDF)'],
    ['Montant (xof)', true, 'FCFA', 'Montant (FCFA)'],
    ['Montant (CDF, arrondi) du', true, 'CDF', 'Montant (CDF)'],
    ['Prix (USD) (EUR)', false, 'FCFA', 'Prix'],
    ['Prix (TTC)', true, 'FCFA', 'Prix (TTC) (FCFA)'],
    ['Montant', true, '  ', 'Montant'],
    ['Montant (hors taxes)', true, '', 'Montant (hors taxes)'],
  ])('%j (montant %s, devise %j) → %j', (label, montant, devise, attendu) => {
    expect(libelleAvecDevise(label, montant, devise)).toBe(attendu);
  });
});

describe('étiquettes d’un champ', () => {
  it('règles de libellé entier, raccourcis et textes d’aide', () => {
    const cas: [ChampLibelle, Partial<ReturnType<typeof optimiserLibelleChamp>>][] = [
      [
        { cle: 'tel_contact', libelle: 'Telephone   WhatsApp du parent', type: 'texte' },
        { label: 'Tél. WhatsApp', placeholder: 'Ex. +242 06 000 00 00', hint: 'Renseigner : tél. whatsapp' },
      ],
      [{ cle: 'mode_paiement', libelle: 'mode de reglement utilisé', type: 'select' }, { label: 'Mode règlement' }],
      [{ cle: 'mode_paiement', libelle: 'Mode de règlement souhaité', type: 'select' }, { label: 'Mode de règlement souhaité' }],
      [
        { cle: 'commentaire', libelle: 'Appréciation globale, remarques du jury et suite', type: 'textarea' },
        {
          label: 'Appréciation globale',
          placeholder: 'Précisions ou notes (facultatif)',
          hint: 'Notes facultatives',
        },
      ],
      [
        { cle: 'resume', libelle: 'Engagements du bureau envers les membres et partenaires', type: 'texte' },
        { label: 'Engagements du bureau envers les membres' },
      ],
      [
        { cle: 'prime', libelle: 'Prime (versée au trimestre)', type: 'montant', obligatoire: true },
        {
          label: 'Prime (versée au trimestre) (FCFA)',
          placeholder: 'Ex. 25 000',
          hint: 'Versée au trimestre',
          tooltip: 'Prime (versée au trimestre) — Versée au trimestre',
        },
      ],
      [
        { cle: 'solde', libelle: 'Solde (FCFA)', type: 'calcule' },
        { label: 'Solde (FCFA)', hint: 'Chiffres uniquement (espaces auto)', tooltip: 'Solde (FCFA) — Chiffres uniquement (espaces auto)' },
      ],
      [{ cle: 'total_jours', libelle: 'Jours', type: 'calcule' }, { label: 'Jours', hint: 'Calcul automatique en temps réel' }],
      [{ cle: 'effectif', libelle: 'Effectif', type: 'entier' }, { placeholder: 'Ex. 1' }],
      [{ cle: 'taux', libelle: 'Taux', type: 'decimal' }, { placeholder: 'Ex. 10,5' }],
      [{ cle: 'etat', libelle: 'État (auto)', type: 'statut' }, { label: 'État (auto)', hint: 'Choisir une option' }],
      [{ cle: 'ville', libelle: '', type: 'texte' }, { label: 'Ville', labelComplet: 'ville', placeholder: 'Saisir ville' }],
    ];
    for (const [champ, attendu] of cas) expect(optimiserLibelleChamp(champ), champ.libelle).toMatchObject(attendu);
  });

  it('demi et tiers de rangée selon le type, les choix et la largeur', () => {
    const e = (c: ChampLibelle) => {
      const r = optimiserLibelleChamp(c);
      return [r.compatibleDemiColonne, r.compatibleTiersColonne];
    };
    expect(e({ cle: 'qte', libelle: 'Qté', type: 'entier' })).toEqual([true, true]);
    expect(e({ cle: 'prix', libelle: 'Prix', type: 'montant', obligatoire: true })).toEqual([true, true]);
    expect(e({ cle: 'prix', libelle: 'Prix unitaire', type: 'montant' })).toEqual([true, false]);
    expect(e({ cle: 'prix', libelle: 'Prix unitaire', type: 'montant', obligatoire: true })).toEqual([false, false]);
    expect(e({ cle: 'choix', libelle: 'Choix', type: 'select', options: ['Oui', 'Non'] })).toEqual([true, false]);
    expect(e({ cle: 'pays', libelle: 'Pays', type: 'select', options: ['CG'] })).toEqual([false, false]);
    expect(e({ cle: 'choix', libelle: 'Choix', type: 'select', options: ['x'.repeat(25)] })).toEqual([false, false]);
    expect(e({ cle: 'code', libelle: 'Code', type: 'texte', reference: true })).toEqual([false, false]);
    expect(e({ cle: 'date_x', libelle: 'Date de la dernière visite', type: 'date' })).toEqual([false, false]);
  });

  it('estChampCourt', () => {
    expect(estChampCourt({ cle: 'adresse_tel', court: true })).toBe(false);
    expect(estChampCourt({ cle: 'commentaire', type: 'texte', auto: () => 'x' })).toBe(false);
    expect(estChampCourt({ cle: 'titre', auto: () => 'x' })).toBe(true);
    expect(estChampCourt({ cle: 'ville_natale' })).toBe(true);
    expect(estChampCourt({ cle: 'contact_whatsapp' })).toBe(true);
    expect(estChampCourt({ cle: 'code', type: 'textarea' })).toBe(false);
    expect(estChampCourt({ cle: 'titre' })).toBe(false);
    expect(estChampCourt({ cle: 'titre', court: true })).toBe(true);
  });

  it('libelleCourtListe retire toute parenthèse', () => {
    expect(libelleCourtListe({ cle: 'm', libelle: 'Montant (FCFA) versé (brut) par' })).toBe('Montant versé');
    expect(libelleCourtListe({ cle: 'note_x' })).toBe('note_x');
    expect(libelleCourtListe({ cle: 'x', libelle: '(FCFA)' })).toBe('(FCFA)');
  });
});

describe('libellés d’un formulaire', () => {
  it('des libellés courts identiques reprennent leur libellé complet', () => {
    const e = optimiserLibellesChamps([
      { cle: 'tel_1', libelle: 'Téléphone WhatsApp du père', type: 'texte', obligatoire: true },
      { cle: 'tel_2', libelle: 'téléphone whatsapp de la mère :', type: 'texte' },
      { cle: 'montant', libelle: 'Montant (FCFA)', type: 'montant' },
    ]);
    expect(e.tel_1.label).toBe('Téléphone WhatsApp du père');
    expect(e.tel_1.largeurEmEstimee).toBe(largeurEstimeeEm('Téléphone WhatsApp du père *'));
    expect(e.tel_2.label).toBe('téléphone whatsapp de la mère');
    expect(e.tel_2.hint).toBe('Renseigner : tél. whatsapp');
    expect(e.montant.label).toBe('Montant (FCFA)');
  });

  it('modules : seuls les libellés attendus changent, la devise suit le réglage', () => {
    const differents: Record<string, string> = {};
    for (const m of modulesMetier) {
      const e = optimiserLibellesChamps(m.champs, 'CDF');
      const labels = m.champs.map((c) => e[c.cle].label.toLowerCase());
      expect(new Set(labels).size, m.id).toBe(labels.length);
      for (const c of m.champs) if (e[c.cle].label !== c.libelle) differents[c.cle] = e[c.cle].label;
    }
    expect(differents).toEqual({
      telephone_membre: 'Tél. WhatsApp',
      cotisation_annuelle: 'Cotisation annuelle (CDF)',
      membre_emetteur: 'Transmis',
      montant_estime: "Chiffre d'affaires estimé (CDF)",
      frais_logistique: 'Frais salle / supports (CDF)',
      budget_rencontre: 'Budget collation / salle (CDF)',
      mode_reglement: 'Mode règlement',
      montant_attendu: 'Montant appelé / accordé (CDF)',
      montant_verse: 'Somme encaissée / versée (CDF)',
      reste_a_payer: 'Reste à régulariser (CDF)',
    });
  });
});
