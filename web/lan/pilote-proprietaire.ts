// The owner's side of collaboration: the cycle that takes collaborators' changes back from the LAN
// host into the owner's database and pushes the owner's data out again, the decision on a join
// request, and the stop of sharing. The root component owns one pilot (useCycleProprietaire) and
// hands it its state through `PortsProprietaire`.
import { estShellNatif } from '../pont';
import {
  appliquerFicheTiree,
  appliquerSuppressionTiree,
  baseLocale,
  journaliser,
  utilisateurActeur,
  type ConflitSync,
  type LigneLibre,
} from '../store';
import { texteErreur } from '../valeurs';
import { modifierComptes, modifierInvitationsStockees, suivreModificationsSnapshot } from '../store/lecteurs-lan';
import {
  arreterServeurWifi,
  deciderDemandeWifi,
  demarrerServeurWifi,
  publierSnapshotWifi,
  tirerEtConfirmerMutationsWifi,
} from './commandes';
import { cleInvitation, comptesMisAJourParHote, fusionnerInvitations, lireOperationTiree } from './fusion-tirage';
import { construireObjetSnapshot, type SnapshotWifi, type SourcesSnapshot } from './snapshot';
import {
  ajouterTirage,
  ecrireTirageEnAttente,
  lireTirageEnAttente,
  tirageEstVide,
  type TirageEnAttente,
} from './tirage-en-attente';
import { etatApresTirage, etatWifiInactif, type EtatServeurWifi, type ReponseTirage } from './types';

/** Texts of the Équipe screen's message line written here. */
export const MESSAGES_PILOTE = {
  echecDecision: 'Impossible de traiter cette demande pour le moment.',
  acceptee: (nom: string) => `${nom} est connecté à l'équipe : données et droits synchronisés.`,
  refusee: (nom: string) => `Demande de ${nom} refusée.`,
  prefixeEnAttente: "Des modifications de collaborateurs attendent d'être enregistrées : ",
} as const;

/** Consecutive cycles whose writes failed before the owner is told. */
const ECHECS_AVANT_MESSAGE = 3;

/** While changes are followed, an idle cycle still pushes after this many cycles without a push. */
const CYCLES_ENTRE_PUBLICATIONS = 15;

/** The root's state as the pilot reads and changes it. Readers give the latest value. */
export interface PortsProprietaire {
  etatServeur(): EtatServeurWifi;
  majEtatServeur(maj: (etat: EtatServeurWifi) => EtatServeurWifi): void;
  sourcesSnapshot(): SourcesSnapshot;
  /** `comptesCharges` := the accounts as stored now. */
  comptesCharges(comptes: LigneLibre[]): void;
  /** `listeInvitations` := the list as stored now. */
  invitationsChargees(liste: unknown[]): void;
  recompterFiches(): Promise<void> | void;
  majMessageEquipe(maj: (message: string) => string): void;
  /** The unlocked account's identifier, if any. */
  identifiantCourant(): string | null | undefined;
  /** Pulled changes that met a newer row of the owner: for the conflict dialog (they are stored). */
  conflitsRecus(conflits: readonly ConflitSync[]): void;
}

export interface PiloteProprietaire {
  /** One collaboration cycle; a call while one runs gets that cycle's promise. Never rejects. */
  tirerEtAppliquerMutations(): Promise<void>;
  /**
   * One cycle that starts after this call: a running one is awaited first, as its pull may predate
   * what the caller needs the host to have handed over. Never rejects.
   */
  cycleApresAppel(): Promise<void>;
  /** The owner's answer to a join request; reports through the message line. Never rejects. */
  deciderDemande(demandeId: string, accepter: boolean, nom: string): Promise<void>;
  /** Starts the host on port 47820 with a fresh snapshot; answers its status. Rejects if the start fails. */
  demarrerPartageWifi(): Promise<EtatServeurWifi>;
  /** Stops the host, then takes back what collaborators wrote up to the stop. Rejects if the stop fails. */
  arreterPartageWifi(): Promise<void>;
  /**
   * Follows the owner's database: while followed, a cycle that pulled nothing pushes only when the
   * data changed since the last push (an idle cycle is then one pull). Unfollowed, every cycle
   * pushes. Answers the function that stops following.
   */
  suivreModifications(): () => void;
  /**
   * Pushes a fresh snapshot unless pulled changes still wait to be written (the host no longer holds
   * them, so a push now would erase them from its copy; the cycle pushes once they are written).
   * Answers whether it pushed. Rejects when the push fails.
   */
  publierSnapshot(): Promise<boolean>;
}

