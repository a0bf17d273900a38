// Rules for what comes back from the LAN host: which pulled entries may reach the database, which
// account fields the host may change, and how its invitation statuses meet the owner's list.
import { lireIdExterne, lireVersion, uuidV4, type BaseChangement, type ChangementTire, type LigneLibre } from '../store';
import { estObjet } from '../valeurs';
import type { EntreeTirage } from './types';

/** The owner keeps at most this many invitations, newest first. */
export const MAX_INVITATIONS = 30;

/** Who a pulled change is journalled under when the host sent no identifier. */
const UTILISATEUR_COLLAB_PAR_DEFAUT = 'collab_wifi';

const texteNonVide = (v: unknown): v is string => typeof v === 'string' && v !== '';

/**
 * The change one pulled entry holds, or null when it may not reach the database. Only the module
 * tables named by `estTableModule` are written: an entry naming any other table (accounts, journal,
 * meta…), or whose record has no usable id, is dropped, never retried (it would fail the same way at
 * every cycle and hold back every later one).
 */
export function lireChangementTire(entree: EntreeTirage, estTableModule: (nom: string) => boolean): ChangementTire | null {
  const table = entree.table;
  if (!texteNonVide(table) || !estTableModule(table)) return null;
  const utilisateur = texteNonVide(entree.utilisateur) ? entree.utilisateur : UTILISATEUR_COLLAB_PAR_DEFAUT;
  if (entree.type === 'upsert' && estObjet(entree.record)) {
    const id = lireIdExterne(entree.record.id);
    if (id === null) return null;
    // The op_uuid the host stored the record under is the write's identity on both sides.
    const op = texteNonVide(entree.record.op_uuid) ? entree.record.op_uuid : texteNonVide(entree.op_uuid) ? entree.op_uuid : uuidV4();
    const base: BaseChangement =
      'base_op' in entree ? { ...baseOpLue(entree.base_op), ...(entree.force === true && { force: true }) } : { regle: 'numero', version: versionDeBaseTiree(entree) };
    return { type: 'upsert', table, op_uuid: op, record: { ...entree.record, id }, utilisateur, base, ...numeroDe(entree) };
  }
  const id = entree.type === 'delete' ? lireIdExterne(entree.id) : null;
  if (id === null) return null;
  const base: BaseChangement = 'base_op' in entree ? baseOpLue(entree.base_op) : { regle: 'numero', version: baseVersionLue(entree.base_version) };
  return { type: 'delete', table, op_uuid: texteNonVide(entree.op_uuid) ? entree.op_uuid : '', id, utilisateur, base, ...numeroDe(entree) };
}

/** The `numero` the host gave an entry, or null (an older host numbers none). */
export const numeroTire = (entree: EntreeTirage): number | null =>
  Number.isSafeInteger(entree.numero) && (entree.numero as number) > 0 ? (entree.numero as number) : null;

const numeroDe = (entree: EntreeTirage): { numero?: number } => {
  const n = numeroTire(entree);
  return n === null ? {} : { numero: n };
};

/**
 * A `base_op` as the host logged it: text, or null for a new id. Anything else was never sent by a
 * page and is read as null, which never writes over a stored row.
 */
const baseOpLue = (v: unknown): BaseChangement => ({ regle: 'identite', op: typeof v === 'string' ? v : null });

/**
 * An entry's `base_version` when it is a usable version. A deletion's has no fallback: its entry
 * holds no record to read one from, so an entry without one (from an older host, or about a row the
 * host did not hold) leaves it unknown.
 */
const baseVersionLue = (v: unknown): number | null => (typeof v === 'number' && Number.isInteger(v) && v >= 0 ? v : null);

/**
 * The owner's version a pulled upsert without `base_op` was made from: its `base_version` when the
 * entry carries one; otherwise one below the version the host gave the record, since the host
 * numbers a write one above the row it checked it against. Null when neither can be read: the
 * change is then applied unchecked, as older peers expect.
 */
