// Writes between the owner, a collaborator and a sync package, in every order: the owner's store and
// cycle and the collaborator's queue are the real ones; the LAN host is a model speaking the protocol
// between devices (identity of the row a change was made from, the device's sequence numbers, the
// two-phase pull). After each sequence, every acknowledged change is still there, or waits for a
// choice, or was shown as a conflict, or was seen by a later acknowledged change made from it:
// nothing disappears without a word, no deleted record comes back unchosen, nothing is journalled
// twice.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { nomsPontBureau } from '../identite';
import { ecrireFiche, type LigneDeBase } from '../records/ecriture';
import {
  appliquerPaquetSync,
  baseLocale,
  lireConflitsStockes,
  lireContenuSauvegarde,
  lireVersion,
  opDeLigne,
  restaurerSauvegarde,
  supprimerFiches,
  type ConflitSync,
} from '../store';
import { coteEnAttente, estLigneAbsente } from '../store/cotes-conflit';
import { uneLigneParId } from '../store/paquet-sync';
import { ajouterConflitsSansDoublon } from '../store/cotes-conflit';
import { lireFileHorsLigne } from './file-hors-ligne';
import { creerPiloteCollaborateur, type PiloteCollaborateur, type PortsCollaborateur } from './pilote-collaborateur';
import { creerPiloteProprietaire } from './pilote-proprietaire';
import type { TablesTravail } from './copie-travail';
import { etatWifiInactif } from './types';

const T = 'membres_farnolt';
const ID = 'm1';
const g = globalThis as unknown as Record<string, unknown>;
type Ligne = Record<string, unknown>;

/**
 * The LAN host as the contract describes it, for one record table: rows and tombstones laid by the
 * owner's snapshots, with the unconfirmed entries replayed on them; a change applied only over the
 * row it names; a resend recognised by its sequence number; a pull that hands over a few entries at
 * a time and forgets them only once confirmed.
 */
class ModeleHote {
  lignes = new Map<string, Ligne>();
  tombstones = new Map<string, Ligne>();
  attente: Ligne[] = [];
  coupe = false;
  perdreConfirmations = false;
  /** The host applies the changes it gets, but its answers never reach the device. */
  perdreReponses = false;
  /** Changes the host applied (not resends): op_uuid → count. */
  appliquees = new Map<string, number>();
  /** Entries handed over by each pull, for the owner's cycle to be checked against. */
  remises: Ligne[] = [];
  private numero = 0;
  private remisJusqua = 0;
  /** The highest sequence number applied, per device (here, per session's token). */
  private seqMax = new Map<string, number>();

  publier(snapshot: { tables: Record<string, Ligne[]>; tombstones: Ligne[] }) {
    this.lignes = new Map((snapshot.tables[T] ?? []).map((l) => [String(l.id), l]));
    this.tombstones = new Map(snapshot.tombstones.filter((t) => t.table === T).map((t) => [String(t.id), t]));
    for (const e of this.attente) this.rejouer(e);
  }
  private rejouer(e: Ligne) {
    if (e.type === 'delete') this.lignes.delete(String(e.id));
    else this.lignes.set(String((e.record as Ligne).id), e.record as Ligne);
  }
  tirer() {
    const mutations = this.attente.slice(0, 3);
    this.remises.push(...mutations);
    this.remisJusqua = Math.max(this.remisJusqua, (mutations.at(-1)?.numero as number | undefined) ?? 0);
    return {
      comptes_maj: null,
      comptes_gen: 0,
      invitations_maj: null,
      invitations_gen: 0,
      mutations,
      jusqua: mutations.at(-1)?.numero ?? 0,
      encore: this.attente.length > mutations.length,
      sessions: [],
      demandes: [],
      revision: 1,
    };
  }
  confirmer(jusqua: number) {
    if (this.perdreConfirmations) throw 'confirmation perdue';
    // What the owner never received cannot have been stored.
    const borne = Math.min(jusqua, this.remisJusqua);
    this.attente = this.attente.filter((e) => (e.numero as number) > borne);
    return { ok: true, reste: this.attente.length };
  }

