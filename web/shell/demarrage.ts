// What the application does once, when the root first shows: decide whether this device works as the
// owner's or as a collaborator's, and read what the first screen needs. A plain async function of
// its services, so that the root applies one finished result and tests give their own services.
import type { StructureOrganisation } from '../documents/modele';
import { trouverPays } from '../forms/pays';
import { estShellNatif } from '../pont';
import { lireDonneesDemarrage, type DonneesDemarrage } from '../store/lecture-demarrage';
import { lireSessionUid, RAISON_DEMARRAGE } from '../team/session';
import type { CompteUtilisateur } from '../team/roles';
import {
  compterFichesLocales,
  compterFichesSnapshot,
  tablesModulesDuSnapshot,
  type ComptagesModules,
  type TablesSnapshot,
} from '../store/comptages';
import type { DetectionSecondaire, ReponseHote } from '../lan/connexion-collaborateur';
import {
  fenetreDuProprietaire,
  lireCompteMemorise,
  lireJetonWifi,
  lireReconnexion,
  memoriserJetonWifi,
} from '../lan/stockage-collaborateur';
import type { EtatServeurWifi } from '../lan/types';
import { lireCompteHote } from './compte-hote';
import { superposerStructure } from '../documents/structure';
import { estObjet } from '../valeurs';

/** Telephone field of the invitation form when the settings name no country. */
export const TELEPHONE_INVITATION_PAR_DEFAUT = '+242 ';

export interface ServicesDemarrage {
  detecterModeSecondaire(): Promise<DetectionSecondaire>;
  lireDonnees(): Promise<DonneesDemarrage>;
  lireSessionUid(): string | null;
  estShellNatif(): boolean;
  lireEtatServeurWifi(): Promise<EtatServeurWifi>;
  compterFichesLocales(): Promise<ComptagesModules>;
  lireJetonWifi(): string;
  lireReconnexion(): unknown;
  reconnecterSilencieusement(): Promise<ReponseHote>;
  lireSnapshotMaitre(jeton: string): Promise<ReponseHote>;
  memoriserJetonWifi(jeton: string | null): void;
  /** The account the last session showed, kept for a start while the host is away. */
  lireCompteMemorise(): unknown;
}

// The collaborator's connection code: a start that may be a collaborator's asks it, so it starts
// loading as soon as this module is evaluated, beside the page's other work; the owner's own window
// needs it only later. A failed load is tried again at the next call (a retried start-up).
let chargementConnexion: Promise<typeof import('../lan/connexion-collaborateur')> | null = null;
function connexion() {
  chargementConnexion ??= import('../lan/connexion-collaborateur').catch((e: unknown) => {
    chargementConnexion = null;
    throw e;
  });
  return chargementConnexion;
}
if (!fenetreDuProprietaire()) void connexion().catch(() => undefined);

export const servicesDemarrage: ServicesDemarrage = {
  detecterModeSecondaire: async () =>
    fenetreDuProprietaire() ? { estSecondaire: false } : (await connexion()).detecterModeSecondaire(),
  lireDonnees: lireDonneesDemarrage,
  lireSessionUid,
  estShellNatif,
  lireEtatServeurWifi: async () => (await import('../lan/commandes')).lireEtatServeurWifi(),
  compterFichesLocales,
  lireJetonWifi,
  lireReconnexion,
  reconnecterSilencieusement: async () => (await connexion()).reconnecterSilencieusement(),
  lireSnapshotMaitre: async (jeton) => (await connexion()).lireSnapshotMaitre(jeton),
  memoriserJetonWifi: (jeton) => memoriserJetonWifi(jeton),
  lireCompteMemorise,
};

interface DemarrageProprietaire {
  mode: 'proprietaire';
  comptes: CompteUtilisateur[];
  /** The unlocked account, or the first one behind the lock screen; none on a device never set up. */
  utilisateur: CompteUtilisateur | null;
  verrouille: boolean;
  raisonVerrouillage: string;
  /** The stored settings over the defaults; null when none is stored (the defaults stay). */
  structure: StructureOrganisation | null;
  telephoneInvitation: string;
  /** The stored invitations, or null when none is stored as a list. */
  invitations: unknown[] | null;
  /** The host's status, asked only where a native back-end exists. */
  etatServeurWifi: EtatServeurWifi | null;
  comptages: ComptagesModules;
}

export interface DemarrageCollaborateur {
  mode: 'collaborateur';
  detection: DetectionSecondaire;
  /** The session's token ("" when none is held). */
  jeton: string;
  wifiJoignable: boolean;
  /** The account the host sent; none shows the join screen. */
  utilisateur: CompteUtilisateur | null;
  structure: StructureOrganisation | null;
  tablesSnapshot: TablesSnapshot | null;
  comptages: ComptagesModules | null;
  messageRejoindre: string;
}

