// Stale writes between the owner, a collaborator and a sync package, in every order: the owner's
// store and cycle are the real ones, the LAN host is a model that checks versions as the host does.
// After each sequence, every acknowledged change is still there, or was shown as a conflict, or was
// seen by a later acknowledged change made from it: nothing disappears without a word.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { nomsPontBureau } from '../identite';
import { ecrireFiche } from '../records/ecriture';
import { appliquerPaquetSync, baseLocale, lireConflitsStockes, lireVersion, supprimerFiches, type ConflitSync } from '../store';
import { uneLigneParId } from '../store/paquet-sync';
import { ajouterConflitsSansDoublon } from '../store/cotes-conflit';
import { creerPiloteCollaborateur, type PortsCollaborateur } from './pilote-collaborateur';
import { creerPiloteProprietaire } from './pilote-proprietaire';
import { etatWifiInactif } from './types';

const T = 'membres_farnolt';
const ID = 'm1';
const g = globalThis as unknown as Record<string, unknown>;
type Ligne = Record<string, unknown>;

/** The host's copy and pending log, with its stale-write check. */
class ModeleHote {
  lignes = new Map<string, Ligne>();
  attente: Ligne[] = [];
  publier(snapshot: { tables: Record<string, Ligne[]> }) {
    this.lignes = new Map((snapshot.tables[T] ?? []).map((l) => [String(l.id), l]));
    for (const e of this.attente) {
      if (e.type === 'delete') this.lignes.delete(String(e.id));
      else this.lignes.set(String((e.record as Ligne).id), e.record as Ligne);
    }
  }
  tirer() {
    const mutations = this.attente;
    this.attente = [];
    return { comptes_maj: null, invitations_maj: null, mutations, sessions: [], demandes: [], revision: 1 };
  }
  /** Answers whether the host acknowledged the write. */
  ecrire(record: Ligne, base: number, op: string): boolean {
    const stockee = this.lignes.get(ID);
    const v = stockee ? lireVersion(stockee.version_enregistrement) || 1 : 0;
    if (stockee && base < v) return false;
    const ligne = { ...record, version_enregistrement: Math.max(v, base) + 1, op_uuid: op };
    this.lignes.set(ID, ligne);
    this.attente.push({ type: 'upsert', table: T, op_uuid: op, record: ligne, utilisateur: 'kadi' });
    return true;
  }
  /** A deletion made from version `base`: the entry's version is never above the row this copy held, and unknown without one. */
  supprimer(base: number, op: string): void {
    const stockee = this.lignes.get(ID);
    const entree: Ligne = { type: 'delete', table: T, id: ID, op_uuid: op, utilisateur: 'kadi' };
    if (stockee) entree.base_version = Math.min(base, lireVersion(stockee.version_enregistrement) || 1);
    this.lignes.delete(ID);
    this.attente.push(entree);
  }
}

/**
 * One step of a sequence: the owner opens (Po) and saves (Ps) a form, or deletes from another window
 * (Pd); the collaborator reads (Cl) then edits (Ce) or deletes (Cd); the owner's cycle; a package
 * conflict; the first waiting conflict settled local (Rl) or distant (Rd). A deletion counts as the
 * acknowledged value "" (no record).
 */
type Etape = 'Po' | 'Ps' | 'Pd' | 'Cl' | 'Ce' | 'Cd' | 'Cycle' | 'Paquet' | 'Rl' | 'Rd';

interface Monde {
  hote: ModeleHote;
  conflits: ConflitSync[];
  /** Every conflict ever shown, by the values it put side by side. */
  montres: Set<string>;
  /** Acknowledged values, and the value each acknowledged write was made from. */
  acquittees: { valeur: string; depuis: string | null }[];
  /** The open form: the version it opened on, none for a new record's form. */
  formulaire: { version: number | undefined; valeur: string } | null;
  lectureCollab: { version: number; valeur: string; ligne: Ligne } | null;
  n: number;
}

const valeurDe = (l: Readonly<Ligne> | undefined) => (l ? String(l.nom_entrepreneur ?? '') : '');

