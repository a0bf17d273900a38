// Business opportunities passed between members.
import { dateDuJour } from '../forms/dates';
import { compterStatut, sommeHorsAnnulees } from './calculs';
import { ENTREE_OPPORTUNITES } from './catalogue';
import type { DefinitionModule, Indicateur } from './types';

const INDICATEURS: Indicateur[] = [
  {
    libelle: "Total chiffre d'affaires estimé",
    estMontant: true,
    formule: (fiches) => sommeHorsAnnulees(fiches, 'montant_estime'),
  },
  { libelle: 'Opportunités (Affaire conclue)', formule: (fiches) => compterStatut(fiches, 'Affaire conclue') },
  { libelle: 'Total opportunités', formule: (fiches) => fiches.length },
];

export const MODULE_OPPORTUNITES: DefinitionModule = {
  id: ENTREE_OPPORTUNITES.id,
  nom: 'Opportunités & Recommandations',
  nomCourt: 'Opportunités',
  icone: 'partage',
  table: ENTREE_OPPORTUNITES.table,
  objetCentral: "Opportunité d'affaires",
  champs: [
    { cle: 'ref_opportunite', libelle: 'Réf. recommandation', type: 'texte', obligatoire: true, court: true },
    {
      cle: 'date_partage',
      libelle: 'Date de transmission',
      type: 'date',
      obligatoire: true,
      court: true,
      auto: dateDuJour,
    },
    { cle: 'intitule_affaire', libelle: 'Marché ou opportunité', type: 'texte', obligatoire: true },
    { cle: 'membre_emetteur', libelle: 'Transmis par', type: 'texte', obligatoire: true, court: true },
    {
      cle: 'membre_beneficiaire',
      libelle: 'Membre bénéficiaire',
      type: 'texte',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'categorie_opportunite',
      libelle: "Nature de l'opportunité",
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Recommandation client directe',
        "Appel d'offres en co-traitance",
        'Achat groupé fournisseurs',
        'Sous-traitance entre membres',
        'Partenariat distribution',
      ],
    },
    {
      cle: 'montant_estime',
      libelle: "Chiffre d'affaires estimé",
      type: 'montant',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'statut',
      libelle: 'Statut',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: [
        'Affaire conclue',
        'Devis transmis au client',
        'Mise en relation en cours',
        'Groupement constitué',
      ],
    },
    { cle: 'observations', libelle: "Suivi & retour d'expérience", type: 'textarea' },
  ],
  colonnes: ENTREE_OPPORTUNITES.colonnes,
  triDefaut: { colonne: 'date_partage', sens: 'desc' },
  indicateurs: INDICATEURS,
  documents: [{ nom: 'Bon de recommandation et bilan des affaires générées dans le réseau A4' }],
};