  muter(c: Ligne, appareil: string): { statut: number; corps: Ligne } {
    if (typeof c.seq === 'number' && c.seq <= (this.seqMax.get(appareil) ?? 0)) return { statut: 200, corps: { ok: true, idempotent: true } };
    const op = String(c.op_uuid);
    const id = String(c.type === 'delete' ? c.id : (c.record as Ligne).id);
    const ligne = this.lignes.get(id);
    const conflit = (current: Ligne | null) => ({
      statut: 409,
      corps: { ok: false, conflict: true, current, ...(current === null && this.tombstones.has(id) && { supprime: this.tombstones.get(id) }) },
    });
    if (c.type === 'delete') {
      if (ligne && typeof c.base_op === 'string' && opDeLigne(ligne) !== c.base_op) return conflit(ligne);
      this.lignes.delete(id);
      this.tombstones.set(id, { table: T, id, deleted_at: new Date().toISOString(), deleted_by: 'kadi' });
      this.journaliser({ type: 'delete', table: T, id, op_uuid: op, utilisateur: 'kadi', base_op: c.base_op });
    } else {
      if (ligne && opDeLigne(ligne) === op) return { statut: 200, corps: { ok: true, idempotent: true } };
      if (c.base_op === null ? ligne || (this.tombstones.has(id) && c.force !== true) : ligne ? opDeLigne(ligne) !== c.base_op : c.force !== true) {
        return conflit(ligne ?? null);
      }
      const avant = Math.max(lireVersion(ligne?.version_enregistrement) || 0, lireVersion(c.base_version) || 0);
      const record = { ...(c.record as Ligne), op_uuid: op, version_enregistrement: avant + 1 };
      this.lignes.set(id, record);
      this.tombstones.delete(id);
      this.journaliser({ type: 'upsert', table: T, op_uuid: op, record, utilisateur: 'kadi', base_op: c.base_op, ...(c.force === true && { force: true }) });
    }
    if (typeof c.seq === 'number') this.seqMax.set(appareil, c.seq);
    this.appliquees.set(op, (this.appliquees.get(op) ?? 0) + 1);
    return { statut: 200, corps: { ok: true } };
  }
  private journaliser(e: Ligne) {
    this.attente.push({ ...e, numero: ++this.numero });
  }

  repondre = async (url: string, init: RequestInit = {}): Promise<Response> => {
    if (this.coupe) throw new TypeError('Failed to fetch');
    const json = (corps: unknown, status = 200) => new Response(JSON.stringify(corps), { status, headers: { 'Content-Type': 'application/json' } });
    if (url.endsWith('/api/wifi/snapshot')) {
      return json({ ok: true, compte: { identifiant: 'kadi', role: 'gestionnaire' }, tables: { [T]: [...this.lignes.values()] }, tombstones: [...this.tombstones.values()] });
    }
    if (url.endsWith('/api/wifi/mutate')) {
      const r = this.muter(JSON.parse(String(init.body)) as Ligne, String(new Headers(init.headers).get('Authorization')));
      if (this.perdreReponses) throw new TypeError('Failed to fetch');
      return json(r.corps, r.statut);
    }
    throw new Error(`route inattendue : ${url}`);
  };
}

/**
 * One step of a sequence. The owner opens (Po) and saves (Ps) a form, deletes (Pd), takes a backup
 * (Bk) and restores it (Rs), runs its cycle (Cycle) or one whose confirmations are lost (Perte),
 * settles its first waiting conflict keeping its side (Rl) or the other (Rd). The collaborator reads
 * (Cl), edits its working copy (Ce; Cq is four edits in a row), deletes (Cd), creates the record
 * again where its copy has none (Cc), loses (Co) and finds again (Cn) the host, sends its queue to a
 * host whose answers are lost (Cr: the host applies the first change, the device hears nothing),
 * settles its first conflict (Kl, Kd). A package brings a conflicting row (Paquet). A deletion
 * counts as the acknowledged value "" (no record).
 */
type Etape =
  | 'Po' | 'Ps' | 'Pd' | 'Bk' | 'Rs' | 'Cycle' | 'Perte' | 'Rl' | 'Rd'
  | 'Cl' | 'Ce' | 'Cq' | 'Cd' | 'Cc' | 'Co' | 'Cn' | 'Cr' | 'Kl' | 'Kd' | 'Paquet';

