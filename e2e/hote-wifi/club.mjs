// The club's data the slow-reader scenarios give the LAN host (copies-lentes.mjs, telephones.mjs):
// five module tables of `lignes` records each, about 1,975 bytes a record in all five (20,000
// records a table make a 39.5 MB copy), and accounts whose PIN hash is a fixed text (the host never
// hashes), so a scripted device logs in with `pin-<identifiant>`.
import { echangerJson } from './outils-pair.mjs';

export const TABLES = ['membres_farnolt', 'opportunites_affaires_reseau', 'seances_conseil_mentorat', 'rencontres_club_entrepreneurs', 'caisse_solidarite_entrepreneurs'];

/** Record `i` of `table` as the owner first has it. */
export const ligneClub = (table, i) => ({
  id: `${table}-${i}`,
  nom: `Fiche ${i} de ${table}`,
  telephone: `+242 06 ${100000 + i}`,
  montant: (i * 1375) % 250000,
  statut: i % 3 === 0 ? 'Actif' : 'En attente',
  notes: 'Réunion mensuelle du club, présence confirmée, compte rendu envoyé aux membres du bureau.',
  version_enregistrement: 1,
  op_uuid: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
  cree_le: '2026-01-02T08:00:00.000Z',
  modifie_le: '2026-03-07T09:05:01.042Z',
});

/**
 * The owner's snapshot: awa (gestionnaire), bakary (operateur), lea (lecteur), then one operator's
 * account for each name of `operateurs`.
 */
export function snapshotClub(lignes, operateurs = []) {
  const tables = {};
  for (const table of TABLES) tables[table] = Array.from({ length: lignes }, (_, i) => ligneClub(table, i));
  const compte = (id, identifiant, role) => ({ id, identifiant, role, actif: true, sel_hex: '00', pin_hash_hex: `pin-${identifiant}` });
  return {
    identifiant_paquet: 'com.zorvel.essai',
    structure: { nomOrganisme: 'Club Ndiaye' },
    comptes: [
      compte('c1', 'awa', 'gestionnaire'), compte('c2', 'bakary', 'operateur'), compte('c3', 'lea', 'lecteur'),
      ...operateurs.map((identifiant, i) => compte(`o${i + 1}`, identifiant, 'operateur')),
    ],
    invitations: [],
    tables,
    tombstones: [],
  };
}

/** Logs `identifiant` in from `source`; its session's token. */
export const connecter = async (hote, source, identifiant) => (await echangerJson({
  hote, source, methode: 'POST', chemin: '/api/wifi/login',
  corps: JSON.stringify({ identifiant, pin_hash_hex: `pin-${identifiant}` }),
})).corps.token;
