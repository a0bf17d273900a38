// Writes the benchmark's owner snapshot: five module tables of 2,000 records each (or of the count
// given) and one collaborator account whose PIN hash is a fixed text (the host never hashes).
//   node bench/lan/donnees.mjs <file> [records per table, default 2000]
import { writeFileSync } from 'node:fs';

const TABLES = ['membres_farnolt', 'evenements_farnolt', 'cotisations_farnolt', 'partenaires_farnolt', 'projets_farnolt'];
const LIGNES = Number(process.argv[3] ?? 2000);

const tables = {};
for (const table of TABLES) {
  tables[table] = Array.from({ length: LIGNES }, (_, i) => ({
    id: `${table}-${String(i).padStart(5, '0')}`,
    nom: `Fiche ${i} de ${table}`,
    telephone: `+242 06 ${String(100000 + i)}`,
    montant: (i * 1375) % 250000,
    statut: i % 3 === 0 ? 'Actif' : 'En attente',
    date: '2026-03-07',
    notes: 'Réunion mensuelle du club, présence confirmée.',
    version_enregistrement: 1 + (i % 7),
    op_uuid: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
    cree_le: '2026-01-02T08:00:00.000Z',
    modifie_le: '2026-03-07T09:05:01.042Z',
    est_formation: false,
  }));
}
const snapshot = {
  app_nom: 'ZORVEL',
  identifiant_paquet: 'com.zorvel.bench',
  structure: { nomOrganisme: 'Club de mesure' },
  comptes: [
    { id: 'c1', identifiant: 'mesure', nom_complet: 'Compte de mesure', role: 'gestionnaire', actif: true, sel_hex: '00', pin_hash_hex: 'pin-mesure' },
  ],
  invitations: [],
  tables,
  tombstones: [],
};
writeFileSync(process.argv[2], JSON.stringify({ name: 'demarrer_serveur_wifi', args: { port: 47820, snapshotJson: JSON.stringify(snapshot) } }));