interface Monde {
  hote: ModeleHote;
  conflitsPatron: ConflitSync[];
  conflitsCollab: ConflitSync[];
  /** Every conflict ever shown, by the values it put side by side. */
  montres: Set<string>;
  /** Each conflict shown: the change that waits and the row it met, by their values. */
  paires: [attente: string, rencontree: string][];
  /** Values a resolution wrote again as a new write (a new identity for the same content). */
  reecrites: Set<string>;
  /** Acknowledged values, and the value each acknowledged write was made from. */
  acquittees: { valeur: string; depuis: string | null }[];
  formulaire: { base: LigneDeBase | undefined; valeur: string } | null;
  n: number;
  /** Steps after which the owner's record came back from a deletion with no one choosing it. */
  resurrections: string[];
  /** Steps after which the owner's record went back to a value an acknowledged change had replaced. */
  retours: string[];
}

const valeurDe = (l: Readonly<Ligne> | undefined) => (l && !estLigneAbsente(l) ? String(l.nom_entrepreneur ?? '') : '');

async function jouer(etapes: readonly Etape[]): Promise<{ m: Monde; collab: PiloteCollaborateur; cycle: () => Promise<void> }> {
  const hote = new ModeleHote();
  const m: Monde = {
    hote,
    conflitsPatron: [],
    conflitsCollab: [],
    montres: new Set(),
    paires: [],
    reecrites: new Set(),
    acquittees: [],
    formulaire: null,
    n: 0,
    resurrections: [],
    retours: [],
  };
  const montrer = (cs: readonly ConflitSync[]) => {
    for (const c of cs) {
      m.montres.add(valeurDe(c.local));
      m.montres.add(valeurDe(c.distant));
      const attente = coteEnAttente(c);
      m.paires.push([valeurDe(attente), valeurDe(attente === c.local ? c.distant : c.local)]);
    }
  };
  g[nomsPontBureau.global] = {
    core: {
      invoke: async (nom: string, args: Record<string, unknown>) => {
        if (nom === 'tirer_mutations_wifi') return JSON.stringify(hote.tirer());
        if (nom === 'confirmer_mutations_wifi') return JSON.stringify(hote.confirmer(args.jusqua as number));
        if (nom === 'maj_snapshot_wifi') {
          hote.publier(JSON.parse(args.snapshotJson as string));
          return '{"ok":true,"revision":2}';
        }
        throw `commande inattendue : ${nom}`;
      },
    },
  };
  vi.stubGlobal('fetch', hote.repondre);
  document.head.innerHTML = '<meta name="zorvel-wifi-host" content="1" />';

  const proprio = creerPiloteProprietaire({
    etatServeur: () => ({ ...etatWifiInactif, actif: true }),
    majEtatServeur: () => undefined,
    sourcesSnapshot: () => ({ structureParDefaut: {}, structureCourante: {}, listeInvitations: [] }),
    comptesCharges: () => undefined,
    invitationsChargees: () => undefined,
    recompterFiches: () => undefined,
    majMessageEquipe: () => undefined,
    identifiantCourant: () => 'patron',
    conflitsRecus: (cs) => {
      montrer(cs);
      m.conflitsPatron = ajouterConflitsSansDoublon(m.conflitsPatron, cs);
    },
  });
  const resolveur = creerPiloteCollaborateur({
    modeSecondaire: () => false,
    identifiantCourant: () => 'patron',
    retirerConflit: (c) => (m.conflitsPatron = m.conflitsPatron.filter((x) => x !== c)),
    remplacerConflit: (a, b) => {
      montrer([b]);
      m.conflitsPatron = m.conflitsPatron.map((x) => (x === a ? b : x));
    },
    recompterFiches: () => undefined,
    setMessageEquipe: () => undefined,
  } as Partial<PortsCollaborateur> as PortsCollaborateur);

  let tables: TablesTravail = {};
  const collab = creerPiloteCollaborateur({
    modeSecondaire: () => true,
    jeton: () => 'jeton-kadi',
    changerJeton: () => undefined,
    session: () => 1,
    identifiantCourant: () => 'kadi',
    terminerSession: () => undefined,
    setWifiJoignable: () => undefined,
    setSynchroWifiEnCours: () => undefined,
    tablesSnapshot: () => tables,
    majTablesSnapshot: (t) => (tables = t),
    setFileHorsLigneCourante: () => undefined,
    appliquerStructure: () => undefined,
    appliquerCompte: () => undefined,
    montrerConflitsFile: (cs) => {
      montrer(cs);
      m.conflitsCollab = [...cs];
    },
    retirerConflit: (c) => (m.conflitsCollab = m.conflitsCollab.filter((x) => x !== c)),
    remplacerConflit: () => undefined,
    recompterFiches: () => undefined,
    setMessageEquipe: () => undefined,
    marquerActivite: () => undefined,
  });
  const stockee = () => baseLocale.table(T).get(ID) as Promise<Ligne | undefined>;
  const copieCollab = () => (tables[T] ?? []).find((l) => (l as Ligne).id === ID) as Ligne | undefined;
  const cycle = () => proprio.tirerEtAppliquerMutations();
  let sauvegarde: unknown = null;

  async function modifierChezCollab(valeur: string) {
    const lue = copieCollab();
    if (!lue) return;
    const r = await collab.soumettreMutationExterne({
      type: 'upsert',
      table: T,
      record: { ...lue, id: ID, nom_entrepreneur: valeur, op_uuid: `op-${valeur}` },
      base_op: opDeLigne(lue),
    });
    if (r.ok || r.conflit) m.acquittees.push({ valeur, depuis: valeurDe(lue) });
  }

  // The owner's record as each step leaves it: a deleted record comes back only by someone's choice
  // (a restore, a settled conflict, a package, a form opened on no record, a change a person forced),
  // and a replaced value comes back only when a choice wrote it again.
  const historique: string[] = [valeurDe(await stockee())];
  async function verifier(e: Etape | 'Fin', remisesAvant: number, formulaireVide: boolean) {
    const avant = historique.at(-1) ?? '';
    const apres = valeurDe(await stockee());
    if (apres === avant) return;
    const forcee = hote.remises.slice(remisesAvant).some((x) => x.type === 'upsert' && x.force === true && (x.record as Ligne).id === ID);
    const choisie = ['Rs', 'Rl', 'Rd', 'Paquet'].includes(e) || (e === 'Ps' && formulaireVide) || forcee;
    if (avant === '' && !choisie) m.resurrections.push(`${e} : ${apres}`);
    if (e === 'Rs') historique.length = 0;
    else if (apres !== '' && historique.includes(apres) && !m.reecrites.has(apres)) m.retours.push(`${e} : ${apres}`);
    historique.push(apres);
  }

  await proprio.publierSnapshot();
  for (const e of etapes) {
    const valeur = `${e}-${++m.n}`;
    const ligne = await stockee();
    const remisesAvant = hote.remises.length;
    const formulaireVide = m.formulaire !== null && m.formulaire.base === undefined;
    switch (e) {
      case 'Po':
        m.formulaire = { base: ligne ? { op: opDeLigne(ligne), version: lireVersion(ligne.version_enregistrement) || 1 } : undefined, valeur: valeurDe(ligne) };
        break;
      case 'Ps': {
        if (!m.formulaire) break;
        const ctx = { utilisateur: 'patron', modeFormation: false, onConflit: (c: ConflitSync) => ((m.conflitsPatron = ajouterConflitsSansDoublon(m.conflitsPatron, [c])), montrer([c])) };
        const r = await ecrireFiche(ctx, T, { id: ID, nom_entrepreneur: valeur }, m.formulaire.base);
        if (r.ok) m.acquittees.push({ valeur, depuis: m.formulaire.valeur });
        m.formulaire = null;
        break;
      }
      case 'Pd':
        if (!ligne) break;
        await supprimerFiches(T, [ID], 'patron');
        m.acquittees.push({ valeur: '', depuis: valeurDe(ligne) });
        break;
      case 'Bk':
        sauvegarde = await lireContenuSauvegarde({});
        break;
      case 'Rs':
        if (sauvegarde === null) break;
        await restaurerSauvegarde(sauvegarde, 'patron');
        // What the restore replaced was acknowledged and is gone by the owner's own choice.
        m.acquittees.push({ valeur: valeurDe((sauvegarde as Record<string, Ligne[]>)[T].find((l) => l.id === ID)), depuis: valeurDe(ligne) });
        break;
      case 'Cycle':
        await cycle();
        break;
      case 'Perte':
        hote.perdreConfirmations = true;
        await cycle();
        hote.perdreConfirmations = false;
        break;
      case 'Cl':
        await collab.rafraichirSnapshot();
        break;
      case 'Ce':
        await modifierChezCollab(valeur);
        break;
      case 'Cq':
        for (let i = 0; i < 4; i++) await modifierChezCollab(`${valeur}.${i}`);
        break;
      case 'Cd': {
        const lue = copieCollab();
        if (!lue) break;
        const r = await collab.soumettreMutationExterne({ type: 'delete', table: T, id: ID, base_op: opDeLigne(lue) });
        if (r.ok || r.conflit) m.acquittees.push({ valeur: '', depuis: valeurDe(lue) });
        break;
      }
      case 'Cc': {
        if (copieCollab()) break;
        const r = await collab.soumettreMutationExterne({ type: 'upsert', table: T, record: { id: ID, nom_entrepreneur: valeur, op_uuid: `op-${valeur}` }, base_op: null });
        if (r.ok || r.conflit) m.acquittees.push({ valeur, depuis: '' });
        break;
      }
      case 'Cr': {
        const coupe = hote.coupe;
        hote.coupe = false;
        hote.perdreReponses = true;
        await collab.synchroniser();
        hote.perdreReponses = false;
        hote.coupe = coupe;
        break;
      }
      case 'Co':
        hote.coupe = true;
        break;
      case 'Cn':
        hote.coupe = false;
        await collab.synchroniser();
        break;
      case 'Kl':
      case 'Kd': {
        const c = m.conflitsCollab[0];
        // Keeping one's version writes it again, under a new identity.
        if (c && e === 'Kl') m.reecrites.add(valeurDe(coteEnAttente(c)));
        if (c) await collab.resoudreConflit(c, e === 'Kl' ? 'local' : 'distant').catch(() => undefined);
        break;
      }
      case 'Paquet': {
        // Another device edited the same version this device holds: a conflict waits.
        const v = lireVersion(ligne?.version_enregistrement) || 1;
        const paquet = { tombstones: [], tables: [{ table: T, lignes: uneLigneParId([{ ...ligne, id: ID, nom_entrepreneur: valeur, version_enregistrement: v, op_uuid: `op-${valeur}` }]) }] };
        const b = await appliquerPaquetSync(paquet, 'patron');
        montrer(b.conflits);
        m.conflitsPatron = ajouterConflitsSansDoublon(m.conflitsPatron, b.conflits);
        m.acquittees.push({ valeur, depuis: null });
        break;
      }
      case 'Rl':
      case 'Rd': {
        const c = m.conflitsPatron[0];
        if (c) {
          m.reecrites.add(valeurDe(e === 'Rl' ? c.local : c.distant));
          await resolveur.resoudreConflit(c, e === 'Rl' ? 'local' : 'distant').catch(() => undefined);
        }
        break;
      }
    }
    await verifier(e, remisesAvant, formulaireVide);
  }
  // The end of the day: the collaborator back on the Wi-Fi, the owner's cycle until the host is empty.
  const remisesAvant = hote.remises.length;
  hote.coupe = false;
  await collab.synchroniser();
  for (let i = 0; i < 6 && hote.attente.length > 0; i++) await cycle();
  await cycle();
  await verifier('Fin', remisesAvant, false);
  return { m, collab, cycle };
}

