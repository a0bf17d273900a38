// The Équipe screen: sharing on the local network, connected devices, inviting collaborators with a
// code, a QR Code and a WhatsApp message, the owner's check of a code, the accounts, sync packages and
// the access report. Its form and message live in the root (useEtatEquipe, `messageEquipe`), so they
// outlive a visit.
import { useEffect, useMemo, useRef, useState, type ChangeEvent, type CSSProperties, type FormEvent } from 'react';
import { texteErreur } from '../valeurs';
import { imprimerDocumentA4 } from '../documents/impression';
import type { DocumentA4, StructureOrganisation } from '../documents/modele';
import type { Orientation } from '../documents/preferences';
import { dateDuJour } from '../forms/dates';
import { debloquerCompteWifi, lireEtatServeurWifi, revoquerSessionWifi } from '../lan/commandes';
import { etatWifiInactif, type EtatServeurWifi } from '../lan/types';
import type { PiloteProprietaire } from '../lan/pilote-proprietaire';
import { imageIcone } from '../ui/icones';
import { ZoneDefilante } from '../ui/ZoneDefilante';
import { copierTexte } from '../ui/presse-papiers';
import { importerPaquetSync, utilisateurActeur, type ConflitSync } from '../store';
import { exporterPaquetSync } from './paquet-fichier';
import { chiffresSeulement } from './deverrouillage';
import {
  lignesAppareils,
  MESSAGES_ECRAN_EQUIPE,
  nomBaseFichierEquipe,
  optionsRapportEquipe,
  texteAffiche,
} from './ecran-equipe';
import {
  basculerCollaborateur,
  creerCollaborateur,
  envoyerInvitationWhatsApp,
  renouvelerInvitation,
  validerCodeSaisi,
  type ContexteEquipe,
} from './equipe';
import { genererQrSvg, texteTientDansQr } from './qr';
import { basculerPartageWifi, retirerAppareil, type ContextePartageWifi } from './partage-wifi';
import { debloquerCompte, lignesComptesBloques } from './comptes-bloques';
import { ComptesBloques } from './ComptesBloques';
import type { InvitationEquipe } from './invitations';
import { libelleRole, type CompteUtilisateur } from './roles';
import type { ChampsInvitation, EtatEquipe } from './useEtatEquipe';
import './EcranEquipe.css';

/** A document the root shows in its A4 viewer, built again for each orientation chosen there. */
export interface DocumentEquipe {
  nomBaseFichier: string;
  orientation: Orientation;
  construireOptions: (orientation: Orientation) => DocumentA4;
}

interface ProprietesEcranEquipe {
  /** The screen's state, held by the root. */
  etat: EtatEquipe;
  /** The unlocked account: journal entries and the owner's name in the WhatsApp message. */
  utilisateur: CompteUtilisateur | null;
  structureCourante: StructureOrganisation;
  comptesCharges: readonly CompteUtilisateur[];
  setComptesCharges: (comptes: CompteUtilisateur[]) => void;
  setListeInvitations: (liste: InvitationEquipe[]) => void;
  /** The invitation form's WhatsApp number, set at start-up from the organisation's country. */
  telephoneInvitation: string;
  setTelephoneInvitation: (telephone: string) => void;
  etatServeurWifi: EtatServeurWifi;
  setEtatServeurWifi: (etat: EtatServeurWifi) => void;
  /** The message line; join decisions write it too. */
  messageEquipe: string;
  setMessageEquipe: (message: string) => void;
  /** The root's collaboration pilot (useCycleProprietaire). */
  pilote: Pick<PiloteProprietaire, 'demarrerPartageWifi' | 'cycleApresAppel' | 'arreterPartageWifi' | 'publierSnapshot'>;
  /** The compact phone layout: the invitation block in one column. */
  telephoneCompact: boolean;
  recompterFiches: () => Promise<void> | void;
  /** Appends an imported package's conflicts to the root's waiting list. */
  onConflits: (conflits: ConflitSync[]) => void;
  /** Shows the access report in the root's A4 viewer. */
  onAfficherDocument: (document: DocumentEquipe) => void;
}

type ContexteEcran = ContexteEquipe<EtatServeurWifi> & ContextePartageWifi<EtatServeurWifi>;

