// The home dashboard: the welcome card after an update, the organisation and the session, the
// samples button of an empty database, the synthesis report, the key figures and one button per
// module with its record count. It renders the root's state and wires its callbacks.
import { useEffect, useRef, useState } from 'react';
import type { StructureOrganisation } from '../../documents/modele';
import { texteErreur } from '../../valeurs';
import { modulesMetier } from '../../modules/definitions';
import { genererExemples } from '../../store/exemples';
import { utilisateurActeur } from '../../store/journal';
import type { DroitsRole } from '../../team/roles';
import { PHRASE_DONNEES_INTACTES } from '../../updates/textes';
import type { DocumentShell } from '../document-shell';
import { focaliserRepere } from '../../ui/focus';
import { imageIcone } from '../../ui/icones';
import type { EcranId } from '../registre';
import { useTacheExclusive } from '../useTacheExclusive';
import { offrirExemples, paysEtDevise, sessionCompte, totalFiches } from './accueil';
import { documentSynthese } from './synthese';

export interface ProprietesEcranAccueil {
  structure: StructureOrganisation;
  /** `utilisateurCourant`. */
  compte: { identifiant: string; nom_complet: string; role: string } | null;
  droits: Pick<DroitsRole, 'peutEcrire'>;
  comptagesModules: Readonly<Record<string, number>>;
  modeSecondaire: boolean;
  /** A collaborator's device reaches the host. */
  wifiJoignable: boolean;
  /** The host's tables on a collaborator's device. */
  tablesSnapshot?: Readonly<Record<string, unknown>> | null;
  /** The version whose welcome card shows, or null. */
  versionBienvenue: string | null;
  /** Dismisses the welcome card (`acquitterBienvenueMaj`). */
  onAcquitterBienvenue(): void;
  ouvrirEcran(ecran: EcranId): void;
  ouvrirModule(moduleId: string): void;
  recompterFiches(): unknown;
  /** Shows a document in the shell's A4 viewer (status line emptied). */
  onAfficherDocument(document: DocumentShell): void;
}