export type ResultatDemarrage = DemarrageProprietaire | DemarrageCollaborateur;

const texte = (v: unknown): string => (typeof v === 'string' ? v : '');

/** Rejects when the owner's database cannot be read: the root then offers to try again. */
export async function demarrerApplication(s: ServicesDemarrage = servicesDemarrage): Promise<ResultatDemarrage> {
  const detection = await s.detecterModeSecondaire();
  if (detection.estSecondaire) return demarrerCollaborateur(s, detection);

  // Independent reads, run together: none changes what another finds.
  const [donnees, etatServeurWifi, comptages] = await Promise.all([
    s.lireDonnees(),
    s.estShellNatif() ? s.lireEtatServeurWifi() : null,
    s.compterFichesLocales(),
  ]);
  const comptes = donnees.comptes as unknown as CompteUtilisateur[];
  let utilisateur: CompteUtilisateur | null = null;
  let verrouille = false;
  let raisonVerrouillage = '';
  if (comptes.length > 0) {
    const uid = s.lireSessionUid();
    const ouvert = uid === null ? undefined : comptes.find((c) => c.id === uid && c.actif === true);
    utilisateur = ouvert ?? comptes[0];
    if (!ouvert) {
      verrouille = true;
      raisonVerrouillage = RAISON_DEMARRAGE;
    }
  }

  const stockee = estObjet(donnees.structureStockee) ? donnees.structureStockee : null;
  const structure = stockee ? superposerStructure(stockee) : null;
  const telephoneInvitation = structure ? `${trouverPays(structure.paysCode).indicatif} ` : TELEPHONE_INVITATION_PAR_DEFAUT;
  return {
    mode: 'proprietaire',
    comptes,
    utilisateur,
    verrouille,
    raisonVerrouillage,
    structure,
    telephoneInvitation,
    invitations: donnees.invitations,
    etatServeurWifi,
    comptages,
  };
}

async function demarrerCollaborateur(s: ServicesDemarrage, detection: DetectionSecondaire): Promise<DemarrageCollaborateur> {
  const resultat: DemarrageCollaborateur = {
    mode: 'collaborateur',
    detection,
    jeton: '',
    wifiJoignable: false,
    utilisateur: null,
    structure: null,
    tablesSnapshot: null,
    comptages: null,
    messageRejoindre: '',
  };
  let jeton = s.lireJetonWifi();
  const avecRegistre = s.lireReconnexion() !== null;
  if (jeton === '' && avecRegistre) {
    const reponse = await s.reconnecterSilencieusement();
    if (reponse.ok === true && texte(reponse.token) !== '') jeton = texte(reponse.token);
    else if (reponse.revoque === true) {
      resultat.messageRejoindre = texte(reponse.erreur);
      return resultat;
    } else return sessionHorsLigne(s, resultat, '');
  }
  if (jeton === '') return resultat;

  const snapshot = await s.lireSnapshotMaitre(jeton);
  const compte = snapshot.ok === true ? lireCompteHote(snapshot.compte) : null;
  if (compte) {
    resultat.jeton = s.lireJetonWifi() || jeton;
    resultat.wifiJoignable = true;
    resultat.utilisateur = compte;
    if (estObjet(snapshot.structure)) resultat.structure = superposerStructure(snapshot.structure);
    if (estObjet(snapshot.tables)) {
      resultat.tablesSnapshot = tablesModulesDuSnapshot(snapshot.tables);
      resultat.comptages = compterFichesSnapshot(resultat.tablesSnapshot);
    }
    return resultat;
  }
  // Only a refusal ends the session: a host out of reach keeps the token for when it answers again.
  if (snapshot.revoque === true) {
    s.memoriserJetonWifi(null);
    resultat.messageRejoindre = texte(snapshot.erreur);
    return resultat;
  }
  return sessionHorsLigne(s, resultat, s.lireJetonWifi() || jeton);
}

/**
 * A session the device holds (its token, or a reconnection record) while the host does not answer:
 * the frame opens on the account the last session showed, with the queued changes and no host data
 * yet; the cycle reconnects and sends once the host answers. The join screen would promise that
 * the changes leave at the host's return while nothing would send them. Without a remembered account
 * (a session opened by an older version) the identifier of the record, as a reader, until the host
 * sends the account.
 */
function sessionHorsLigne(s: ServicesDemarrage, resultat: DemarrageCollaborateur, jeton: string): DemarrageCollaborateur {
  const registre = s.lireReconnexion() as { identifiant?: unknown } | null;
  const compte = lireCompteHote(s.lireCompteMemorise()) ?? lireCompteHote(registre ? { identifiant: registre.identifiant, role: 'lecteur' } : null);
  if (!compte) return resultat;
  return { ...resultat, jeton, utilisateur: compte, tablesSnapshot: {}, comptages: compterFichesSnapshot({}) };
}
