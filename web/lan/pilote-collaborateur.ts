// A collaborator's device at work: each change is queued with the device's sequence number (and
// shown in the working copy at once), then the queue goes to the owner's host in order, one change
// at a time, each dropped once the host's answer is final; the host's data are read back into the
// working copy; a change the host refuses as made from a row that moved is held with the later
// changes of its record until a person chooses (through the host, or for a sync package's conflict
// in this device's database). A session kept while the host is away reconnects by itself. The root
// component owns one pilot (useCycleCollaborateur) and hands it its state through
// `PortsCollaborateur`.
import type { ResultatMutationExterne } from '../records/ecriture';
import { uuidV4 } from '../store/aleatoire';
import type { ConflitSync } from '../store/paquet-sync';
import { isoMaintenant } from '../store/types';
import type { ChoixConflit } from './conflits-regles';
import { choixSurLigne, conflitsDeLaFile } from './conflits-file';
import {
  appliquerOperation,
  copieDeTravail,
  lectureContient,
  lireRevision,
  type ChangementAcquitte,
  type TablesTravail,
} from './copie-travail';
import type { ReponseHote } from './connexion-collaborateur';
import type { ReponseMutation } from './envoi-mutation';
import {
  ajouterFileHorsLigne,
  cleFicheOperation,
  compacterFile,
  continuerSequence,
  fileDuCompte,
  autreCompteEnAttente,
  lireFileHorsLigne,
  lireSuppressionHote,
  marquerSequenceTraitee,
  marquerTraitee,
  numeroterAnciennes,
  prendreSequence,
  reglerFiche,
  renumeroterFile,
  retenuesDeFiche,
  retirerNumero,
  tenirOperation,
  type MutationWifi,
} from './file-hors-ligne';
import { lireJetonWifi, lireReconnexion } from './stockage-collaborateur';
import { lireIdExterne } from '../store/externe';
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
    "Cet appareil n'a pas pu garder la saisie (mémoire du navigateur pleine ou refusée) : elle n'est ni enregistrée ni envoyée.",
  revoqueSaisie: 'Session révoquée ou expirée par le Propriétaire.',
  revoqueFile: 'Session révoquée ou expirée.',
  revoqueSnapshot: 'Votre session a été révoquée par le patron.',
  conflit: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.',
  refus: "Action refusée par l'appareil maître.",
  choixNonGarde: "Cet appareil n'a pas pu garder ce choix (mémoire du navigateur pleine ou refusée) : le conflit reste en attente.",
  numerosNonGardes:
    "Cet appareil n'a pas pu renuméroter ses modifications (mémoire du navigateur pleine ou refusée) : elles restent gardées ici et repartiront.",
  enFile: 'Modification gardée sur cet appareil : elle partira après les modifications déjà en attente.',
} as const;

/** The change the record screen hands over (its `onMutationExterne`), read loosely: it arrives from any caller. */
export interface ChangementExterne {
  type: 'upsert' | 'delete';
  table: string;
  record?: Readonly<Record<string, unknown>>;
  id?: string;
  /** The op_uuid of the row the change was made from; null for a new record. */
  base_op?: string | null;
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
  /** The conflicts of the queue's held changes, one per record: they replace those shown before. */
  montrerConflitsFile(conflits: readonly ConflitSync[]): void;
  /** Removes this conflict from `conflitsEnAttente`. */
  retirerConflit(conflit: ConflitSync): void;
  /** Puts `nouveau` where this conflict stands in `conflitsEnAttente`. */
  remplacerConflit(ancien: ConflitSync, nouveau: ConflitSync): void;
  recompterFiches(): Promise<void> | void;
  setMessageEquipe(message: string): void;
  /**
   * The host took one of the device's changes: the session is in use, even with nobody touching the
   * screen while a long queue goes out, and must not end as idle meanwhile.
   */
  marquerActivite(): void;
}