async function jouer(etapes: readonly Etape[]): Promise<Monde> {
  const m: Monde = { hote: new ModeleHote(), conflits: [], montres: new Set(), acquittees: [], formulaire: null, lectureCollab: null, n: 0 };
  const montrer = (cs: readonly ConflitSync[]) => {
    for (const c of cs) {
      m.montres.add(valeurDe(c.local));
      m.montres.add(valeurDe(c.distant));
    }
    m.conflits = ajouterConflitsSansDoublon(m.conflits, cs);
  };
  g[nomsPontBureau.global] = {
    core: {
      invoke: async (nom: string, args: Record<string, unknown>) => {
        if (nom === 'tirer_mutations_wifi') return JSON.stringify(m.hote.tirer());
        if (nom === 'maj_snapshot_wifi') {
          m.hote.publier(JSON.parse(args.snapshotJson as string));
          return '{"ok":true,"revision":2}';
        }
        throw `commande inattendue : ${nom}`;
      },
    },
  };
  const proprio = creerPiloteProprietaire({
    etatServeur: () => ({ ...etatWifiInactif, actif: true }),
    majEtatServeur: () => undefined,
    sourcesSnapshot: () => ({ structureParDefaut: {}, structureCourante: {}, listeInvitations: [] }),
    comptesCharges: () => undefined,
    invitationsChargees: () => undefined,
    recompterFiches: () => undefined,
    majMessageEquipe: () => undefined,
    identifiantCourant: () => 'patron',
    conflitsRecus: montrer,
  });
  const resolveur = creerPiloteCollaborateur({
    modeSecondaire: () => false,
    identifiantCourant: () => 'patron',
    retirerConflit: (c) => (m.conflits = m.conflits.filter((x) => x !== c)),
    remplacerConflit: (a, b) => {
      montrer([b]);
      m.conflits = m.conflits.map((x) => (x === a ? b : x));
    },
    recompterFiches: () => undefined,
    setMessageEquipe: () => undefined,
  } as Partial<PortsCollaborateur> as PortsCollaborateur);
  const stockee = () => baseLocale.table(T).get(ID) as Promise<Ligne | undefined>;

  await proprio.publierSnapshot();
  for (const e of etapes) {
    const valeur = `${e}-${++m.n}`;
    const ligne = await stockee();
    switch (e) {
      case 'Po':
        m.formulaire = { version: ligne ? lireVersion(ligne.version_enregistrement) || 1 : undefined, valeur: valeurDe(ligne) };
        break;
      case 'Pd':
        if (!ligne) break;
        await supprimerFiches(T, [ID], 'patron');
        m.acquittees.push({ valeur: '', depuis: valeurDe(ligne) });
        break;
      case 'Ps': {
        if (!m.formulaire) break;
        const r = await ecrireFiche({ utilisateur: 'patron', modeFormation: false, onConflit: (c) => montrer([c]) }, T, { id: ID, nom_entrepreneur: valeur }, m.formulaire.version);
        if (r.ok) m.acquittees.push({ valeur, depuis: m.formulaire.valeur });
        m.formulaire = null;
        break;
      }
      case 'Cl': {
        const l = m.hote.lignes.get(ID);
        if (l) m.lectureCollab = { version: lireVersion(l.version_enregistrement) || 1, valeur: valeurDe(l), ligne: l };
        break;
      }
      case 'Ce': {
        if (!m.lectureCollab) break;
        const { version, ligne: lue } = m.lectureCollab;
        if (m.hote.ecrire({ ...lue, nom_entrepreneur: valeur }, version, `op-${valeur}`)) {
          m.acquittees.push({ valeur, depuis: m.lectureCollab.valeur });
        }
        m.lectureCollab = null;
        break;
      }
      case 'Cd': {
        if (!m.lectureCollab) break;
        m.hote.supprimer(m.lectureCollab.version, `op-${valeur}`);
        m.acquittees.push({ valeur: '', depuis: m.lectureCollab.valeur });
        m.lectureCollab = null;
        break;
      }
      case 'Cycle':
        await proprio.tirerEtAppliquerMutations();
        break;
      case 'Paquet': {
        // Another device edited the same version this device holds: a conflict waits.
        const v = lireVersion(ligne?.version_enregistrement) || 1;
        const paquet = { tombstones: [], tables: [{ table: T, lignes: uneLigneParId([{ ...ligne, id: ID, nom_entrepreneur: valeur, version_enregistrement: v, op_uuid: `op-${valeur}` }]) }] };
        const b = await appliquerPaquetSync(paquet, 'patron');
        montrer(b.conflits);
        m.acquittees.push({ valeur, depuis: null });
        break;
      }
      case 'Rl':
      case 'Rd': {
        const c = m.conflits[0];
        if (!c) break;
        await resolveur.resoudreConflit(c, e === 'Rl' ? 'local' : 'distant').catch(() => undefined);
        break;
      }
    }
  }
  await proprio.tirerEtAppliquerMutations();
  return m;
}

