// Business opportunities passed between members.
import { dateDuJour } from '../forms/dates';
import { compterStatut, sommeHorsAnnulees } from './calculs';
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
  id: 'module2',
  nom: 'Opportunités & Recommandations',
  nomCourt: 'Opportunités',
  icone: 'partage',
  table: 'opportunites_affaires_reseau',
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
  colonnes: ['ref_opportunite', 'date_partage', 'intitule_affaire', 'membre_emetteur', 'membre_beneficiaire', 'montant_estime'],
  triDefaut: { colonne: 'date_partage', sens: 'desc' },
  indicateurs: INDICATEURS,
  documents: [{ nom: 'Bon de recommandation et bilan des affaires générées dans le réseau A4' }],
  exemples: [
    {
      ref_opportunite: 'OPP-2026-041',
      date_partage: '15/11/2026',
      intitule_affaire: 'Fourniture buffet 180 personnes séminaire bancaire Brazzaville',
      membre_emetteur: 'Hervé Ledoux',
      membre_beneficiaire: 'Aline Sorel',
      categorie_opportunite: 'Recommandation client directe',
      montant_estime: 1450000,
      statut: 'Affaire conclue',
      observations:
        'Contrat signé et exécuté avec succès · Remerciement présenté lors de la plénière du mois.',
    },
    {
      ref_opportunite: 'OPP-2026-042',
      date_partage: '22/11/2026',
      intitule_affaire: 'Impression 500 panneaux chantier & tenues sécurité',
      membre_emetteur: 'Aline Sorel',
      membre_beneficiaire: 'Bruno Valcourt',
      categorie_opportunite: 'Sous-traitance entre membres',
      montant_estime: 680000,
      statut: 'Devis transmis au client',
      observations: "Échantillons validés par le maître d'ouvrage · Acompte attendu cette semaine.",
    },
    {
      ref_opportunite: 'OPP-2026-043',
      date_partage: '28/11/2026',
      intitule_affaire: "Commande groupée d'emballages biodégradables (5 membres)",
      membre_emetteur: 'Bureau du Réseau',
      membre_beneficiaire: 'Pôle Agro & Restauration',
      categorie_opportunite: 'Achat groupé fournisseurs',
      montant_estime: 920000,
      statut: 'Groupement constitué',
      observations: 'Économie obtenue de 22 % sur le tarif unitaire grâce au volume groupé du club.',
    },
  ],
};