export interface PiloteCollaborateur {
  /** The record screen's `onMutationExterne`. Never rejects. */
  soumettreMutationExterne(changement: ChangementExterne): Promise<ResultatMutationExterne>;
  /** Reads the host's data into the working copy (the queue laid on top). Never rejects. */
  rafraichirSnapshot(jeton?: string): Promise<void>;
  /**
   * Sends the signed-in account's queued operations in order (reconnecting first when the session
   * has no token); a call during a run gets that run, which also sends what is queued meanwhile.
   */
  viderFileHorsLigne(): Promise<void>;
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
  let derniereAppliquee: { session: unknown; reponse: ReponseHote; file: string; acquittes: number; tables: TablesTravail } | null = null;
  /**
   * Changes the host acknowledged that a read still on its way may not hold, by record (the latest
   * of each): a change leaves the queue at its answer, and a read that left before it must not show
   * it undone. Each goes once a read holds it.
   */
  const acquittes = new Map<string, ChangementAcquitte>();
  /** Moves whenever `acquittes` changes, for the check that a read changes nothing. */
  let etatAcquittes = 0;
  let vidage: Promise<void> | null = null;
  let battement: Promise<void> | null = null;
  /** Callers waiting for the host's answer to their change, by op_uuid. */
  const attentes = new Map<string, (issue: IssueEnvoi) => void>();
  /** The last run stopped on a host out of reach, and nothing reached it since. */
  let horsLigneConnu = false;

  const fileVisible = (identifiant = ports.identifiantCourant()) => fileDuCompte(lireFileHorsLigne(), identifiant);

  /** After a request: the token a silent reconnection stored becomes the root's. Answers the token to go on with. */
  function suivreJeton(): string {
    const stocke = lireJetonWifi();
    if (stocke !== '' && stocke !== ports.jeton()) ports.changerJeton(stocke);
    return ports.jeton();
  }

  /** The host applied `op` (now or before): laid on the reads that left before its answer. */
  function retenirAcquitte(op: MutationWifi, reponse: ReponseMutation): void {
    const cle = cleFicheOperation(op);
    // The host's row as stored (its version and times) when the answer carries the record's.
    const stockee =
      op.type === 'upsert' && estObjet(reponse.record) && lireIdExterne(reponse.record.id) === lireIdExterne(op.record?.id)
        ? { ...op, record: reponse.record }
        : op;
    acquittes.delete(cle);
    acquittes.set(cle, { op: stockee, revision: lireRevision(reponse.revision), lecture: derniereLecture });
    etatAcquittes++;
  }

  /** The acknowledged changes the read numbered `numero` may not hold, oldest first; the others go. */
  function acquittesAPoser(numero: number, revision: number | null): MutationWifi[] {
    for (const [cle, a] of acquittes) {
      if (!lectureContient(a, numero, revision)) continue;
      acquittes.delete(cle);
      etatAcquittes++;
    }
    return [...acquittes.values()].map((a) => a.op);
  }

