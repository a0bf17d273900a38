// A collaborator's device at work: each change goes to the owner's host at once, or waits in the
// offline queue (shown in the working copy) until a replay hands it over; the host's data are read
// back into the working copy; conflicts found on the way are settled through the host (or, for a
// sync package's, in this device's database). The root component owns one pilot
// (useCycleCollaborateur) and hands it its state through `PortsCollaborateur`.
import type { ResultatMutationExterne } from '../records/ecriture';
import { uuidV4 } from '../store/aleatoire';
import type { ConflitSync } from '../store/paquet-sync';
import { isoMaintenant } from '../store/types';
import type { ChoixConflit } from './conflits-regles';
import { appliquerOperation, copieDeTravail, type TablesTravail } from './copie-travail';
import type { ReponseHote } from './connexion-collaborateur';
import type { ReponseMutation } from './envoi-mutation';
import {
  ajouterFileHorsLigne,
  fileDuCompte,
  lireFileHorsLigne,
  retirerDeFileHorsLigne,
  retirerEcrituresFiche,
  type MutationWifi,
} from './file-hors-ligne';
import { lireJetonWifi } from './stockage-collaborateur';
import { estObjet } from '../valeurs';
import { texteOu } from './types';

// The network client, the database and the dialog's rules load when first needed: the root holds a
// pilot from start-up, and an owner's device may never use one. A collaborator's frame loads them
// all as soon as a session opens (while the host that serves them answers).
const envoi = () => import('./envoi-mutation');
const connexion = () => import('./connexion-collaborateur');
const regles = () => import('./conflits-regles');
const magasin = () => import('../store');

/**
 * The code that sends comes from the owner's host: when it cannot be fetched, the host is out of
 * reach, and the change is treated as any change that meets an unreachable host (queued).
 */
async function envoyerMutation(jeton: string, op: MutationWifi, force: boolean): Promise<ReponseMutation> {
  let module: Awaited<ReturnType<typeof envoi>>;
  try {
    module = await envoi();
  } catch {
    return { ok: false, horsLigne: true };
  }
  return module.envoyerMutationMaitre(jeton, op, force);
}

export const TEXTES_COLLABORATEUR = {
  sessionInactive: 'Session Wi-Fi non active.',
  horsLigne: 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.',
  fileNonGardee:
    "Hors du réseau, et cet appareil n'a pas pu garder la saisie (mémoire du navigateur pleine ou refusée) : elle n'est pas enregistrée.",
  revoqueSaisie: 'Session révoquée ou expirée par le Propriétaire.',
  revoqueFile: 'Session révoquée ou expirée.',
  revoqueSnapshot: 'Votre session a été révoquée par le patron.',
  conflit: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.',
  refus: "Action refusée par l'appareil maître.",
  conflitHorsLigne: 'Hors du réseau : ce conflit reste en attente, choisissez à nouveau dès le retour du Wi-Fi.',
} as const;

/** The change the record screen hands over (its `onMutationExterne`), read loosely: it arrives from any caller. */
export interface ChangementExterne {
  type: 'upsert' | 'delete';
  table: string;
  record?: Readonly<Record<string, unknown>>;
  id?: string;
  base_version?: number;
}

/** What the record screen reads back: its own contract. */
export type { ResultatMutationExterne };

/** The root's state as the pilot reads and changes it. Readers give the latest value. */
export interface PortsCollaborateur {
  modeSecondaire(): boolean;
  /** `jetonWifi` ("" when none). */
  jeton(): string;
  /** `jetonWifi` := the token a silent reconnection stored. */
  changerJeton(jeton: string): void;
  /** Changes whenever a session starts or ends on the device (not when its token is renewed). */
  session(): unknown;
  /** The signed-in account's `identifiant`, if any. */
  identifiantCourant(): string | null;
  /** Ends the session on the device: token forgotten, no account, empty working copy, the join screen's message. */
  terminerSession(message: string): void;
  setWifiJoignable(joignable: boolean): void;
  /** A snapshot read starts (true) or ends (false). */
  setSynchroWifiEnCours(enCours: boolean): void;
  tablesSnapshot(): TablesTravail;
  /** `tablesSnapshot` := the tables, and `comptagesModules` := their counts. */
  majTablesSnapshot(tables: TablesTravail): void;
  /** `fileHorsLigneCourante` := the signed-in account's queued operations. */
  setFileHorsLigneCourante(file: readonly MutationWifi[]): void;
  /** The host's settings (to lay over the defaults) and account, from a snapshot. */
  appliquerStructure(structure: Record<string, unknown>): void;
  appliquerCompte(compte: Record<string, unknown>): void;
  ajouterConflits(conflits: readonly ConflitSync[]): void;
  /** Removes this conflict from `conflitsEnAttente`. */
  retirerConflit(conflit: ConflitSync): void;
  /** Puts `nouveau` where this conflict stands in `conflitsEnAttente`. */
  remplacerConflit(ancien: ConflitSync, nouveau: ConflitSync): void;
  recompterFiches(): Promise<void> | void;
  setMessageEquipe(message: string): void;
}

