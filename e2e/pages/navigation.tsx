// The navigation, preferences and keyboard hooks mounted the way the root component holds them,
// with a stand-in record screen (its form answers the module back event) and a stand-in A4 viewer.
// Served as navigation.html and, to exercise the join path, as rejoindre-equipe.html.
// The application's sheet first, as the entry loads it: components' own sheets come after it.
import '../../web/assets/style.css';
import { StrictMode, useEffect, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { identiteApplication } from '../../web/identite';
import { droitsDuRole } from '../../web/team/roles';
import { ModaleProtectionNavigation } from '../../web/shell/ModaleProtectionNavigation';
import { registreEcrans, type EcranId } from '../../web/shell/registre';
import { EVENEMENT_RETOUR_MODULE, EVENEMENT_RETOUR_VISUALISEUR, marquerRetourTraite } from '../../web/ui/retour';
import { useClavierVirtuel } from '../../web/shell/useClavierVirtuel';
import { useNavigation, type Navigation } from '../../web/shell/useNavigation';
import { usePreferencesAppareil } from '../../web/shell/usePreferencesAppareil';

const role = new URLSearchParams(location.search).get('role') ?? 'proprietaire';
// Survives history steps within the page, not a reload.
(window as unknown as Record<string, unknown>).__marqueurPage ??= Math.random();

function EcranModuleFactice({ nav }: { nav: Navigation }) {
  useEffect(() => {
    const surRetour = (e: Event) => {
      if (nav.vueModuleCourante === 'liste') return;
      e.preventDefault();
      nav.signalerVueModule('liste');
      nav.signalerFormulaireModifie(false);
    };
    window.addEventListener(EVENEMENT_RETOUR_MODULE, surRetour);
    return () => window.removeEventListener(EVENEMENT_RETOUR_MODULE, surRetour);
  }, [nav]);
  return (
    <section className="zorvel-card" data-testid={`module-${nav.moduleCourantId}`}>
      <p data-testid="vue-module">{nav.vueModuleCourante}</p>
      <button
        type="button"
        className="zorvel-btn"
        data-testid="modifier-formulaire"
        onClick={() => {
          nav.signalerVueModule('formulaire');
          nav.signalerFormulaireModifie(true);
        }}
      >
        Saisir dans le formulaire
      </button>
    </section>
  );
}

function VisualiseurFactice({ onFermer }: { onFermer(): void }) {
  useEffect(() => {
    const surRetour = (e: Event) => {
      e.preventDefault();
      marquerRetourTraite(true);
      onFermer();
    };
    window.addEventListener(EVENEMENT_RETOUR_VISUALISEUR, surRetour);
    return () => window.removeEventListener(EVENEMENT_RETOUR_VISUALISEUR, surRetour);
  }, [onFermer]);
  return (
    <div className="zorvel-modal-backdrop zorvel-doc-viewer-bg" role="dialog" aria-modal="true" aria-label="Visualiseur PDF A4 : essai" data-testid="visualiseur-a4-interne">
      <div className="zorvel-modal-sheet">Aperçu</div>
    </div>
  );
}

function Racine() {
  const [visualiseur, setVisualiseur] = useState(false);
  const [chargements, setChargements] = useState<string[]>([]);
  const nav = useNavigation({
    droits: droitsDuRole(role),
    modeSecondaire: false,
    chargerEcran: (ecran) => setChargements((c) => [...c, ecran]),
  });
  const titreRef = useRef<HTMLHeadingElement>(null);
  const prefs = usePreferencesAppareil({ compteId: 'c1', verrouille: false, applicationPrete: true, ecranCourant: nav.ecranCourant, titreRef });
  useClavierVirtuel();
  const entree = registreEcrans[nav.ecranCourant];

  const ouvrir = (ecran: EcranId) => (
    <button key={ecran} type="button" className="zorvel-btn zorvel-btn-compact" data-testid={`ouvrir-${ecran}`} onClick={() => nav.ouvrirEcran(ecran)}>
      {registreEcrans[ecran].titreDefaut}
    </button>
  );

  return (
    <div className="zorvel-shell">
      <header className="zorvel-header">
        <div className="zorvel-header-left">
          <h1 ref={titreRef} className="zorvel-header-title" data-testid="titre-app-header">
            {identiteApplication.nom} — {entree.titreDefaut} du réseau
          </h1>
        </div>
        <div className="zorvel-header-right">
          <button type="button" className="zorvel-btn" data-testid="bouton-theme" aria-label="Changer de thème" onClick={prefs.basculerTheme}>
            {prefs.themeCourant}
          </button>
        </div>
      </header>
      <main className="zorvel-main">
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 6, marginBottom: 12 }}>
          {(['accueil', 'aide', 'formation', 'journal'] as const).map(ouvrir)}
          <button type="button" className="zorvel-btn zorvel-btn-compact" data-testid="ouvrir-module2" onClick={() => nav.ouvrirModule('module2')}>
            Opportunités
          </button>
          <button type="button" className="zorvel-btn zorvel-btn-compact" data-testid="ouvrir-visualiseur" onClick={() => setVisualiseur(true)}>
            Aperçu
          </button>
          <button type="button" className="zorvel-btn zorvel-btn-compact" data-testid="retour" onClick={nav.declencherRetour}>
            Retour
          </button>
        </div>
        <p>
          <span data-testid="ecran-courant">{nav.ecranCourant === 'module' ? `module:${nav.moduleCourantId}` : nav.ecranCourant}</span> ·{' '}
          <span data-testid="pile">{nav.pileNavigation.length}</span> · <span data-testid="chargements">{chargements.join(',')}</span> ·{' '}
          <span data-testid="telephone">{String(prefs.telephoneCompact)}</span>
        </p>
        {nav.ecranCourant === 'module' && <EcranModuleFactice nav={nav} />}
        <label className="zorvel-field">
          Nom
          <input className="zorvel-input" data-testid="saisie-texte" />
        </label>
        <label className="zorvel-field">
          Observations
          <textarea className="zorvel-textarea" data-testid="saisie-zone" />
        </label>
        <label>
          <input type="checkbox" data-testid="case" /> Case
        </label>
      </main>
      {visualiseur && <VisualiseurFactice onFermer={() => setVisualiseur(false)} />}
      {nav.navigationEnAttente && <ModaleProtectionNavigation onContinuer={nav.continuerSaisie} onQuitter={nav.quitterSansEnregistrer} />}
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Racine />
  </StrictMode>,
);
