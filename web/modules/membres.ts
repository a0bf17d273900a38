// Members, their firms and yearly dues.
import { dateDuJour } from '../forms/dates';
import { compterStatut, sommeHorsAnnulees } from './calculs';
import { ENTREE_MEMBRES } from './catalogue';
import type { DefinitionModule, Indicateur } from './types';

const INDICATEURS: Indicateur[] = [
  {
    libelle: 'Total cotisation annuelle',
    estMontant: true,
    formule: (fiches) => sommeHorsAnnulees(fiches, 'cotisation_annuelle'),
  },
  { libelle: 'Membres (Membre actif à jour)', formule: (fiches) => compterStatut(fiches, 'Membre actif à jour') },
  { libelle: 'Total membres', formule: (fiches) => fiches.length },
];

export const MODULE_MEMBRES: DefinitionModule = {
  id: ENTREE_MEMBRES.id,
  nom: 'Membres, Entreprises & Adhésions',
  nomCourt: 'Membres',
  icone: 'equipe',
  table: ENTREE_MEMBRES.table,
  objetCentral: 'Entrepreneur membre',
  champs: [
    { cle: 'num_membre', libelle: 'N° carte membre', type: 'texte', obligatoire: true, court: true },
    {
      cle: 'date_adhesion',
      libelle: "Date d'adhésion",
      type: 'date',
      obligatoire: true,
      court: true,
      auto: dateDuJour,
    },
    { cle: 'nom_entrepreneur', libelle: 'Nom du dirigeant', type: 'texte', obligatoire: true },
    { cle: 'entreprise_activite', libelle: 'Entreprise représentée', type: 'texte', obligatoire: true },
    {
      cle: 'secteur_membre',
      libelle: "Secteur d'activité",
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Commerce & Distribution',
        'BTP, Menuiserie & Travaux',
        'Agrobusiness & Transformation',
        'Transport & Logistique',
        'Numérique, Imprimerie & Conseil',
        'Restauration & Services',
      ],
    },
    { cle: 'quartier_ville', libelle: 'Ville / Quartier', type: 'texte', obligatoire: true, court: true },
    { cle: 'telephone_membre', libelle: 'Téléphone WhatsApp', type: 'texte', obligatoire: true, court: true },
    {
      cle: 'cotisation_annuelle',
      libelle: 'Cotisation annuelle',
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
        'Membre actif à jour',
        'Membre fondateur / Bureau',
        'Nouvel adhérent parrainé',
        'Cotisation à renouveler',
      ],
    },
    { cle: 'observations', libelle: 'Spécialité & besoins clés', type: 'textarea' },
  ],
  colonnes: ENTREE_MEMBRES.colonnes,
  triDefaut: { colonne: 'nom_entrepreneur', sens: 'asc' },
  indicateurs: INDICATEURS,
  documents: [{ nom: "Fiche officielle d'adhésion et annuaire du réseau d'entrepreneurs A4" }],
};