function versionDeBaseTiree(entree: EntreeTirage): number | null {
  const base = baseVersionLue(entree.base_version);
  if (base !== null) return base;
  const record = entree.record;
  const v = estObjet(record) ? lireVersion(record.version_enregistrement) : 0;
  return v > 0 ? v - 1 : null;
}

const CHAMPS_TEXTE_HOTE = ['sel_hex', 'pin_hash_hex', 'mot_de_passe_hash_hex', 'reconnect_secret'] as const;

/**
 * The accounts to store after a pull of `comptes_maj`: the host may only have changed a
 * collaborator's own credentials (first access) and the reconnection secret (an accepted join), so
 * only those fields are taken, only for accounts the owner has. Role, activity and every other field
 * stay the owner's: a withdrawal made while the host held older rows is never undone. A withdrawn
 * account still takes the credentials its collaborator chose before the withdrawal (they are theirs,
 * and reactivating must not bring back the initial ones), but not the reconnection secret, which the
 * withdrawal emptied so that no device reconnects on its own.
 */
export function comptesMisAJourParHote(locaux: readonly LigneLibre[], maj: readonly unknown[]): LigneLibre[] {
  const parId = new Map<string, Record<string, unknown>>();
  for (const c of maj) if (estObjet(c) && texteNonVide(c.id) && !parId.has(c.id)) parId.set(c.id, c);

  const modifies: LigneLibre[] = [];
  for (const local of locaux) {
    const hote = typeof local.id === 'string' ? parId.get(local.id) : undefined;
    if (!hote) continue;
    const suite: LigneLibre = { ...local };
    let change = false;
    for (const champ of CHAMPS_TEXTE_HOTE) {
      if (champ === 'reconnect_secret' && local.actif !== true) continue;
      if (typeof hote[champ] === 'string' && hote[champ] !== local[champ]) {
        suite[champ] = hote[champ];
        change = true;
      }
    }
    if (typeof hote.premier_acces === 'boolean' && hote.premier_acces !== local.premier_acces) {
      suite.premier_acces = hote.premier_acces;
      change = true;
    }
    if (change) modifies.push(suite);
  }
  return modifies;
}

/** An invitation's identity on both sides: its code and the account it was made for. */
export function cleInvitation(inv: unknown): string | null {
  if (!estObjet(inv) || typeof inv.code !== 'string') return null;
  return `${inv.code}|${typeof inv.collaborateur_id === 'string' ? inv.collaborateur_id : ''}`;
}

/**
 * The owner's invitation list after the host handed its own back. The host only ever holds a copy of
 * an earlier owner list with statuses it changed, so:
 * - an invitation the host holds takes the host's `statut`, everything else stays the owner's;
 * - one the host does not hold is kept when the host never had it (made since the host's copy,
 *   typically in the same two seconds), and dropped when `clesConnuesHote` says the host had it;
 * - order is the owner's (newest first), at most `MAX_INVITATIONS`.
 */
export function fusionnerInvitations(
  locales: readonly unknown[],
  hote: readonly unknown[],
  clesConnuesHote: ReadonlySet<string>,
): unknown[] {
  const statutsHote = new Map<string, unknown[]>();
  for (const inv of hote) {
    const cle = cleInvitation(inv);
    if (cle === null) continue;
    const file = statutsHote.get(cle) ?? [];
    file.push((inv as Record<string, unknown>).statut);
    statutsHote.set(cle, file);
  }
  const resultat: unknown[] = [];
  for (const inv of locales) {
    const cle = cleInvitation(inv);
    const file = cle === null ? undefined : statutsHote.get(cle);
    if (cle !== null && file && file.length > 0) {
      const statut = file.shift();
      resultat.push(typeof statut === 'string' ? { ...(inv as Record<string, unknown>), statut } : inv);
    } else if (cle === null || !clesConnuesHote.has(cle)) {
      resultat.push(inv);
    }
  }
  return resultat.slice(0, MAX_INVITATIONS);
}
