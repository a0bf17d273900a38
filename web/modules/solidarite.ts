// Dues and the solidarity fund.
import { dateDuJour } from '../forms/dates';
import { compterStatut, estMouvementEntrant, resteAPayer, sommeHorsAnnulees } from './calculs';
import { ENTREE_SOLIDARITE } from './catalogue';
import type { DefinitionModule, Indicateur, ValeursFiche } from './types';

const verseHorsAnnulees = (fiches: readonly ValeursFiche[], entrant: boolean) =>
  sommeHorsAnnulees(
    fiches.filter((f) => estMouvementEntrant(f.type_mouvement) === entrant),
    'montant_verse',
  );

const INDICATEURS: Indicateur[] = [
  { libelle: 'Total entrées', estMontant: true, formule: (fiches) => verseHorsAnnulees(fiches, true) },
  { libelle: 'Total sorties', estMontant: true, formule: (fiches) => verseHorsAnnulees(fiches, false) },
  {
    libelle: 'Solde net',
    estMontant: true,
    formule: (fiches) => verseHorsAnnulees(fiches, true) - verseHorsAnnulees(fiches, false),
  },
  { libelle: 'Solidarité (Réglé & Quittancé)', formule: (fiches) => compterStatut(fiches, 'Réglé & Quittancé') },
];

export const MODULE_SOLIDARITE: DefinitionModule = {
  id: ENTREE_SOLIDARITE.id,
  nom: 'Cotisations & Caisse de Solidarité',
  nomCourt: 'Solidarité',
  icone: 'banque',
  table: ENTREE_SOLIDARITE.table,
  objetCentral: 'Opération de solidarité',
  champs: [
    { cle: 'num_operation', libelle: 'N° reçu / dossier', type: 'texte', obligatoire: true, court: true },
    {
      cle: 'date_operation',
      libelle: "Date d'opération",
      type: 'date',
      obligatoire: true,
      court: true,
      auto: dateDuJour,
    },
    { cle: 'membre_concerne', libelle: 'Membre concerné', type: 'texte', obligatoire: true },
    {
      cle: 'type_mouvement',
      libelle: 'Nature du mouvement',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Contribution caisse solidarité',
        'Cotisation mensuelle du club',
        "Avance d'urgence coup dur",
        'Remboursement avance solidaire',
        'Soutien événement familial',
      ],
    },
    {
      cle: 'mode_reglement',
      libelle: 'Mode de règlement',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Espèces trésorier en séance',
        'Mobile Money Réseau',
        'Virement compte association',
      ],
    },
    {
      cle: 'montant_attendu',
      libelle: 'Montant appelé / accordé',
      type: 'montant',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'montant_verse',
      libelle: 'Somme encaissée / versée',
      type: 'montant',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'reste_a_payer',
      libelle: 'Reste à régulariser',
      type: 'calcule',
      court: true,
      calcule: resteAPayer,
    },
    {
      cle: 'statut',
      libelle: 'Statut',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: [
        'Réglé & Quittancé',
        'Soutien décaissé',
        'Remboursement en cours',
        'Appel en attente',
      ],
    },
    { cle: 'observations', libelle: 'Justification & visa bureau', type: 'textarea' },
  ],
  colonnes: ENTREE_SOLIDARITE.colonnes,
  triDefaut: { colonne: 'date_operation', sens: 'desc' },
  indicateurs: INDICATEURS,
  documents: [{ nom: 'Reçu officiel et état de la caisse de solidarité du réseau A4' }],
};
