// The owner's side of collaboration: the cycle that takes collaborators' changes back from the LAN
// host into the owner's database and pushes the owner's data out again, the decision on a join
// request, and the stop of sharing. The root component owns one pilot (useCycleProprietaire) and
// hands it its state through `PortsProprietaire`.
import { estShellNatif } from '../pont';
import {
  appliquerChangementsTires,
  baseLocale,
  journaliser,
  utilisateurActeur,
  type ChangementTire,
  type ConflitSync,
  type LigneLibre,
} from '../store';
import { estObjet, texteErreur } from '../valeurs';
import { modifierComptes, modifierInvitationsStockees, suivreModificationsSnapshot } from '../store/lecteurs-lan';
import {
  arreterServeurWifi,
  confirmerMutationsWifi,
  deciderDemandeWifi,
  demarrerServeurWifi,
  publierSnapshotWifi,
  tirerMutationsWifi,
} from './commandes';
import { cleInvitation, comptesMisAJourParHote, fusionnerInvitations, lireChangementTire, numeroTire } from './fusion-tirage';
import { creerTablesPubliees, preparerPublication, type Publication, type SourcesSnapshot } from './snapshot';
import { etatApresTirage, etatWifiInactif, type EntreeTirage, type EtatServeurWifi, type ReponseTirage } from './types';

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

/**
 * Pulled entries written per IndexedDB transaction: large enough that a pull of thousands costs a
 * few dozen commits, small enough that a transaction stays short beside the owner's own writes and
 * a window closed mid-way loses little work (the host hands the unconfirmed entries over again).
 */
export const ENTREES_PAR_TRANSACTION = 250;

/** Pulls one cycle makes at most while the host says more wait: the next cycle goes on. */
const TIRAGES_MAX_PAR_CYCLE = 50;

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
   * data changed since the last push (an idle cycle is then one pull), and a push reads and sends
   * only the module tables that changed. Unfollowed, every cycle pushes every table, read again.
   * Answers the function that stops following.
   */
  suivreModifications(): () => void;
  /**
   * Pushes a fresh snapshot (the host lays the entries it still holds on it). Answers whether it
   * pushed. Rejects when the push fails.
   */
  publierSnapshot(): Promise<boolean>;
}

/** Module tables a pull's entries name. */
function tablesTirees(tirage: ReponseTirage): string[] {
  const noms = new Set<string>();
  for (const e of tirage.mutations ?? []) if (estObjet(e) && baseLocale.estTableModule(e.table)) noms.add(e.table);
  return [...noms];
}

/** What one cycle wrote: the module changes it handled (written, already stored or in conflict). */
interface BilanCycle {
  traites: number;
  conflits: ConflitSync[];
}