export function EcranAccueil(p: ProprietesEcranAccueil) {
  const exemples = useTacheExclusive();
  const synthese = useTacheExclusive();
  const [erreur, setErreur] = useState('');
  const total = totalFiches(p.comptagesModules);
  // The button waits, disabled, while the samples are written, and the focus goes with it. Loaded,
  // the button is gone: the keyboard goes to what they produced, the total; failed, back to it.
  const carteTotal = useRef<HTMLDivElement>(null);
  const boutonExemples = useRef<HTMLButtonElement>(null);
  const [apresExemples, setApresExemples] = useState<'total' | 'bouton' | null>(null);
  useEffect(() => {
    // A disabled button cannot take the focus: wait for the task's end.
    if (apresExemples === null || exemples.enCours) return;
    setApresExemples(null);
    const cible = apresExemples === 'total' ? carteTotal.current : boutonExemples.current;
    if (cible) focaliserRepere(cible, { preventScroll: false });
  }, [apresExemples, exemples.enCours]);
  const session = sessionCompte(p.compte);
  const pays = paysEtDevise(p.structure);

  const chargerExemples = () =>
    exemples.lancer(async () => {
      setErreur('');
      try {
        await genererExemples(utilisateurActeur(p.compte?.identifiant));
        await p.recompterFiches();
        setApresExemples('total');
      } catch (e) {
        setErreur(`Chargement des exemples impossible : ${texteErreur(e)}`);
        setApresExemples('bouton');
      }
    });

  const afficherSynthese = () =>
    synthese.lancer(async () => {
      setErreur('');
      // The report is shown to be printed or saved: the PDF library loads while the rows are read and
      // the viewer opens, not after. A failed load is retried by the viewer, which reports it.
      void import('../../documents/chargeurPdf').then((m) => m.chargerPdfmake()).catch(() => undefined);
      try {
        p.onAfficherDocument(
          await documentSynthese({ structure: p.structure, modeSecondaire: p.modeSecondaire, tablesSnapshot: p.tablesSnapshot }),
        );
      } catch (e) {
        setErreur(`Rapport de synthèse impossible : ${texteErreur(e)}`);
      }
    });

  return (
    <section data-testid="accueil" style={{ display: 'grid', gap: 16 }}>
      {p.versionBienvenue && (
        <div className="zorvel-card" data-testid="carte-version-installee" style={{ borderColor: 'var(--zorvel-gold)', display: 'grid', gap: 10 }}>
          <div>
            <strong>Version {p.versionBienvenue} installée</strong>
            <p style={{ margin: '4px 0 0', fontSize: 13, color: 'var(--zorvel-text-muted)' }}>
              {PHRASE_DONNEES_INTACTES} L'application fonctionne 100 % hors ligne.
            </p>
          </div>
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
            {/* The updates screen is the owner's: a collaborator's device has no way there. */}
            {!p.modeSecondaire && (
              <button
                type="button"
                className="zorvel-btn primaire"
                onClick={() => {
                  p.onAcquitterBienvenue();
                  p.ouvrirEcran('mises_a_jour');
                }}
              >
                Lire le journal des mises à jour
              </button>
            )}
            <button type="button" className="zorvel-btn" onClick={p.onAcquitterBienvenue}>
              Fermer
            </button>
          </div>
        </div>
      )}

      <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'flex-start', justifyContent: 'space-between', gap: 12 }}>
        <div style={{ minWidth: 0, flex: '1 1 280px' }}>
          <h2 style={{ margin: 0, overflowWrap: 'anywhere' }}>Tableau de bord — {p.structure.nomOrganisme}</h2>
          <p className="zorvel-hide-phone" style={{ margin: '4px 0 0', color: 'var(--zorvel-text-muted)' }}>
            {pays} · Session : <strong>{session.nom}</strong> ({session.role})
          </p>
          <div className="zorvel-session-chips zorvel-phone-only" style={{ marginTop: 6 }}>
            <span className="zorvel-chip">{pays}</span>
            <span className="zorvel-chip">
              {session.nom} ({session.role})
            </span>
          </div>
        </div>
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          {offrirExemples(total, p.modeSecondaire, p.droits) && (
            <button
              ref={boutonExemples}
              type="button"
              className="zorvel-btn primaire"
              data-testid="charger-exemples-accueil"
              disabled={exemples.enCours}
              aria-busy={exemples.enCours}
              onClick={() => void chargerExemples()}
            >
              Charger des exemples (5 modules)
            </button>
          )}
          <button
            type="button"
            className="zorvel-btn"
            data-testid="btn-pdf-synthese-accueil"
            disabled={synthese.enCours}
            aria-busy={synthese.enCours}
            onClick={() => void afficherSynthese()}
          >
            {imageIcone('imprimer', 16)}
            Rapport PDF / Imprimer la synthèse
          </button>
          <button type="button" className="zorvel-btn" onClick={() => p.ouvrirEcran('aide')}>
            {imageIcone('aide', 16)}
            Guide interactif
          </button>
        </div>
      </div>

      {erreur !== '' && (
        <p className="zorvel-error" role="alert" style={{ margin: 0 }}>
          {erreur}
        </p>
      )}

      <div className="zorvel-kpi-grid">
        <div ref={carteTotal} className="zorvel-card" data-testid="carte-total-fiches">
          <span className="zorvel-kpi-label">Total enregistrements</span>
          <span className="zorvel-kpi-value" data-testid="kpi-total-fiches">
            {total}
          </span>
        </div>
        <div className="zorvel-card">
          <span className="zorvel-kpi-label">Modules intégrés</span>
          <span className="zorvel-kpi-value">{modulesMetier.length}</span>
        </div>
        {p.modeSecondaire && (
          <div className="zorvel-card">
            <span className="zorvel-kpi-label">Mode collaborateur</span>
            <span className="zorvel-kpi-value" style={{ fontSize: 15 }}>
              {p.wifiJoignable ? 'Wi-Fi synchronisé' : 'Hors ligne'}
            </span>
          </div>
        )}
      </div>

      <div>
        <h3 style={{ margin: '0 0 10px' }}>Accès rapide aux cinq modules</h3>
        <div className="zorvel-kpi-grid zorvel-quick-modules">
          {modulesMetier.map((m) => (
            <button
              key={m.id}
              type="button"
              className="zorvel-btn zorvel-quick-mod-btn"
              data-testid={`acces-rapide-${m.id}`}
              onClick={() => p.ouvrirModule(m.id)}
            >
              <span style={{ display: 'inline-flex', alignItems: 'center', gap: 8, minWidth: 0 }}>
                {imageIcone(m.icone, 18)}
                <span className="zorvel-hide-phone">{m.nom}</span>
                <span className="zorvel-phone-only">{m.nomCourt || m.nom}</span>
              </span>
              <span className="zorvel-badge gris">{p.comptagesModules[m.id] ?? 0}</span>
            </button>
          ))}
        </div>
      </div>
    </section>
  );
}
