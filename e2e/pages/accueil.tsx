// Stands in for the root component around the home and settings screens: it holds the settings
// (read from the store at start), the record counts, the settings screen's state, the device
// preferences, the backup hook and the shell document shown in the A4 viewer. Query: role=<role>
// (default proprietaire), collaborateur=1 (a collaborator's device on an empty snapshot), ecran=parametres.
// The store is window.magasin, so that tests seed and read the database.
import '../../web/assets/style.css';
import { StrictMode, useCallback, useEffect, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { exporterPdf, produirePdfBase64 } from '../../web/documents/pdf';
import { lireOrientations, type Orientation, type PreferencesOrientation } from '../../web/documents/preferences';
import { VisualiseurA4 } from '../../web/documents/VisualiseurA4';
import type { StructureOrganisation } from '../../web/documents/modele';
import { modulesMetier } from '../../web/modules/definitions';
import { EcranAccueil } from '../../web/shell/accueil/EcranAccueil';
import type { DocumentShell } from '../../web/shell/document-shell';
import { ModaleSauvegarde } from '../../web/shell/ModaleSauvegarde';
import { EcranParametres } from '../../web/shell/parametres/EcranParametres';
import type { OngletParametres } from '../../web/shell/useEtatParametres';
import { superposerStructure } from '../../web/shell/parametres/structure';
import { usePreferencesAppareil } from '../../web/shell/usePreferencesAppareil';
import { useSauvegardeChiffree } from '../../web/shell/useSauvegardeChiffree';
import * as magasin from '../../web/store';
import { lireFichesModule } from '../../web/store/lecture-module';
import { lireStructureStockee } from '../../web/store/parametres';
import { droitsDuRole } from '../../web/team/roles';

declare global {
  interface Window {
    magasin: typeof magasin;
  }
}

const q = new URLSearchParams(location.search);
const role = q.get('role') ?? 'proprietaire';
const collaborateur = q.get('collaborateur') === '1';
const compte = { id: 'compte-essai', identifiant: 'awa', nom_complet: 'Awa Diallo', role };

function Page() {
  const [pret, setPret] = useState(false);
  const [ecran, setEcran] = useState(q.get('ecran') ?? 'accueil');
  const [structure, setStructure] = useState<StructureOrganisation>(() => superposerStructure(undefined));
  const [comptages, setComptages] = useState<Record<string, number>>({});
  const [onglet, setOnglet] = useState<OngletParametres>('tous');
  const [message, setMessage] = useState('');
  const [orientations, setOrientations] = useState<PreferencesOrientation>(lireOrientations);
  const [documentShell, setDocumentShell] = useState<DocumentShell | null>(null);
  const [statut, setStatut] = useState('');
  const titreRef = useRef<HTMLHeadingElement>(null);
  const prefs = usePreferencesAppareil({ compteId: compte.id, verrouille: false, applicationPrete: true, ecranCourant: ecran, titreRef });

  const recompterFiches = useCallback(async () => {
    if (collaborateur) return;
    const listes = await Promise.all(modulesMetier.map((m) => lireFichesModule(m.table, false)));
    setComptages(Object.fromEntries(modulesMetier.map((m, i) => [m.id, listes[i].length])));
  }, []);

  useEffect(() => {
    let actif = true;
    void (async () => {
      const stockee = await lireStructureStockee();
      await recompterFiches();
      if (!actif) return;
      setStructure(superposerStructure(stockee));
      setPret(true);
    })();
    return () => {
      actif = false;
    };
  }, [recompterFiches]);
  useEffect(() => {
    if (pret) document.body.dataset.pret = '1';
  }, [pret]);

  const sauvegarde = useSauvegardeChiffree({
    structure,
    utilisateur: compte.identifiant,
    appliquerStructure: (s) => setStructure(superposerStructure(s)),
    recompterFiches,
    afficherMessage: setMessage,
  });

  const ouvrirEcran = (e: string) => {
    setEcran(e);
    if (e === 'accueil') void recompterFiches();
    if (e === 'parametres') {
      setOnglet('tous');
      setOrientations(lireOrientations());
    }
  };

  const options = documentShell ? { ...documentShell.construireOptions(documentShell.orientation), structure } : null;
  const nomFichier = documentShell ? `${documentShell.nomBaseFichier}-${documentShell.orientation}.pdf` : '';
  const genererPdfBase64 = useCallback(
    () => (options ? produirePdfBase64(options) : Promise.resolve({ ok: false })),
    // The document changes with its orientation and the settings.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [documentShell, structure],
  );

  if (!pret) return <p>Chargement…</p>;
  return (
    <div className="zorvel-shell">
      <header className="zorvel-header">
        <h1 ref={titreRef} className="zorvel-header-title">
          {ecran === 'parametres' ? 'Paramètres' : 'Tableau de bord'}
        </h1>
        <button type="button" className="zorvel-btn zorvel-btn-compact" data-testid="nav-accueil" onClick={() => ouvrirEcran('accueil')}>
          Accueil
        </button>
        <button type="button" className="zorvel-btn zorvel-btn-compact" data-testid="nav-parametres" onClick={() => ouvrirEcran('parametres')}>
          Paramètres
        </button>
        <button type="button" className="zorvel-btn zorvel-btn-compact" data-testid="bouton-theme" onClick={prefs.basculerTheme}>
          Thème
        </button>
      </header>
      <main className="zorvel-main">
        <output data-testid="ecran-courant" hidden>
          {ecran}
        </output>
        {ecran === 'accueil' && (
          <EcranAccueil
            structure={structure}
            compte={compte}
            droits={droitsDuRole(role)}
            comptagesModules={comptages}
            modeSecondaire={collaborateur}
            wifiJoignable={collaborateur}
            tablesSnapshot={collaborateur ? {} : undefined}
            versionBienvenue={null}
            onAcquitterBienvenue={() => {}}
            ouvrirEcran={ouvrirEcran}
            ouvrirModule={(id) => setEcran(`module:${id}`)}
            recompterFiches={recompterFiches}
            onAfficherDocument={(d) => {
              setStatut('');
              setDocumentShell(d);
            }}
          />
        )}
        {ecran === 'parametres' && (
          <EcranParametres
            structure={structure}
            onChangerStructure={setStructure}
            utilisateur={compte.identifiant}
            onglet={onglet}
            onChangerOnglet={setOnglet}
            message={message}
            onChangerMessage={setMessage}
            orientations={orientations}
            onChangerOrientations={setOrientations}
            affichage={prefs.affichageFormulaireCourant}
            telephoneCompact={prefs.telephoneCompact}
            onChangerAffichage={prefs.changerAffichageFormulaire}
            onRetablirAffichage={prefs.retablirAffichageFormulaire}
            rappelMajVisible
            ouvrirEcran={ouvrirEcran}
            onExporterSauvegarde={sauvegarde.ouvrirExportSauvegarde}
            onChoisirFichierSauvegarde={(e) => void sauvegarde.choisirFichierSauvegarde(e)}
            recompterFiches={recompterFiches}
          />
        )}
      </main>
      {documentShell && options && (
        <VisualiseurA4
          {...options}
          genererPdfBase64={genererPdfBase64}
          nomFichierPdf={nomFichier}
          onChangerOrientation={(o: Orientation) => setDocumentShell({ ...documentShell, orientation: o })}
          onImprimer={() => setStatut('Impression prête.')}
          onTelechargerPdf={async () => {
            const r = await exporterPdf(options, nomFichier, false);
            setStatut(r.ok ? `PDF enregistré. ${r.message}` : r.message);
          }}
          onFermer={() => setDocumentShell(null)}
          statutOperation={statut}
        />
      )}
      <ModaleSauvegarde
        modale={sauvegarde.modaleSauvegarde}
        enCours={sauvegarde.enCours}
        onChangerPhrase={sauvegarde.modifierPhraseSauvegarde}
        onSoumettre={() => void sauvegarde.traiterModaleSauvegarde()}
        onFermer={sauvegarde.fermerModaleSauvegarde}
      />
    </div>
  );
}

window.magasin = magasin;
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Page />
  </StrictMode>,
);