/** Every order of `a` and `b` that keeps each one's own order. */
function entrelacer<E>(a: readonly E[], b: readonly E[]): E[][] {
  if (a.length === 0) return [[...b]];
  if (b.length === 0) return [[...a]];
  return [...entrelacer(a.slice(1), b).map((r) => [a[0], ...r]), ...entrelacer(a, b.slice(1)).map((r) => [b[0], ...r])];
}

const SEQUENCES: Etape[][] = [
  // The owner's form and the collaborator's edit in every order, a cycle anywhere between them.
  ...entrelacer<Etape>(['Po', 'Ps'], ['Cl', 'Ce']).flatMap((s) => [0, 1, 2, 3, 4].map((i) => [...s.slice(0, i), 'Cycle' as Etape, ...s.slice(i)])),
  // A package conflict waiting while the others write, settled either way at several points.
  ...entrelacer<Etape>(['Paquet', 'Rl'], ['Cl', 'Ce', 'Cycle']),
  ...entrelacer<Etape>(['Paquet', 'Rd'], ['Po', 'Ps']),
  ...entrelacer<Etape>(['Cl', 'Ce', 'Po', 'Ps'], ['Cycle', 'Rd']),
  ...entrelacer<Etape>(['Po', 'Cl', 'Ce', 'Cycle', 'Ps'], ['Rl']),
  // The collaborator deletes what it read while the owner's form is open, a cycle anywhere between.
  ...entrelacer<Etape>(['Po', 'Ps'], ['Cl', 'Cd']).flatMap((s) => [0, 1, 2, 3, 4].map((i) => [...s.slice(0, i), 'Cycle' as Etape, ...s.slice(i)])),
  // A deletion from another window of the owner's while its form is open.
  ...entrelacer<Etape>(['Po', 'Ps'], ['Pd']),
  // A deletion that met the owner's edit, settled either way, with a form saved around the choice.
  ...entrelacer<Etape>(['Cl', 'Po', 'Ps', 'Cd', 'Cycle'], ['Rl']),
  ...entrelacer<Etape>(['Cl', 'Po', 'Ps', 'Cd', 'Cycle'], ['Rd']),
  ...entrelacer<Etape>(['Po', 'Cl', 'Cd', 'Cycle', 'Ps'], ['Rl']),
  ...entrelacer<Etape>(['Po', 'Cl', 'Cd', 'Cycle', 'Ps'], ['Rd']),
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
});

describe('aucune modification acquittée ne disparaît sans un mot', () => {
  it.each(SEQUENCES.map((s) => [s.join(' ')]))('%s', async (texte) => {
    const m = await jouer(texte.split(' ') as Etape[]);
    const finale = valeurDe(await baseLocale.table(T).get(ID));
    const attente = [...m.conflits, ...(await lireConflitsStockes())].flatMap((c) => [valeurDe(c.local), valeurDe(c.distant)]);
    const vues = new Set(m.acquittees.map((a) => a.depuis));
    for (const { valeur } of m.acquittees) {
      const trace = finale === valeur || attente.includes(valeur) || m.montres.has(valeur) || vues.has(valeur);
      expect(trace, `${valeur} perdue (fiche : ${finale})`).toBe(true);
    }
    // One content per version number in the journal's sense: the stored row's version grew with each write.
    const journal = await baseLocale.journal.toArray();
    const versions = journal.filter((j) => j.cible === `${T}:${ID}`).map((j) => j.details);
    expect(new Set(versions).size, versions.join(', ')).toBe(versions.length);
  });
});