/** Every order of `a` and `b` that keeps each one's own order. */
function entrelacer<E>(a: readonly E[], b: readonly E[]): E[][] {
  if (a.length === 0) return [[...b]];
  if (b.length === 0) return [[...a]];
  return [...entrelacer(a.slice(1), b).map((r) => [a[0], ...r]), ...entrelacer(a, b.slice(1)).map((r) => [b[0], ...r])];
}
const avecCycle = (sequences: Etape[][], positions: number[]) =>
  sequences.flatMap((s) => positions.filter((i) => i <= s.length).map((i) => [...s.slice(0, i), 'Cycle' as Etape, ...s.slice(i)]));

const apres = (debut: Etape[], sequences: Etape[][]) => sequences.map((s) => [...debut, ...s]);

const SEQUENCES: Etape[][] = [
  // The owner's form and the collaborator's edit in every order, a cycle anywhere between them.
  ...avecCycle(entrelacer<Etape>(['Po', 'Ps'], ['Cl', 'Ce']), [0, 1, 2, 3, 4]),
  // An offline collaborator edits twice, or edits then deletes, while the owner edits once or twice;
  // the collaborator then takes the owner's version, or keeps its own.
  ...entrelacer<Etape>(['Po', 'Ps', 'Cycle'], ['Cl', 'Co', 'Ce', 'Ce', 'Cn']).map((s) => [...s, 'Kd' as Etape]),
  ...entrelacer<Etape>(['Po', 'Ps', 'Cycle'], ['Cl', 'Co', 'Ce', 'Ce', 'Cn', 'Kl']),
  ...apres(['Cl', 'Co'], entrelacer<Etape>(['Po', 'Ps', 'Cycle', 'Po', 'Ps'], ['Ce', 'Cd', 'Cn'])),
  // The owner deletes while the collaborator edits, queued or from a copy read before; either choice.
  ...entrelacer<Etape>(['Pd', 'Cycle'], ['Cl', 'Co', 'Ce', 'Ce', 'Cn', 'Kl']),
  ...entrelacer<Etape>(['Pd', 'Cycle'], ['Cl', 'Ce', 'Kd']),
  ...entrelacer<Etape>(['Po', 'Pd', 'Ps'], ['Cl', 'Cd', 'Cycle']),
  // A backup restored between the collaborator's read and its queued change, then the owner's edit.
  ...apres(['Bk', 'Po', 'Ps', 'Cycle'], entrelacer<Etape>(['Rs', 'Cycle', 'Po', 'Ps'], ['Cl', 'Co', 'Ce', 'Cn'])),
  // A long queue (four edits from the working copy) against the owner's edits and lost confirmations.
  ...apres(['Cl'], entrelacer<Etape>(['Po', 'Ps', 'Perte', 'Cycle'], ['Co', 'Cq', 'Cn', 'Kl'])),
  ...entrelacer<Etape>(['Perte', 'Perte', 'Cycle'], ['Cl', 'Co', 'Cq', 'Cd', 'Cn']),
  // A package conflict waiting while the others write, settled either way at several points.
  ...entrelacer<Etape>(['Paquet', 'Rl'], ['Cl', 'Ce', 'Cycle']),
  ...entrelacer<Etape>(['Paquet', 'Rd'], ['Po', 'Ps']),
  // A deletion that met the owner's edit, settled either way, with a form saved around the choice.
  ...entrelacer<Etape>(['Cl', 'Po', 'Ps', 'Cd', 'Cycle'], ['Rl']),
  ...entrelacer<Etape>(['Po', 'Cl', 'Cd', 'Cycle', 'Ps'], ['Rd']),
  // A queue the host applied without the device hearing: sent again, under the same numbers, while
  // the owner edits; or the lost answer of a change that met the owner's edit, kept afterwards.
  ...apres(['Cl', 'Co', 'Cq'], entrelacer<Etape>(['Cr', 'Cr', 'Cn'], ['Po', 'Ps', 'Cycle'])),
  ...entrelacer<Etape>(['Po', 'Ps', 'Cycle'], ['Cl', 'Co', 'Ce', 'Cr', 'Kl']),
  // The record deleted on both sides, then created again by the collaborator from its copy: it
  // comes back only once the collaborator keeps its version.
  ...entrelacer<Etape>(['Pd', 'Cycle'], ['Cl', 'Co', 'Cd', 'Cc', 'Cn', 'Kl']),
  // A restore bringing back a deleted record, around a collaborator's queued edit made before the
  // deletion: applied over the restored row (its very row), a conflict while the record is gone.
  ...apres(['Bk'], entrelacer<Etape>(['Pd', 'Cycle', 'Rs', 'Cycle'], ['Cl', 'Co', 'Ce', 'Cn'])),
  // A long queue (edits, a deletion, a creation, lost answers) across the owner's deletion and restore.
  ...apres(['Bk', 'Cl', 'Co'], entrelacer<Etape>(['Pd', 'Cycle', 'Rs'], ['Cq', 'Cd', 'Cc', 'Cr', 'Cn'])),
];