  function regler(op: MutationWifi, issue: IssueEnvoi): void {
    const attente = attentes.get(op.op_uuid);
    if (!attente) return;
    attentes.delete(op.op_uuid);
    attente(issue);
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
      // Where the host's numbers for this device stand: a storage put back to an older copy while
      // the tab kept its session is seen here, before its next change takes a number already used.
      continuerSequence(reponse.seq_appareil);
      if (numero < derniereMontree) return;
      derniereMontree = numero;
      const identifiant = estObjet(reponse.compte) && estTexte(reponse.compte.identifiant) ? reponse.compte.identifiant : ports.identifiantCourant();
      // The queue is read once the answer is here: a change queued during the read shows too.
      const file = fileVisible(identifiant);
      const cleFile = JSON.stringify(file);
      // The changes the host acknowledged after this read left: laid under the queue, as the host
      // applied them before anything still queued.
      const poses = estObjet(reponse.tables) ? acquittesAPoser(numero, lireRevision(reponse.revision)) : [];
      // The host's reply is the one already shown (it answered "unchanged"), the queue and the
      // acknowledged changes are the same and nothing replaced the working copy since: the root
      // holds this very state already.
      const montree = derniereAppliquee;
      if (
        montree &&
        montree.session === session &&
        montree.reponse === reponse &&
        montree.file === cleFile &&
        montree.acquittes === etatAcquittes &&
        montree.tables === ports.tablesSnapshot()
      )
        return;
      if (estObjet(reponse.structure)) ports.appliquerStructure(reponse.structure);
      if (estObjet(reponse.compte)) ports.appliquerCompte(reponse.compte);
      ports.setFileHorsLigneCourante(file);
      if (estObjet(reponse.tables)) ports.majTablesSnapshot(copieDeTravail(reponse.tables, [...poses, ...file]));
      derniereAppliquee = { session, reponse, file: cleFile, acquittes: etatAcquittes, tables: ports.tablesSnapshot() };
    } finally {
      if (--lecturesEnCours === 0) ports.setSynchroWifiEnCours(false);
    }
  }

  /**
   * A session kept without a token (a window started while the host was away): a silent
   * reconnection with the stored record, once the host answers. Answers the token, or "" with the
   * reason the run stops.
   */
  async function reprendreSession(): Promise<{ jeton: string; arret?: IssueEnvoi }> {
    if (!lireReconnexion()) return { jeton: '', arret: { type: 'horsLigne' } };
    const reponse = await connexion().then(
      (m) => m.reconnecterSilencieusement(),
      (): ReponseHote => ({ ok: false }),
    );
    if (reponse.ok === true && estTexte(reponse.token) && reponse.token !== '') {
      ports.changerJeton(reponse.token);
      ports.setWifiJoignable(true);
      return { jeton: reponse.token };
    }
    if (reponse.revoque === true) {
      const message = texteOu(reponse.erreur, TEXTES_COLLABORATEUR.revoqueSnapshot);
      ports.terminerSession(message);
      return { jeton: '', arret: { type: 'revoque', message } };
    }
    ports.setWifiJoignable(false);
    horsLigneConnu = true;
    return { jeton: '', arret: { type: 'horsLigne' } };
  }

  async function vider(): Promise<void> {
    const auteur = ports.identifiantCourant();
    if (!auteur) return;
    const session = ports.session();
    let jeton = ports.jeton();
    let arret: IssueEnvoi | null = null;
    let appliquees = 0;
    let nouvellesRetenues = false;
    // Numbers the host refused in a row: renumbering that keeps failing stops the run, never loops.
    let refusNumeros = 0;
    const envoyees = new Set<string>();
    // Records whose change met 409 in this run: their later changes are held, not sent.
    const retenues = new Set<string>();

    if (jeton === '') {
      const reprise = await reprendreSession();
      jeton = reprise.jeton;
      arret = reprise.arret ?? null;
    }
    // Changes an older page queued without a number are numbered once, so each answer moves a mark
    // instead of rewriting the whole stored queue.
    if (arret === null) numeroterAnciennes();
    try {
      // Read again once a pass is done: a change queued meanwhile goes in the same run, after the
      // ones before it, so the host sees this device's numbers rising.
      for (let suite = arret === null; suite; ) {
        const file = lireFileHorsLigne();
        const aEnvoyer = fileDuCompte(file, auteur).filter((o) => o.attente !== 'conflit' && !envoyees.has(o.op_uuid));
        // Sent in order with nobody else's change waiting below: an answer only moves the mark, so a
        // queue of thousands is not read again at each one.
        const marqueSeule = !autreCompteEnAttente(file, auteur);
        suite = aEnvoyer.length > 0;
        for (const op of aEnvoyer) {
          envoyees.add(op.op_uuid);
          if (retenues.has(cleFicheOperation(op))) {
            regler(op, { type: 'conflit' });
            continue;
          }
          const r = await envoyerMutation(jeton, op, op.force === true);
          if (r.revoque === true) {
            // Nothing is dropped: what the host already applied is answered as a resend next time.
            const message = texteOu(r.erreur, TEXTES_COLLABORATEUR.revoqueFile);
            if (ports.session() === session) ports.terminerSession(message);
            arret = { type: 'revoque', message };
            return;
          }
          if (r.horsLigne === true) {
            ports.setWifiJoignable(false);
            horsLigneConnu = true;
            arret = { type: 'horsLigne' };
            return;
          }
          ports.setWifiJoignable(true);
          horsLigneConnu = false;
          ports.marquerActivite();
          if (r.renumeroter === true || r.numeroRefuse === true) {
            // The number was the host's for another change of this device (its storage went back),
            // or refused as a number: the change is not acknowledged, it goes again under a new
            // number (or none), with the changes after it, read again from the queue.
            const gardes = r.renumeroter === true ? renumeroterFile(r.seq_appareil) : retirerNumero(op);
            if (!gardes || ++refusNumeros > 3) {
              arret = { type: 'horsLigne', message: TEXTES_COLLABORATEUR.numerosNonGardes };
              return;
            }
            envoyees.delete(op.op_uuid);
            break;
          }
          refusNumeros = 0;
          if (r.conflit === true) {
            // Held, never sent again with its number; its record's later changes wait with it.
            tenirOperation(op, estObjet(r.current) ? r.current : null, estObjet(r.supprime) ? lireSuppressionHote(r.supprime) : undefined);
            retenues.add(cleFicheOperation(op));
            nouvellesRetenues = true;
            regler(op, { type: 'conflit' });
          } else {
            // Applied, a resend, or refused for good (role, content, size): final either way.
            if (marqueSeule && op.seq !== undefined) marquerSequenceTraitee(op.seq);
            else marquerTraitee(op);
            if (r.ok === true) {
              appliquees++;
              retenirAcquitte(op, r);
              regler(op, { type: 'applique', record: estObjet(r.record) ? r.record : op.record });
            } else {
              regler(op, { type: 'refus', message: texteOu(r.erreur, TEXTES_COLLABORATEUR.refus) });
            }
          }
          // A session ended or replaced meanwhile: its account's operations wait for its next session.
          if (ports.session() !== session || ports.identifiantCourant() !== auteur) {
            arret = { type: 'horsLigne' };
            return;
          }
          jeton = suivreJeton();
        }
      }
    } finally {
      // The queue without what was answered for good: one write for the whole run.
      const file = fileDuCompte(compacterFile(), auteur);
      const memeSession = ports.session() === session;
      if (memeSession) {
        ports.setFileHorsLigneCourante(file);
        if (nouvellesRetenues) ports.montrerConflitsFile(conflitsDeLaFile(file, auteur));
      }
      // Changes the run did not settle stay queued; their callers learn why.
      if (arret !== null) for (const op of file) regler(op, arret);
    }
    if (arret === null && ports.session() === session && (appliquees > 0 || fileVisible(auteur).length === 0)) await rafraichirSnapshot(ports.jeton());
  }

  function viderFileHorsLigne(): Promise<void> {
    if (vidage) return vidage;
    const run = vider().finally(() => {
      vidage = null;
    });
    vidage = run;
    return run;
  }

  function synchroniser(): Promise<void> {
    if (battement) return battement;
    const jeton = ports.jeton();
    const auteur = ports.identifiantCourant();
    if (!ports.modeSecondaire() || !auteur || (jeton === '' && !lireReconnexion())) return Promise.resolve();
    const aEnvoyer = fileVisible(auteur).some((o) => o.attente !== 'conflit');
    const run = (aEnvoyer || jeton === '' ? viderFileHorsLigne() : rafraichirSnapshot(jeton)).finally(() => {
      battement = null;
    });
    battement = run;
    return run;
  }

  async function soumettreMutationExterne(changement: ChangementExterne): Promise<ResultatMutationExterne> {
    const auteur = ports.identifiantCourant();
    if (!auteur || (ports.jeton() === '' && !lireReconnexion())) return { ok: false, message: TEXTES_COLLABORATEUR.sessionInactive };
    const session = ports.session();
    const seq = prendreSequence();
    if (seq === null) return { ok: false, message: TEXTES_COLLABORATEUR.fileNonGardee };
    // No number left (undefined): queued without one, decided by its op_uuid and its row.
    // Queued before it is sent, with its number: a crash, a closed tab or a lost answer from here on
    // ends in a resend the host recognises, never in a change lost or applied twice.
    const { file, stockee } = ajouterFileHorsLigne(operationDuChangement(changement, auteur, seq));
    if (!stockee) return { ok: false, message: TEXTES_COLLABORATEUR.fileNonGardee };
    const op = file[file.length - 1];
    if (ports.session() === session) {
      ports.setFileHorsLigneCourante(fileDuCompte(file, auteur));
      ports.majTablesSnapshot(appliquerOperation(ports.tablesSnapshot(), op));
    }
    if (op.attente === 'conflit') {
      // An earlier change of this record waits for a choice: this one waits with it, and the dialog
      // shows it as the collaborator's latest version.
      if (ports.session() === session) ports.montrerConflitsFile(conflitsDeLaFile(fileDuCompte(file, auteur), auteur));
      return { ok: false, conflit: true, message: TEXTES_COLLABORATEUR.conflit };
    }
    // Earlier changes still wait (a long queue replaying): this one goes after them, and the form is
    // not kept waiting for all of them.
    const devant = fileDuCompte(file, auteur).some((o) => o.attente !== 'conflit' && o.op_uuid !== op.op_uuid);
    if (devant) {
      void viderFileHorsLigne();
      return { ok: true, horsLigne: true, record: op.record, message: horsLigneConnu ? TEXTES_COLLABORATEUR.horsLigne : TEXTES_COLLABORATEUR.enFile };
    }
    const issue = new Promise<IssueEnvoi>((resoudre) => attentes.set(op.op_uuid, resoudre));
    // A run that was ending when the change was queued did not take it: another one does.
    for (let essai = 0; essai < 3 && attentes.has(op.op_uuid); essai++) await viderFileHorsLigne();
    if (attentes.has(op.op_uuid)) regler(op, { type: 'horsLigne' });
    const r = await issue;
    switch (r.type) {
      case 'applique':
        return { ok: true, record: r.record ?? op.record };
      case 'horsLigne':
        return { ok: true, horsLigne: true, record: op.record, message: r.message ?? TEXTES_COLLABORATEUR.horsLigne };
      case 'conflit':
        return { ok: false, conflit: true, message: TEXTES_COLLABORATEUR.conflit };
      case 'revoque':
        return { ok: false, message: r.message };
      case 'refus':
        return { ok: false, message: r.message };
    }
  }

  /**
   * A held record settled on a collaborator's device: "distant" drops its held changes; "local"
   * drops them and queues, in the same write, one change of the collaborator's latest version made
   * from the row the dialog showed (over a deletion, a creation a person chose: forced). When that
   * row moved again, the host refuses it and the dialog shows the newer row. Nothing is written on
   * this device but its queue.
   */
  async function resoudreConflitWifi(conflit: ConflitSync, choix: ChoixConflit): Promise<void> {
    const auteur = ports.identifiantCourant();
    if (!ports.modeSecondaire() || !auteur) throw new Error(TEXTES_COLLABORATEUR.sessionInactive);
    const retenues = retenuesDeFiche(lireFileHorsLigne(), conflit.table, conflit.id, auteur);
    let remplacante: MutationWifi | undefined;
    const derniere = retenues[retenues.length - 1];
    const { base, supprimee } = choixSurLigne(conflit);
    // A deletion kept against a deletion: both sides agree and there is nothing to send. Sent, it
    // would name no row, and would delete one brought back since (a restore) without anyone seeing it.
    if (choix === 'local' && derniere && !(derniere.type === 'delete' && supprimee)) {
      const seq = prendreSequence();
      if (seq === null) throw new Error(TEXTES_COLLABORATEUR.choixNonGarde);
      const op_uuid = uuidV4();
      remplacante = {
        op_uuid,
        type: derniere.type,
        table: conflit.table,
        ...(derniere.type === 'upsert' ? { record: { ...derniere.record, op_uuid } } : { id: derniere.id }),
        // Over a deletion, the deletion itself is named: sent again after the host forgot this
        // change, it meets a deletion made since as a new conflict, never as this old choice.
        base_op: base,
        ...(supprimee && derniere.type === 'upsert' && { force: true }),
        base_version: (await regles()).versionDe(conflit.distant),
        ...(seq !== undefined && { seq }),
        cree_le: isoMaintenant(),
        auteur,
      };
    }
    const { file, stockee } = reglerFiche(conflit.table, conflit.id, auteur, remplacante);
    if (!stockee) throw new Error(TEXTES_COLLABORATEUR.choixNonGarde);
    ports.setFileHorsLigneCourante(fileDuCompte(file, auteur));
    ports.retirerConflit(conflit);
    if (remplacante) await viderFileHorsLigne();
    else await rafraichirSnapshot(suivreJeton());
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

/** How the host answered one queued change, as its sender learns it. */
type IssueEnvoi =
  | { type: 'applique'; record?: Readonly<Record<string, unknown>> }
  | { type: 'refus'; message: string }
  | { type: 'conflit' }
  | { type: 'horsLigne'; message?: string }
  | { type: 'revoque'; message: string };

/**
 * The queued form of a change: the record's own op_uuid when it has one (the record screen gives
 * every save a new one), the device's sequence number, and the row it was made from.
 */
function operationDuChangement(c: ChangementExterne, auteur: string, seq: number | undefined): MutationWifi {
  const opRecord = c.record?.op_uuid;
  const op: MutationWifi = {
    op_uuid: estTexte(opRecord) && opRecord !== '' ? opRecord : uuidV4(),
    type: c.type,
    table: c.table,
    ...(seq !== undefined && { seq }),
    cree_le: isoMaintenant(),
    auteur,
  };
  // The working copy shows the record under the change's op_uuid: a second edit names it as its base.
  // A change that does not name its row (a caller that does not know it) keeps the number rule:
  // read as a creation, it would be refused over the row it edits.
  if (c.base_op !== undefined) op.base_op = c.base_op;
  if (c.record !== undefined) op.record = { ...c.record, op_uuid: op.op_uuid };
  if (c.id !== undefined) op.id = c.id;
  if (c.base_version !== undefined) op.base_version = c.base_version;
  return op;
}