export function creerPiloteProprietaire(ports: PortsProprietaire): PiloteProprietaire {
  let cycleEnCours: Promise<void> | null = null;
  // A push asked for outside the cycle (a new invitation). It never runs beside a cycle: a snapshot
  // read before the cycle's commit and pushed after its confirmation would take the confirmed rows
  // off the host's copy, which lays on a snapshot only the entries not yet confirmed.
  let publicationEnCours: Promise<void> | null = null;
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
  // Each module table's text from one push to the next, and which of them the host holds.
  const tables = creerTablesPubliees();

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

  /**
   * The host's account and invitation changes, each merged in its own transaction. Answers whether
   * the pull held any.
   */
  async function fusionnerComptesEtInvitations(tirage: ReponseTirage): Promise<boolean> {
    const comptesMaj = tirage.comptes_maj;
    if (comptesMaj && comptesMaj.length > 0) {
      ports.comptesCharges(await modifierComptes((locaux) => comptesMisAJourParHote(locaux, comptesMaj)));
    }
    const invitationsMaj = tirage.invitations_maj;
    if (invitationsMaj) {
      const liste = await modifierInvitationsStockees((stockee) =>
        fusionnerInvitations(stockee ?? ports.sourcesSnapshot().listeInvitations, invitationsMaj, clesConnuesHote),
      );
      ports.invitationsChargees(liste);
    }
    return comptesMaj != null || invitationsMaj != null;
  }

  /**
   * Tells the host what is on disk: the entries up to `jusqua`, and the account and invitation
   * changes of this pull (merged before any entry is written). An older host, which numbers nothing,
   * has nothing to keep.
   */
  function confirmer(tirage: ReponseTirage, jusqua: number): Promise<unknown> {
    if (tirage.jusqua === undefined) return Promise.resolve();
    return confirmerMutationsWifi(jusqua, tirage.comptes_gen ?? 0, tirage.invitations_gen ?? 0);
  }

  /**
   * Writes one pull's entries in order, a transaction at a time, each confirmed once committed.
   * A failure stops at the transaction that failed: it and what follows stay with the host.
   */
  async function ecrireTirage(tirage: ReponseTirage, bilan: BilanCycle): Promise<void> {
    const entrees: readonly EntreeTirage[] = tirage.mutations ?? [];
    // Handed over oldest first: what lies below the first was confirmed already.
    const plancher = entrees.length > 0 ? numeroTire(entrees[0]) : null;
    for (let debut = 0; debut < entrees.length; debut += ENTREES_PAR_TRANSACTION) {
      const lot = entrees.slice(debut, debut + ENTREES_PAR_TRANSACTION);
      const changements = lot
        .map((e) => lireChangementTire(e, (t) => baseLocale.estTableModule(t)))
        .filter((c): c is ChangementTire => c !== null);
      const { conflits } = await appliquerChangementsTires(changements, plancher);
      // A change already stored counts too: the counts and the host's copy follow the owner's rows.
      bilan.traites += changements.length;
      if (conflits.length > 0) {
        bilan.conflits.push(...conflits);
        // Stored with the batch: shown at once, and again after a reload until the owner chooses.
        ports.conflitsRecus(conflits);
      }
      const numeros = lot.map(numeroTire).filter((n): n is number => n !== null);
      // An entry dropped as unusable is confirmed with its batch: it would fail the same way again.
      await confirmer(tirage, numeros.length > 0 ? Math.max(...numeros) : (tirage.jusqua ?? 0));
    }
  }

  /**
   * Reads what changed and pushes it: the tables whose rows may have changed, and those the host does
   * not hold; the others are kept by the host. When the host refuses (it does not hold what this
   * window thought: another window pushed, the host started again) every table goes, at once.
   */
  async function envoyer(sources: SourcesSnapshot): Promise<Publication> {
    // Unfollowed, no write is seen: no text may serve again.
    if (suivis === 0) tables.marquerModifiees('toutes');
    let publication = await preparerPublication(sources, tables);
    try {
      await publierSnapshotWifi(publication.texte);
    } catch (e) {
      tables.oublierHote();
      if (!publication.partielle) throw e;
      publication = await preparerPublication(sources, tables, true);
      await publierSnapshotWifi(publication.texte);
    }
    publication.acceptee();
    return publication;
  }

  /**
   * `duCycle`: this push follows the cycle's own pull with nothing in between, so if the next pull
   * reports no host-side invitation change, the host took this list.
   */
  async function publier(duCycle: boolean): Promise<void> {
    const sources = ports.sourcesSnapshot();
    // Cleared before the read: a write that lands during it marks the data changed again.
    donneesModifiees = false;
    let publication: Publication;
    try {
      publication = await envoyer(sources);
    } catch (e) {
      donneesModifiees = true;
      tables.oublierHote();
      throw e;
    }
    sourcesPubliees = {
      structureParDefaut: sources.structureParDefaut,
      structureCourante: sources.structureCourante,
      listeInvitations: sources.listeInvitations,
    };
    cyclesSansPublication = 0;
    if (duCycle) {
      publicationDepuisTirage = publication.invitations.map(cleInvitation).filter((c): c is string => c !== null);
    }
  }

  async function cycle(): Promise<void> {
    while (publicationEnCours) await publicationEnCours.catch(() => undefined);
    let tirage: ReponseTirage;
    try {
      tirage = await tirerMutationsWifi();
    } catch {
      return; // Host unreachable or refusing: it keeps everything; the next cycle tries again.
    }
    const bilan: BilanCycle = { traites: 0, conflits: [] };
    // Anything pulled is pushed back as the owner has it, also when the owner's rows did not change:
    // a write already applied (same op_uuid), a refused account field or a dropped table still left
    // the host's copy different from the owner's data.
    let rienTire = true;
    let erreur: unknown = null;
    try {
      for (let tour = 1; ; tour++) {
        // Whatever the owner does with them (written, already stored, a conflict), the host's copy
        // of these tables took them: the push must carry the owner's rows.
        tables.marquerModifiees(tablesTirees(tirage));
        noterTirage(tirage);
        ports.majEtatServeur((etat) => etatApresTirage(etat, tirage));
        const entrees = tirage.mutations ?? [];
        if (await fusionnerComptesEtInvitations(tirage)) {
          rienTire = false;
          if (entrees.length === 0) await confirmer(tirage, tirage.jusqua ?? 0);
        }
        if (entrees.length > 0) rienTire = false;
        await ecrireTirage(tirage, bilan);
        if (tirage.encore !== true || entrees.length === 0 || tour >= TIRAGES_MAX_PAR_CYCLE) break;
        tirage = await tirerMutationsWifi();
      }
    } catch (e) {
      erreur = e ?? new Error('Écriture impossible.');
    }
    if (bilan.traites > 0) {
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
      // After the confirmations: the host then lays on the owner's copy only what it still holds.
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
    if (suivis === 0) tables.marquerModifiees('toutes');
    try {
      const publication = await preparerPublication(sources, tables, true);
      const etat = await demarrerServeurWifi(publication.texte);
      publication.acceptee();
      return etat;
    } catch (e) {
      donneesModifiees = true;
      tables.oublierHote();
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
    // Writes made while no one followed were not seen: every table's text is built again and pushed.
    if (suivis === 0) {
      tables.marquerModifiees('toutes');
      donneesModifiees = true;
    }
    suivis++;
    const arreter = suivreModificationsSnapshot((touchees) => {
      donneesModifiees = true;
      tables.marquerModifiees(touchees);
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
    while (cycleEnCours || publicationEnCours) await (cycleEnCours ?? publicationEnCours)?.catch(() => undefined);
    const p = publier(false);
    publicationEnCours = p;
    try {
      await p;
    } finally {
      if (publicationEnCours === p) publicationEnCours = null;
    }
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