export interface PiloteCollaborateur {
  /** The record screen's `onMutationExterne`. Never rejects. */
  soumettreMutationExterne(changement: ChangementExterne): Promise<ResultatMutationExterne>;
  /** Reads the host's data into the working copy (the queue laid on top). Never rejects. */
  rafraichirSnapshot(jeton?: string): Promise<void>;
  /** Sends the signed-in account's queued operations in order; a call during a run gets that run. */
  viderFileHorsLigne(jeton?: string): Promise<void>;
  /**
   * One beat of the cycle, also the banner's "Synchroniser": the queue when it holds the account's
   * operations, else a snapshot read. A call while a beat runs gets that beat: beats never overlap.
   */
  synchroniser(): Promise<void>;
  /** Applies the user's choice; rejects with the text to show when the conflict stays waiting. */
  resoudreConflit(conflit: ConflitSync, choix: ChoixConflit): Promise<void>;
}

const estTexte = (v: unknown): v is string => typeof v === 'string';

export function creerPiloteCollaborateur(ports: PortsCollaborateur): PiloteCollaborateur {
  let lecturesEnCours = 0;
  // Reads may overlap (a beat, a save, a conflict): an answer older than one already shown is dropped.
  let derniereLecture = 0;
  let derniereMontree = 0;
  let derniereAppliquee: { session: unknown; reponse: ReponseHote; file: string; tables: TablesTravail } | null = null;
  let vidage: Promise<void> | null = null;
  let battement: Promise<void> | null = null;

  const fileVisible = (identifiant = ports.identifiantCourant()) => fileDuCompte(lireFileHorsLigne(), identifiant);

  /** After a request: the token a silent reconnection stored becomes the root's. Answers the token to go on with. */
  function suivreJeton(): string {
    const stocke = lireJetonWifi();
    if (stocke !== '' && stocke !== ports.jeton()) ports.changerJeton(stocke);
    return ports.jeton();
  }

  async function rafraichirSnapshot(jeton = ports.jeton()): Promise<void> {
    if (jeton === '') return;
    const session = ports.session();
    const numero = ++derniereLecture;
    lecturesEnCours++;
    ports.setSynchroWifiEnCours(true);
    try {
      // Code the host can no longer serve reads as a host out of reach.
      const reponse = await connexion().then(
        (m) => m.lireSnapshotMaitre(jeton),
        (): ReponseHote => ({ ok: false }),
      );
      if (ports.session() !== session) return;
      suivreJeton();
      if (reponse.revoque === true) {
        ports.terminerSession(texteOu(reponse.erreur, TEXTES_COLLABORATEUR.revoqueSnapshot));
        return;
      }
      if (reponse.ok !== true) {
        ports.setWifiJoignable(false);
        return;
      }
      ports.setWifiJoignable(true);
      if (numero < derniereMontree) return;
      derniereMontree = numero;
      const identifiant = estObjet(reponse.compte) && estTexte(reponse.compte.identifiant) ? reponse.compte.identifiant : ports.identifiantCourant();
      // The queue is read once the answer is here: a change queued during the read shows too.
      const file = fileVisible(identifiant);
      const cleFile = JSON.stringify(file);
      // The host's reply is the one already shown (it answered "unchanged"), the queue is the same
      // and nothing replaced the working copy since: the root holds this very state already.
      const montree = derniereAppliquee;
      if (montree && montree.session === session && montree.reponse === reponse && montree.file === cleFile && montree.tables === ports.tablesSnapshot())
        return;
      if (estObjet(reponse.structure)) ports.appliquerStructure(reponse.structure);
      if (estObjet(reponse.compte)) ports.appliquerCompte(reponse.compte);
      ports.setFileHorsLigneCourante(file);
      if (estObjet(reponse.tables)) ports.majTablesSnapshot(copieDeTravail(reponse.tables, file));
      derniereAppliquee = { session, reponse, file: cleFile, tables: ports.tablesSnapshot() };
    } finally {
      if (--lecturesEnCours === 0) ports.setSynchroWifiEnCours(false);
    }
  }

  async function vider(jetonDemande: string): Promise<void> {
    const auteur = ports.identifiantCourant();
    const file = fileVisible(auteur);
    if (jetonDemande === '' || !auteur || file.length === 0) return;
    const session = ports.session();
    const reglees = new Set<string>();
    const conflits: { op_uuid: string; conflit: ConflitSync }[] = [];
    let jeton = jetonDemande;

    for (const op of file) {
      const r = await envoyerMutation(jeton, op, false);
      if (r.revoque === true) {
        // Nothing is rewritten: what the host already applied is answered as idempotent next time.
        if (ports.session() === session) ports.terminerSession(texteOu(r.erreur, TEXTES_COLLABORATEUR.revoqueFile));
        return;
      }
      if (r.horsLigne === true) {
        ports.setWifiJoignable(false);
        break;
      }
      ports.setWifiJoignable(true);
      const conflit = conflitWifi(op, r);
      if (conflit) conflits.push({ op_uuid: op.op_uuid, conflit });
      else reglees.add(op.op_uuid);
      // A session ended or replaced meanwhile: its account's operations wait for its next session.
      if (ports.session() !== session || ports.identifiantCourant() !== auteur) break;
      jeton = suivreJeton();
    }

    const memeSession = ports.session() === session;
    // A conflict leaves the queue only once the dialog holds it; otherwise it is met again next time.
    if (memeSession) for (const c of conflits) reglees.add(c.op_uuid);
    // Removed from the queue as stored now: an operation queued during the run stays.
    const reste = fileDuCompte(retirerDeFileHorsLigne(reglees), auteur);
    if (!memeSession) return;
    ports.setFileHorsLigneCourante(reste);
    if (conflits.length > 0) ports.ajouterConflits(conflits.map((c) => c.conflit));
    if (reste.length === 0) await rafraichirSnapshot(ports.jeton());
  }

  function viderFileHorsLigne(jeton = ports.jeton()): Promise<void> {
    if (vidage) return vidage;
    const run = vider(jeton).finally(() => {
      vidage = null;
    });
    vidage = run;
    return run;
  }

  function synchroniser(): Promise<void> {
    if (battement) return battement;
    const jeton = ports.jeton();
    if (!ports.modeSecondaire() || jeton === '' || !ports.identifiantCourant()) return Promise.resolve();
    const run = (fileVisible().length > 0 ? viderFileHorsLigne(jeton) : rafraichirSnapshot(jeton)).finally(() => {
      battement = null;
    });
    battement = run;
    return run;
  }

  async function soumettreMutationExterne(changement: ChangementExterne): Promise<ResultatMutationExterne> {
    const jeton = ports.jeton();
    const auteur = ports.identifiantCourant();
    if (jeton === '' || !auteur) return { ok: false, message: TEXTES_COLLABORATEUR.sessionInactive };
    const session = ports.session();
    const op = operationDuChangement(changement, auteur);
    const r = await envoyerMutation(jeton, op, false);
    const memeSession = ports.session() === session;

    if (r.revoque === true) {
      if (memeSession) ports.terminerSession(texteOu(r.erreur, TEXTES_COLLABORATEUR.revoqueSaisie));
      return { ok: false, message: texteOu(r.erreur, TEXTES_COLLABORATEUR.revoqueSaisie) };
    }
    if (r.horsLigne === true) {
      ports.setWifiJoignable(false);
      const { file, stockee } = ajouterFileHorsLigne(op);
      // Offline counts as saved only once the change is kept on the device.
      if (!stockee) return { ok: false, message: TEXTES_COLLABORATEUR.fileNonGardee };
      if (memeSession) {
        ports.setFileHorsLigneCourante(fileDuCompte(file, auteur));
        ports.majTablesSnapshot(appliquerOperation(ports.tablesSnapshot(), op));
      }
      return { ok: true, horsLigne: true, record: op.record, message: TEXTES_COLLABORATEUR.horsLigne };
    }
    const conflit = conflitWifi(op, r);
    if (conflit) {
      if (memeSession) ports.ajouterConflits([conflit]);
      return { ok: false, conflit: true, message: TEXTES_COLLABORATEUR.conflit };
    }
    if (r.ok === true) {
      if (memeSession) {
        ports.setWifiJoignable(true);
        await rafraichirSnapshot(suivreJeton());
      }
      return { ok: true, record: estObjet(r.record) ? r.record : op.record };
    }
    return { ok: false, message: texteOu(r.erreur, TEXTES_COLLABORATEUR.refus) };
  }

  async function resoudreConflitWifi(conflit: ConflitSync, choix: ChoixConflit): Promise<void> {
    const jeton = ports.jeton();
    const auteur = ports.identifiantCourant();
    // A collaborator's conflict is settled by the host only: nothing is written on this device.
    if (!ports.modeSecondaire() || jeton === '' || !auteur) throw new Error(TEXTES_COLLABORATEUR.sessionInactive);
    if (choix === 'local') {
      const base = (await regles()).versionDe(conflit.distant);
      const op: MutationWifi = {
        op_uuid: uuidV4(),
        type: 'upsert',
        table: conflit.table,
        record: conflit.local,
        base_version: base,
        cree_le: isoMaintenant(),
        auteur,
      };
      const r = await envoyerMutation(jeton, op, true);
      if (r.revoque === true) {
        const message = texteOu(r.erreur, TEXTES_COLLABORATEUR.revoqueSaisie);
        ports.terminerSession(message);
        throw new Error(message);
      }
      if (r.horsLigne === true) {
        ports.setWifiJoignable(false);
        throw new Error(TEXTES_COLLABORATEUR.conflitHorsLigne);
      }
      if (r.ok !== true) throw new Error(texteOu(r.erreur, TEXTES_COLLABORATEUR.refus));
      ports.setWifiJoignable(true);
    }
    ports.setFileHorsLigneCourante(fileDuCompte(retirerEcrituresFiche(conflit.table, conflit.id, auteur), auteur));
    ports.retirerConflit(conflit);
    await rafraichirSnapshot(suivreJeton());
  }

  /**
   * A conflict settled in this device's database: a sync package's, and on the owner's device a
   * collaborator's change or a form that met a newer row. When the stored row changed while the user
   * was choosing, nothing is written: the conflict is shown again with the row stored now.
   */
  async function resoudreConflitLocal(conflit: ConflitSync, choix: ChoixConflit): Promise<void> {
    const { ligneResolue, messageResolution, TEXTES_CONFLITS } = await regles();
    const { ConflitDeplace, conflitAvecLigneCourante, ecrireResolutionConflit, utilisateurActeur } = await magasin();
    const { ligne, version } = ligneResolue(conflit, choix, uuidV4(), isoMaintenant());
    const action = choix === 'local' ? 'CONFLIT_RESOLU_LOCAL' : 'CONFLIT_RESOLU_DISTANT';
    const utilisateur = utilisateurActeur(ports.identifiantCourant());
    try {
      await ecrireResolutionConflit(conflit, ligne, utilisateur, action, `version=${version}`);
    } catch (e) {
      if (!(e instanceof ConflitDeplace)) throw e;
      ports.remplacerConflit(conflit, conflitAvecLigneCourante(conflit, e.courante));
      throw new Error(TEXTES_CONFLITS.deplace);
    }
    ports.retirerConflit(conflit);
    try {
      await ports.recompterFiches();
    } catch {
      // The counts catch up at the next change; the resolution itself is stored.
    }
    ports.setMessageEquipe(messageResolution(conflit.id, choix));
  }

  return {
    soumettreMutationExterne,
    rafraichirSnapshot,
    viderFileHorsLigne,
    synchroniser,
    // A collaborator's Wi-Fi conflicts are settled through the host; a package's, and those the
    // owner's device found in its own database, are settled here.
    resoudreConflit: (conflit, choix) =>
      conflit.source === 'wifi' && conflit.enBase !== true
        ? resoudreConflitWifi(conflit, choix)
        : resoudreConflitLocal(conflit, choix),
  };
}

/** The queued form of a change: the record's own op_uuid when it has one (a resend keeps its id). */
function operationDuChangement(c: ChangementExterne, auteur: string): MutationWifi {
  const opRecord = c.record?.op_uuid;
  const op: MutationWifi = {
    op_uuid: estTexte(opRecord) && opRecord !== '' ? opRecord : uuidV4(),
    type: c.type,
    table: c.table,
    cree_le: isoMaintenant(),
    auteur,
  };
  if (c.record !== undefined) op.record = c.record;
  if (c.id !== undefined) op.id = c.id;
  if (c.base_version !== undefined) op.base_version = c.base_version;
  return op;
}

/** The conflict a 409 answer makes of an upsert, or null for any other answer. */
function conflitWifi(op: MutationWifi, r: ReponseMutation): ConflitSync | null {
  if (r.conflit !== true || !estObjet(r.current) || op.record === undefined) return null;
  return { id: String(op.record.id), table: op.table, local: op.record, distant: r.current, source: 'wifi' };
}