beforeAll(() => {
  localStorage.clear();
});
beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  localStorage.clear();
  await baseLocale.table(T).put({ id: ID, nom_entrepreneur: 'depart', version_enregistrement: 1, op_uuid: 'op-0', cree_le: '2026-01-01T00:00:00.000Z' });
});
afterAll(() => {
  delete g[nomsPontBureau.global];
  vi.unstubAllGlobals();
  document.head.innerHTML = '';
});

describe('aucune modification acquittée ne disparaît sans un mot', () => {
  it.each(SEQUENCES.map((s) => [s.join(' ')]))('%s', async (texte) => {
    const { m } = await jouer(texte.split(' ') as Etape[]);
    const finale = valeurDe(await baseLocale.table(T).get(ID));
    const enAttente = [...m.conflitsPatron, ...(await lireConflitsStockes())].flatMap((c) => [valeurDe(c.local), valeurDe(c.distant)]);
    const enFile = lireFileHorsLigne().map((o) => (o.type === 'delete' ? '' : valeurDe(o.record)));
    const vues = new Set(m.acquittees.map((a) => a.depuis));
    for (const { valeur } of m.acquittees) {
      const trace = finale === valeur || enAttente.includes(valeur) || enFile.includes(valeur) || m.montres.has(valeur) || vues.has(valeur);
      expect(trace, `${valeur} perdue (fiche : ${finale})`).toBe(true);
    }
    // No false conflict: a change never waits against itself (a resend the host had applied), nor
    // against the very row it was made from, nor against a later row of its own line (a change
    // already applied, handed over again). Without a restore, not against an earlier row of its own
    // line either: the dialog shows the last of a held chain, and a row it descends from can only
    // be met by the chain's own first change, resent (a restore brings such rows back for real).
    const avecRestauration = texte.split(' ').includes('Rs');
    const depuis = new Map(m.acquittees.map((a) => [a.valeur, a.depuis]));
    const descend = (de: string, ancetre: string) => {
      for (let v: string | null | undefined = depuis.get(de), i = 0; v !== undefined && v !== null && i < 50; v = depuis.get(v), i++) if (v === ancetre) return true;
      return false;
    };
    for (const [attente, rencontree] of m.paires) {
      if (attente === '' || rencontree === '' || m.reecrites.has(rencontree)) continue;
      const ancetre = avecRestauration ? depuis.get(attente) === rencontree : descend(attente, rencontree);
      expect(attente === rencontree || ancetre || descend(rencontree, attente), `faux conflit : ${attente} face à ${rencontree}`).toBe(false);
    }
    // The host's copy is the owner's once everything is pulled: the collaborator reads the truth.
    expect(m.hote.attente).toEqual([]);
    expect(valeurDe(m.hote.lignes.get(ID))).toBe(finale);
    // Nothing undone, no deleted record back without a choice, no change applied twice by the host
    // (a resend is known by its sequence number).
    expect(m.resurrections, 'fiche revenue sans choix').toEqual([]);
    expect(m.retours, 'modification défaite').toEqual([]);
    expect([...m.hote.appliquees].filter(([, n]) => n > 1)).toEqual([]);
    // Each change the host applied is journalled once at most on the owner's side, and each version
    // number of the record once, since the last restore (which brings numbers back): one content
    // per version.
    const journal = await baseLocale.journal.orderBy('horodatage').toArray();
    const deKadi = journal.filter((j) => j.utilisateur === 'kadi').length;
    expect(deKadi).toBeLessThanOrEqual([...m.hote.appliquees.values()].reduce((a, b) => a + b, 0));
    const restauree = Math.max(-1, ...journal.map((j, i) => (j.action === 'RESTAURATION_SAUVEGARDE' ? i : -1)));
    const versions = journal.slice(restauree + 1).filter((j) => j.cible === `${T}:${ID}`).map((j) => j.details);
    expect(new Set(versions).size, versions.join(', ')).toBe(versions.length);
  });
});