export function creerPiloteProprietaire(ports: PortsProprietaire): PiloteProprietaire {
  let attente: TirageEnAttente = lireTirageEnAttente();
  let cycleEnCours: Promise<void> | null = null;
  let decisionEnCours: Promise<void> | null = null;
  let echecsConsecutifs = 0;
  // Invitations the host is known to have held. The host only ever holds a copy of an earlier owner
  // list, so one it held and no longer holds was dropped by the owner; one it never held is new.
  const clesConnuesHote = new Set<string>();
  let publicationDepuisTirage: string[] | null = null;
  // What the host's copy may lack: a push is due when the database or the root's fallbacks changed.
  let suivis = 0;
  let donneesModifiees = true;
  let sourcesPubliees: SourcesSnapshot | null = null;
  let cyclesSansPublication = 0;

  function publicationDue(): boolean {
    if (suivis === 0 || donneesModifiees || cyclesSansPublication + 1 >= CYCLES_ENTRE_PUBLICATIONS) return true;
    const s = ports.sourcesSnapshot();
    return (
      sourcesPubliees === null ||
      s.structureParDefaut !== sourcesPubliees.structureParDefaut ||
      s.structureCourante !== sourcesPubliees.structureCourante ||
      s.listeInvitations !== sourcesPubliees.listeInvitations
    );
  }

  function noterTirage(tirage: ReponseTirage): void {
    if (tirage.invitations_maj) {
      for (const inv of tirage.invitations_maj) {
        const cle = cleInvitation(inv);
        if (cle !== null) clesConnuesHote.add(cle);
      }
    } else if (publicationDepuisTirage) {
      // No host-side change since the last pull: the host took our last push's list as it was.
      for (const cle of publicationDepuisTirage) clesConnuesHote.add(cle);
    }
    publicationDepuisTirage = null;
  }

  /** Writes what waits, in order; stops at the first failure and keeps it and what follows. */
  async function appliquerAttente(): Promise<{ appliquees: number; erreur: unknown }> {
    let appliquees = 0;
    let faites = 0;
    const conflits: ConflitSync[] = [];
    try {
      for (const entree of attente.mutations) {
        const op = lireOperationTiree(entree, (t) => baseLocale.estTableModule(t));
        if (op.type === 'upsert') {
          // Checked against the owner's row as it is now, not as the host last saw it: an edit the
          // owner made since the last push must not be written over. The store's reader of outside
          // rows keeps the sample and training flags the owner's.
          const issue = await appliquerFicheTiree(op.table, op.record, op.utilisateur, op.base);
          if (!issue.ok) conflits.push(issue.conflit);
        } else if (op.type === 'delete') {
          // Same check for a deletion: a record the owner edited since the collaborator saw it is
          // not deleted unseen.
          const issue = await appliquerSuppressionTiree(op.table, op.id, op.utilisateur, op.base);
          if (!issue.ok) conflits.push(issue.conflit);
        }
        if (op.type !== 'ignoree') appliquees++;
        faites++;
      }
      attente = { ...attente, mutations: [] };
      faites = 0;

      const comptesMaj = attente.comptes_maj;
      if (comptesMaj !== null) {
        if (comptesMaj.length > 0) {
          ports.comptesCharges(await modifierComptes((locaux) => comptesMisAJourParHote(locaux, comptesMaj)));
        }
        attente = { ...attente, comptes_maj: null };
      }

      const invitationsMaj = attente.invitations_maj;
      if (invitationsMaj !== null) {
        const liste = await modifierInvitationsStockees((stockee) =>
          fusionnerInvitations(stockee ?? ports.sourcesSnapshot().listeInvitations, invitationsMaj, clesConnuesHote),
        );
        ports.invitationsChargees(liste);
        attente = { ...attente, invitations_maj: null };
      }
      return { appliquees, erreur: null };
    } catch (e) {
      if (faites > 0) attente = { ...attente, mutations: attente.mutations.slice(faites) };
      return { appliquees, erreur: e ?? new Error('Écriture impossible.') };
    } finally {
      ecrireTirageEnAttente(attente);
      if (conflits.length > 0) ports.conflitsRecus(conflits);
    }
  }

  /**
   * `duCycle`: this push follows the cycle's own pull with nothing in between, so if the next pull
   * reports no host-side invitation change, the host took this list.
   */
  async function publier(duCycle: boolean): Promise<void> {
    const sources = ports.sourcesSnapshot();
    // Cleared before the read: a write that lands during it marks the data changed again.
    donneesModifiees = false;
    let snapshot: SnapshotWifi;
    try {
      snapshot = await construireObjetSnapshot(sources);
      await publierSnapshotWifi(JSON.stringify(snapshot));
    } catch (e) {
      donneesModifiees = true;
      throw e;
    }
    sourcesPubliees = {
      structureParDefaut: sources.structureParDefaut,
      structureCourante: sources.structureCourante,
      listeInvitations: sources.listeInvitations,
    };
    cyclesSansPublication = 0;
    if (duCycle) {
      publicationDepuisTirage = snapshot.invitations.map(cleInvitation).filter((c): c is string => c !== null);
    }
  }

  async function cycle(): Promise<void> {
    let tirage: ReponseTirage;
    try {
      tirage = await tirerEtConfirmerMutationsWifi();
    } catch {
      return; // Host unreachable or refusing: nothing was handed over; the next cycle tries again.
    }
    noterTirage(tirage);
    attente = ajouterTirage(attente, tirage);
    // Anything pulled is pushed back as the owner has it, also when the owner's rows did not change:
    // a write already applied (same op_uuid), a refused account field or a dropped table still left
    // the host's copy different from the owner's data.
    const rienTire = tirageEstVide(attente);
    // On disk before any write: a crash from here on replays the same entries, which the writers
    // recognise by op_uuid.
    ecrireTirageEnAttente(attente);
    ports.majEtatServeur((etat) => etatApresTirage(etat, tirage));

    const { appliquees, erreur } = await appliquerAttente();
    if (appliquees > 0) {
      try {
        await ports.recompterFiches();
      } catch {
        // A count that fails to refresh is redrawn at the next change; the data are written.
      }
    }
    if (erreur !== null) {
      echecsConsecutifs++;
      if (echecsConsecutifs >= ECHECS_AVANT_MESSAGE) {
        ports.majMessageEquipe(() => MESSAGES_PILOTE.prefixeEnAttente + texteErreur(erreur));
      }
      return;
    }
    if (echecsConsecutifs >= ECHECS_AVANT_MESSAGE) {
      ports.majMessageEquipe((m) => (m.startsWith(MESSAGES_PILOTE.prefixeEnAttente) ? '' : m));
    }
    echecsConsecutifs = 0;
    if (rienTire && !publicationDue()) {
      cyclesSansPublication++;
      return;
    }
    try {
      await publier(true);
    } catch {
      // The host keeps its copy (with the collaborators' rows); the next cycle pushes again.
    }
  }

  function lancerCycle(): Promise<void> {
    const p = cycle().finally(() => {
      if (cycleEnCours === p) cycleEnCours = null;
    });
    cycleEnCours = p;
    return p;
  }

  function tirerEtAppliquerMutations(): Promise<void> {
    if (cycleEnCours) return cycleEnCours;
    if (!ports.etatServeur().actif || !estShellNatif()) return Promise.resolve();
    return lancerCycle();
  }

  async function cycleApresAppel(): Promise<void> {
    while (cycleEnCours) await cycleEnCours;
    await tirerEtAppliquerMutations();
  }

  function deciderDemande(demandeId: string, accepter: boolean, nom: string): Promise<void> {
    if (decisionEnCours) return decisionEnCours;
    const p = (async () => {
      try {
        const etat = await deciderDemandeWifi(demandeId, accepter);
        ports.majEtatServeur(() => etat);
        await tirerEtAppliquerMutations();
        await journaliser(
          utilisateurActeur(ports.identifiantCourant()),
          accepter ? 'APPROBATION_WIFI' : 'REFUS_WIFI',
          nom,
          demandeId.slice(0, 12),
        );
        ports.majMessageEquipe(() => (accepter ? MESSAGES_PILOTE.acceptee(nom) : MESSAGES_PILOTE.refusee(nom)));
      } catch {
        ports.majMessageEquipe(() => MESSAGES_PILOTE.echecDecision);
      }
    })().finally(() => {
      decisionEnCours = null;
    });
    decisionEnCours = p;
    return p;
  }

  async function demarrerPartageWifi(): Promise<EtatServeurWifi> {
    const sources = ports.sourcesSnapshot();
    donneesModifiees = false;
    try {
      return await demarrerServeurWifi(JSON.stringify(await construireObjetSnapshot(sources)));
    } catch (e) {
      donneesModifiees = true;
      throw e;
    }
  }

  async function arreterPartageWifi(): Promise<void> {
    await arreterServeurWifi();
    // Writes the host acknowledged up to the stop are in its log: one last pull takes them, whatever
    // the running flag says now. A running cycle finishes first; no other can start in between.
    while (cycleEnCours) await cycleEnCours;
    if (estShellNatif()) await lancerCycle();
    ports.majEtatServeur(() => etatWifiInactif);
  }

  function suivreModifications(): () => void {
    suivis++;
    const arreter = suivreModificationsSnapshot(() => {
      donneesModifiees = true;
    });
    let actif = true;
    return () => {
      if (!actif) return;
      actif = false;
      suivis--;
      arreter();
    };
  }

  async function publierSnapshot(): Promise<boolean> {
    if (!tirageEstVide(attente)) return false;
    await publier(false);
    return true;
  }

  return {
    tirerEtAppliquerMutations,
    cycleApresAppel,
    deciderDemande,
    demarrerPartageWifi,
    arreterPartageWifi,
    suivreModifications,
    publierSnapshot,
  };
}