/** How often the open screen reads the host's status for accounts locked by wrong PINs. */
const INTERVALLE_RELECTURE_MS = 5000;

/** `--zorvel-ratio` and the phone column of a field of the form grid. */
const place = (ratio: number, mobile: 'full' | 'half') => ({
  style: { '--zorvel-ratio': ratio } as CSSProperties,
  'data-mob-col': mobile,
});

export function EcranEquipe(p: ProprietesEcranEquipe) {
  const { etat: e, etatServeurWifi } = p;
  const derniers = useRef(p);
  derniers.current = p;
  // The status as the actions read it between renders: the root's latest, or what an action set since.
  const etatServeur = useRef(etatServeurWifi);
  const etatRecu = useRef(etatServeurWifi);
  if (etatServeurWifi !== etatRecu.current) {
    etatRecu.current = etatServeurWifi;
    etatServeur.current = etatServeurWifi;
  }
  const [impression, setImpression] = useState(false);

  function modifierEtatServeur(etat: EtatServeurWifi) {
    etatServeur.current = etat;
    derniers.current.setEtatServeurWifi(etat);
  }

  function contexte(): ContexteEcran {
    const d = () => derniers.current;
    return {
      utilisateur: d().utilisateur,
      etatServeur: () => etatServeur.current,
      origine: window.location.origin,
      hote: {
        demarrer: () => d().pilote.demarrerPartageWifi(),
        publierSnapshot: () => d().pilote.publierSnapshot(),
        cycle: () => d().pilote.cycleApresAppel(),
        revoquerSession: revoquerSessionWifi,
      },
      arreter: async () => {
        await d().pilote.arreterPartageWifi();
        modifierEtatServeur(etatWifiInactif);
      },
      etatServeurModifie: modifierEtatServeur,
      comptesRecharges: (comptes) => d().setComptesCharges(comptes),
      invitationsModifiees: (liste, courante) => {
        d().setListeInvitations(liste);
        if (courante) d().etat.setInvitationCourante(courante);
      },
      invitationCourante: () => d().etat.invitationCourante,
      invitationCouranteModifiee: (invitation) => d().etat.setInvitationCourante(invitation),
      viderFormulaire: () => d().etat.viderIdentite(),
      viderCode: () => d().etat.setCodeSaisi(''),
      message: (texte) => d().setMessageEquipe(texte),
    };
  }

  /** One team action at a time; a failure it did not report itself lands in the message line. */
  function agir(corps: (ctx: ContexteEcran) => Promise<void>) {
    const ctx = contexte();
    void e.uneAction(() => corps(ctx)).catch((err: unknown) => ctx.message(MESSAGES_ECRAN_EQUIPE.echecAction + texteErreur(err)));
  }

  const acteur = () => utilisateurActeur(derniers.current.utilisateur?.identifiant);

  function inviter(ev: FormEvent) {
    ev.preventDefault();
    const { champs } = e;
    agir((ctx) => creerCollaborateur({ ...champs, telephone: derniers.current.telephoneInvitation }, ctx));
  }

  function valider(ev: FormEvent) {
    ev.preventDefault();
    const code = e.codeSaisi;
    agir((ctx) => validerCodeSaisi(code, ctx));
  }

  function importer(ev: ChangeEvent<HTMLInputElement>) {
    // Read now: React clears `currentTarget` once the event has been dispatched.
    const champ = ev.currentTarget;
    agir(async (ctx) => {
      const issue = await importerPaquetSync({ currentTarget: champ }, acteur());
      if (issue === null) return;
      // A failure part-way keeps what was stored before it: the counts are read again either way.
      try {
        await derniers.current.recompterFiches();
      } catch {
        /* the counts are read again at the next visit to the home screen */
      }
      if (issue.conflits.length > 0) derniers.current.onConflits(issue.conflits);
      ctx.message(issue.message);
    });
  }

  const construireOptions = (orientation: Orientation) => {
    const d = derniers.current;
    return optionsRapportEquipe(d.comptesCharges, etatServeur.current, d.structureCourante, orientation, dateDuJour());
  };

  async function imprimer() {
    setImpression(true);
    try {
      const r = await imprimerDocumentA4(construireOptions('portrait'));
      if (!r.ok) derniers.current.setMessageEquipe(r.message);
    } catch (err) {
      derniers.current.setMessageEquipe(MESSAGES_ECRAN_EQUIPE.echecAction + texteErreur(err));
    } finally {
      setImpression(false);
    }
  }

  async function copierCode(code: string) {
    const copie = await copierTexte(code);
    derniers.current.setMessageEquipe(copie ? MESSAGES_ECRAN_EQUIPE.codeCopie : MESSAGES_ECRAN_EQUIPE.copieImpossible);
  }

  const actif = etatServeurWifi.actif === true;
  const appareils = actif ? lignesAppareils(etatServeurWifi.sessions) : [];
  const bloques = actif ? lignesComptesBloques(etatServeurWifi.comptes_bloques, p.comptesCharges) : [];

  // Accounts locked by wrong PINs show while the screen is open: the host's status is read again now
  // and then, since the collaboration cycle brings back devices and requests but not the waits.
  useEffect(() => {
    if (!actif) return undefined;
    let vivant = true;
    const relire = async () => {
      const statut = await lireEtatServeurWifi();
      if (!vivant || !statut.actif || etatServeur.current.actif !== true) return;
      const { comptes_bloques: _anciens, ...reste } = etatServeur.current;
      modifierEtatServeur(statut.comptes_bloques ? { ...reste, comptes_bloques: statut.comptes_bloques } : reste);
    };
    void relire();
    const minuterie = setInterval(() => void relire(), INTERVALLE_RELECTURE_MS);
    return () => {
      vivant = false;
      clearInterval(minuterie);
    };
  }, [actif]);
  const occupe = e.actionEnCours;
  const champ = <K extends keyof ChampsInvitation>(cle: K) => ({
    value: e.champs[cle],
    onChange: (ev: ChangeEvent<HTMLInputElement | HTMLSelectElement>) => e.changerChamp(cle, ev.target.value),
  });

  return (
    <div className="zorvel-equipe" data-testid="ecran-equipe">
      <section className="zorvel-card zorvel-equipe-carte" aria-labelledby="equipe-titre-partage">
        <div className="zorvel-equipe-entete">
          <div>
            <h2 id="equipe-titre-partage">Partage d'équipe Wi-Fi en 3 gestes</h2>
            <p className="zorvel-equipe-aide">
              Reliez un collaborateur sur le même Wi-Fi ou partage de connexion en moins de 30 secondes : saisissez son nom,
              faites-lui taper les 6 chiffres ou scanner le QR Code, puis appuyez sur Accepter.
            </p>
          </div>
          <div className="zorvel-equipe-boutons">
            <button
              type="button"
              className="zorvel-btn"
              data-testid="btn-pdf-equipe"
              onClick={() =>
                derniers.current.onAfficherDocument({ nomBaseFichier: nomBaseFichierEquipe(), orientation: 'portrait', construireOptions })
              }
            >
              {imageIcone('apercu', 18)} Aperçu & PDF A4
            </button>
            <button
              type="button"
              className="zorvel-btn"
              data-testid="btn-imprimer-equipe"
              disabled={impression}
              onClick={() => void imprimer()}
            >
              {imageIcone('imprimer', 18)} Imprimer
            </button>
          </div>
        </div>

        <div className="zorvel-equipe-boutons">
          <span className={`zorvel-badge ${actif ? 'vert' : 'gris'}`} data-testid="badge-serveur-wifi">
            {actif ? "Partage d'équipe actif" : 'Partage arrêté'}
          </span>
          <button
            type="button"
            className={`zorvel-btn ${actif ? 'destructif' : 'primaire'}`}
            data-testid="btn-toggle-wifi"
            disabled={occupe}
            onClick={() => agir((ctx) => basculerPartageWifi(ctx))}
          >
            {imageIcone('equipe', 18)} {actif ? 'Arrêter le partage Wi-Fi' : 'Activer le partage Wi-Fi local'}
          </button>
        </div>

        {etatServeurWifi.avertissement !== undefined && (
          <p className="zorvel-error zorvel-equipe-avertissement" role="alert" data-testid="avertissement-serveur-wifi">
            {etatServeurWifi.avertissement}
          </p>
        )}

        <div aria-live="polite">
          {p.messageEquipe !== '' && (
            <p className="zorvel-alert-info" data-testid="message-equipe">
              {p.messageEquipe}
            </p>
          )}
        </div>

        {actif && (
          <div className="zorvel-equipe-appareils">
            <h3>Collaborateurs connectés ({appareils.length})</h3>
            {appareils.length === 0 ? (
              <p className="zorvel-equipe-aide">{MESSAGES_ECRAN_EQUIPE.aucunAppareil}</p>
            ) : (
              <div className="zorvel-table-wrap">
                <table className="zorvel-table" data-testid="table-appareils-wifi">
                  <thead>
                    <tr>
                      <th>Collaborateur</th>
                      <th>Rôle</th>
                      <th>Appareil</th>
                      <th className="centre">Dernière activité</th>
                      <th>Action</th>
                    </tr>
                  </thead>
                  <tbody>
                    {appareils.map((a, i) => (
                      <tr key={a.token}>
                        <td>{a.collaborateur}</td>
                        <td>{a.role}</td>
                        <td className="zorvel-equipe-appareil">{a.appareil}</td>
                        <td className="centre">{a.activite}</td>
                        <td>
                          <button
                            type="button"
                            className="zorvel-btn zorvel-btn-compact destructif"
                            data-testid={`btn-retirer-appareil-${i}`}
                            aria-label={`Retirer ${a.libelle}`}
                            disabled={occupe}
                            onClick={() => agir((ctx) => retirerAppareil(a.token, a.libelle, ctx))}
                          >
                            Retirer
                          </button>
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            )}
          </div>
        )}
      </section>

      <section className="zorvel-card zorvel-equipe-carte" aria-labelledby="equipe-titre-inviter">
        <h2 id="equipe-titre-inviter">Geste 1 — Inviter un collaborateur (nom + rôle, 15 min)</h2>
        <form onSubmit={inviter} noValidate>
          <div className="zorvel-form-grid">
            <div className="zorvel-field" {...place(60, 'full')}>
              <label htmlFor="collab-nom">Nom du collaborateur *</label>
              <input
                id="collab-nom"
                className="zorvel-input"
                type="text"
                autoComplete="off"
                placeholder="Ex. Prénom Nom"
                data-testid="collab-nom"
                {...champ('nom')}
              />
            </div>
            <div className="zorvel-field" {...place(40, 'full')}>
              <label htmlFor="collab-role">Rôle dans l'équipe *</label>
              <select id="collab-role" className="zorvel-select" data-testid="collab-role" {...champ('role')}>
                <option value="gestionnaire">Gestionnaire (écriture + suppression + audit)</option>
                <option value="operateur">Opérateur (saisie, sans suppression)</option>
                <option value="lecteur">Lecteur (consultation seule)</option>
              </select>
            </div>
          </div>

          <details
            className="zorvel-equipe-options"
            open={e.optionsOuvertes}
            onToggle={(ev) => e.setOptionsOuvertes(ev.currentTarget.open)}
          >
            <summary>Options facultatives (WhatsApp ou identifiants initiaux personnalisés)</summary>
            <div className="zorvel-form-grid">
              <div className="zorvel-field" {...place(34, 'half')}>
                <label htmlFor="collab-id">Identifiant initial</label>
                <input
                  id="collab-id"
                  className="zorvel-input"
                  type="text"
                  autoComplete="off"
                  autoCapitalize="none"
                  spellCheck={false}
                  data-testid="collab-id"
                  {...champ('identifiant')}
                />
              </div>
              <div className="zorvel-field" {...place(33, 'half')}>
                <label htmlFor="collab-pin">PIN initial (6 chiffres)</label>
                {/* new-password: the browser must not fill in the owner's own saved PIN. */}
                <input
                  id="collab-pin"
                  className="zorvel-input"
                  type="password"
                  inputMode="numeric"
                  autoComplete="new-password"
                  data-testid="collab-pin"
                  value={e.champs.pin}
                  onChange={(ev) => e.changerChamp('pin', chiffresSeulement(ev.target.value))}
                />
              </div>
              <div className="zorvel-field" {...place(33, 'full')}>
                <label htmlFor="collab-mdp">Mot de passe initial</label>
                <input
                  id="collab-mdp"
                  className="zorvel-input"
                  type="password"
                  autoComplete="new-password"
                  placeholder="6 caractères min."
                  data-testid="collab-mdp"
                  {...champ('motDePasse')}
                />
              </div>
              <div className="zorvel-field" {...place(50, 'full')}>
                <label htmlFor="collab-tel">N° WhatsApp</label>
                <input
                  id="collab-tel"
                  className="zorvel-input"
                  type="tel"
                  inputMode="tel"
                  autoComplete="off"
                  data-testid="collab-tel"
                  value={p.telephoneInvitation}
                  onChange={(ev) => derniers.current.setTelephoneInvitation(ev.target.value)}
                />
              </div>
              <div className="zorvel-field" {...place(50, 'full')}>
                <label htmlFor="collab-reseau">Nom du réseau Wi-Fi ou partage</label>
                <input id="collab-reseau" className="zorvel-input" type="text" autoComplete="off" data-testid="collab-reseau" {...champ('reseau')} />
              </div>
            </div>
          </details>

          <div className="zorvel-form-actions">
            <button type="submit" className="zorvel-btn primaire" data-testid="btn-creer-collab" disabled={occupe} aria-busy={occupe}>
              {imageIcone('ajouter', 18)} Inviter un collaborateur
            </button>
          </div>
        </form>

        {e.invitationCourante && (
          <BlocInvitation
            invitation={e.invitationCourante}
            compact={p.telephoneCompact}
            onCopier={(code) => void copierCode(code)}
            onWhatsApp={(invitation) =>
              envoyerInvitationWhatsApp(invitation, e.champs.reseau, texteAffiche(derniers.current.utilisateur?.nom_complet))
            }
          />
        )}
      </section>

      <section className="zorvel-card zorvel-equipe-carte" aria-labelledby="equipe-titre-code">
        <h2 id="equipe-titre-code">Vérifier un code d'invitation (15 minutes)</h2>
        <form className="zorvel-equipe-code-form" onSubmit={valider} noValidate>
          <input
            className="zorvel-input"
            type="text"
            inputMode="numeric"
            autoComplete="off"
            placeholder="Code à 6 chiffres"
            aria-label="Code d'invitation à 6 chiffres"
            data-testid="input-rejoindre-code"
            value={e.codeSaisi}
            onChange={(ev) => e.setCodeSaisi(chiffresSeulement(ev.target.value))}
          />
          <button type="submit" className="zorvel-btn primaire" data-testid="btn-valider-code" disabled={occupe}>
            {imageIcone('check', 18)} Valider l'invitation
          </button>
        </form>
      </section>

      <section className="zorvel-card zorvel-equipe-carte" aria-label="Comptes de l'équipe">
        <ComptesBloques
          lignes={bloques}
          occupe={occupe}
          onDebloquer={(ligne) => agir((ctx) => debloquerCompte(ligne, { ...ctx, debloquer: debloquerCompteWifi }))}
        />
        <ZoneDefilante libelle="Tableau des comptes de l'équipe">
          <table className="zorvel-table" data-testid="table-comptes-equipe">
            <thead>
              <tr>
                <th>Nom</th>
                <th>Identifiant</th>
                <th>Rôle</th>
                <th className="centre">Statut</th>
                <th>Action rapide</th>
              </tr>
            </thead>
            <tbody>
              {p.comptesCharges.map((c) => (
                <LigneCompte
                  key={c.id}
                  compte={c}
                  occupe={occupe}
                  onRenouveler={() => agir((ctx) => renouvelerInvitation(c, ctx))}
                  onBasculer={() => agir((ctx) => basculerCollaborateur(c, ctx))}
                />
              ))}
            </tbody>
          </table>
        </ZoneDefilante>

        <div className="zorvel-equipe-boutons">
          <button
            type="button"
            className="zorvel-btn"
            data-testid="btn-exporter-paquet-sync"
            disabled={occupe}
            onClick={() => agir(async (ctx) => ctx.message(await exporterPaquetSync()))}
          >
            {imageIcone('exporter', 18)} Exporter paquet sync (.json)
          </button>
          {/* The field stays focusable (visually hidden, not display:none): the label is not. */}
          <label className={`zorvel-btn zorvel-equipe-fichier${occupe ? ' occupe' : ''}`} data-testid="label-importer-paquet-sync">
            {imageIcone('importer', 18)} Importer paquet sync (.json)
            <input
              type="file"
              accept="application/json"
              data-testid="input-importer-paquet-sync"
              disabled={occupe}
              onChange={importer}
            />
          </label>
        </div>
      </section>
    </div>
  );
}

function LigneCompte({
  compte: c,
  occupe,
  onRenouveler,
  onBasculer,
}: {
  compte: CompteUtilisateur;
  occupe: boolean;
  onRenouveler: () => void;
  onBasculer: () => void;
}) {
  const identifiant = texteAffiche(c.identifiant);
  const actif = c.actif === true;
  return (
    <tr>
      <td>{texteAffiche(c.nom_complet)}</td>
      <td>{identifiant}</td>
      <td>{libelleRole(texteAffiche(c.role))}</td>
      <td className="centre">
        <span className={`zorvel-badge ${actif ? 'vert' : 'rouge'}`}>{actif ? 'Actif' : 'Retiré'}</span>
      </td>
      <td>
        {c.role === 'proprietaire' ? (
          'Patron'
        ) : (
          <span className="zorvel-equipe-actions-compte">
            {actif && (
              <button
                type="button"
                className="zorvel-btn zorvel-btn-compact"
                data-testid={`btn-nouveau-code-${identifiant}`}
                aria-label={`Nouveau code pour ${identifiant}`}
                disabled={occupe}
                onClick={onRenouveler}
              >
                Nouveau code
              </button>
            )}
            <button
              type="button"
              className={`zorvel-btn zorvel-btn-compact${actif ? ' destructif' : ''}`}
              data-testid={`btn-retirer-collab-${identifiant}`}
              aria-label={`${actif ? 'Retirer' : 'Réactiver'} ${identifiant}`}
              disabled={occupe}
              onClick={onBasculer}
            >
              {actif ? 'Retirer' : 'Réactiver'}
            </button>
          </span>
        )}
      </td>
    </tr>
  );
}

function BlocInvitation({
  invitation,
  compact,
  onCopier,
  onWhatsApp,
}: {
  invitation: InvitationEquipe;
  compact: boolean;
  onCopier: (code: string) => void;
  onWhatsApp: (invitation: InvitationEquipe) => void;
}) {
  const lien = invitation.lien_local;
  const tient = texteTientDansQr(lien);
  const image = useMemo(() => (tient ? genererQrSvg(lien, 200) : ''), [lien, tient]);
  return (
    <div className={`zorvel-equipe-invitation${compact ? ' compact' : ''}`} data-testid="bloc-invitation">
      <div className="zorvel-equipe-invitation-texte">
        <p>Code court à 6 chiffres (valable 15 minutes) :</p>
        <p className="zorvel-equipe-code" data-testid="code-invitation-genere">
          {invitation.code}
        </p>
        <p>
          <strong>Geste 2 :</strong> Sur le même Wi-Fi ou partage de connexion, votre collaborateur touche{' '}
          <strong>Rejoindre mon équipe</strong> puis scanne ce QR Code ou tape ces 6 chiffres. <strong>Geste 3 :</strong> Appuyez
          sur <strong>Accepter</strong>.
        </p>
        <div className="zorvel-equipe-boutons">
          <button type="button" className="zorvel-btn" data-testid="btn-copier-code" onClick={() => onCopier(invitation.code)}>
            {imageIcone('copier', 18)} Copier le code
          </button>
          <button type="button" className="zorvel-btn primaire" data-testid="btn-whatsapp-invitation" onClick={() => onWhatsApp(invitation)}>
            {imageIcone('partage', 18)} Envoyer sur WhatsApp
          </button>
        </div>
      </div>
      <figure className="zorvel-equipe-qr">
        {tient ? (
          <>
            <img src={image} width={176} height={176} alt={`QR Code invitation ${invitation.code}`} data-testid="qr-invitation-wifi" />
            <figcaption>Scanner pour rejoindre</figcaption>
          </>
        ) : (
          <p className="zorvel-equipe-lien" data-testid="lien-invitation-wifi">
            {lien}
          </p>
        )}
      </figure>
    </div>
  );
}
