// The A4 viewer: the modal dialog in which every document is previewed before it is printed, saved,
// shared or opened outside. It draws the document as an A4 sheet scaled to the stage, cut into pages;
// on a phone that can draw PDF pages it shows the real PDF's pages. It makes and saves nothing
// itself: the screen that opens it passes the document and the actions. Its rules sit beside it in
// VisualiseurA4.css, loaded with it, after the application's style sheet.
import { Fragment, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent as EvenementClavier } from 'react';
import { dateDuJour } from '../forms/dates';
import { imageIcone } from '../ui/icones';
import { choixAuClavier } from '../ui/radios';
import { installerPolicesPdfDansLaPage } from './chargeurPdf';
import { FeuilleA4, type ModeOfficielZorvel } from './FeuilleA4';
import { partagerFichier, rendrePagesPdf, rendrePdfNatifDisponible, type PagePdf } from './fichiers';
import { imageSure, type DocumentA4 } from './modele';
import { motOrientation, type Orientation } from './preferences';
import {
  calculerAjustement,
  hauteurImage,
  indicateurPage,
  colonnesApercu,
  paginer,
  pourcentageZoom,
  tailleFeuille,
  zoomMoins,
  zoomPlus,
  type ModeAjustement,
} from './visualiseur';
import './VisualiseurA4.css';

export type { ModeOfficielZorvel } from './FeuilleA4';

export interface ActionsVisualiseurA4 {
  /** Makes the document's PDF; keep it stable (useCallback): a new function is a new document. */
  genererPdfBase64?: () => Promise<{ ok: boolean; base64?: string }>;
  nomFichierPdf?: string;
  onChangerOrientation: (orientation: Orientation) => void;
  onImprimer: () => unknown;
  onTelechargerPdf: () => unknown;
  onOuvrirExterne?: () => unknown;
  /** The caller's own sharing (for one record: its WhatsApp summary). */
  onPartager?: () => unknown;
  onFermer: () => void;
  /** Text of the caller's last operation. */
  statutOperation?: string;
}

export type ProprietesVisualiseurA4 = Omit<DocumentA4, 'entetes' | 'lignes' | 'alignements' | 'signable'> &
  Partial<Pick<DocumentA4, 'entetes' | 'lignes' | 'alignements' | 'signable'>> &
  ActionsVisualiseurA4 & { modeOfficielZorvel?: ModeOfficielZorvel };

const ORIENTATIONS: readonly Orientation[] = ['portrait', 'landscape'];
const MESSAGE_RENDU = 'Rendu interne du PDF officiel en cours…';
const PAS_DE_ZOOM = [
  { testId: 'doc-zoom-moins', signe: '−', nom: 'Zoom arrière', pas: zoomMoins },
  { testId: 'doc-zoom-plus', signe: '+', nom: 'Zoom avant', pas: zoomPlus },
] as const;
const SELECTEUR_FOCALISABLES = 'button:not([disabled]), [href], input:not([disabled]), [tabindex]:not([tabindex="-1"])';

declare global {
  interface Window {
    __zorvelBackHandled?: boolean;
  }
}

/** Page images that are plain PNG or JPEG data URLs; anything else leaves the HTML sheet. */
function pagesSures(pages: readonly PagePdf[]): PagePdf[] {
  return pages.filter((p) => imageSure(p.dataUrl) !== undefined);
}

export function VisualiseurA4(props: ProprietesVisualiseurA4) {
  const orientation: Orientation = props.orientation === 'landscape' ? 'landscape' : 'portrait';
  const titre = props.titre ?? '';
  const doc: DocumentA4 = {
    ...props,
    titre,
    entetes: props.entetes ?? [],
    lignes: props.lignes ?? [],
    alignements: props.alignements ?? [],
    densiteTableau: props.densiteTableau ?? 'normal',
    signable: props.signable ?? true,
    orientation,
  };
  const date = props.dateDocument && props.dateDocument.trim() !== '' ? props.dateDocument : dateDuJour();
  const feuille = tailleFeuille(orientation);
  const nombrePaires = props.pairesFiche?.length ?? 0;
  const nombreSections = props.sections?.length ?? 0;
  const nombreLignes = doc.lignes.length;
  const genererPdf = props.genererPdfBase64;

  const [zoom, setZoom] = useState(1);
  const [mode, setMode] = useState<ModeAjustement>('width');
  const [pleinEcran, setPleinEcran] = useState(false);
  const [pageIndex, setPageIndex] = useState(0);
  const [cadre, setCadre] = useState({ largeur: 794, hauteur: 1123 });
  const [statutLocal, setStatutLocal] = useState('');
  const [menuOuvert, setMenuOuvert] = useState(false);
  // On a phone the orientation, zoom steps and fit buttons wait behind "Options", so that the tools
  // take one row and the sheet the rest of the screen.
  const [outilsOuverts, setOutilsOuverts] = useState(false);
  const [pagesPdf, setPagesPdf] = useState<PagePdf[]>([]);
  const [rendu, setRendu] = useState(false);
  const [occupe, setOccupe] = useState(false);

  // A new orientation or title starts again at page 1, fitted to the width.
  const cleDocument = `${orientation}\n${titre}`;
  const [cleVue, setCleVue] = useState(cleDocument);
  if (cleVue !== cleDocument) {
    setCleVue(cleDocument);
    setPageIndex(0);
    setMode('width');
  }

  const pagination = paginer(nombreLignes, orientation, nombrePaires > 0 || nombreSections > 0 || !!props.modeOfficielZorvel);
  const nombrePages = pagesPdf.length > 0 ? pagesPdf.length : pagination.nombre;
  const page = Math.min(pageIndex, nombrePages - 1);
  const tranche = pagination.tranches[Math.min(page, pagination.tranches.length - 1)] ?? [0, 0];
  const imagePage = pagesPdf[page];
  // The table's columns, found again only when what they are measured over changes.
  const p = props;
  const colonnes = useMemo(
    () => colonnesApercu(doc, orientation),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `doc` is rebuilt at each render from these very props
    [orientation, p.typeDocument, p.entetes, p.lignes, p.ligneTotaux, p.alignements, p.alignementsEntetes, p.alignementsCellules, p.largeursColonnes, p.densiteTableau],
  );

  const sceneRef = useRef<HTMLDivElement>(null);
  const feuilleRef = useRef<HTMLDivElement>(null);
  const boiteRef = useRef<HTMLDivElement>(null);
  const monte = useRef(true);
  /** The PDF made for this version of the document, reused for sharing; dropped with every change. */
  const pdfGarde = useRef<{ version: number; base64: string } | null>(null);
  const version = useRef(0);

  // Read by the listeners and the fit, which outlive one render.
  const courant = useRef({ zoom, mode, pagesPdf, page, feuille, menuOuvert, onFermer: props.onFermer });
  courant.current = { zoom, mode, pagesPdf, page, feuille, menuOuvert, onFermer: props.onFermer };

  useEffect(() => {
    monte.current = true;
    // The sheet is written in the documents' font, whose widths its table's columns are measured
    // with; until it is in, the system's draws it. Fetched after the first page is on screen, so
    // that opening waits for nothing.
    const image = requestAnimationFrame(() => void installerPolicesPdfDansLaPage());
    return () => {
      monte.current = false;
      cancelAnimationFrame(image);
    };
  }, []);

  // Page images (phone only): dropped at every change of the document, then made again; a result
  // that arrives after a newer change is discarded.
  useEffect(() => {
    const maVersion = ++version.current;
    pdfGarde.current = null;
    setPagesPdf((p) => (p.length === 0 ? p : []));
    if (!genererPdf || !rendrePdfNatifDisponible()) {
      setRendu(false);
      return;
    }
    let annule = false;
    setRendu(true);
    void (async () => {
      try {
        const pdf = await genererPdf();
        if (annule || !pdf?.ok || !pdf.base64) return;
        pdfGarde.current = { version: maVersion, base64: pdf.base64 };
        const r = await rendrePagesPdf(pdf.base64, orientation === 'landscape' ? 1400 : 1200);
        const pages = pagesSures(r.pages);
        if (!annule && r.ok && pages.length > 0) setPagesPdf(pages);
      } catch {
        // The HTML sheet stays.
      } finally {
        if (!annule) setRendu(false);
      }
    })();
    return () => {
      annule = true;
    };
  }, [orientation, titre, nombreLignes, nombreSections, nombrePaires, genererPdf]);

  const ajuster = useCallback(() => {
    const scene = sceneRef.current;
    if (!scene) return;
    const { zoom: z, mode: m, pagesPdf: images, page: p, feuille: f } = courant.current;
    const image = images[p];
    const hauteurContenu = image
      ? hauteurImage(f.largeur, image)
      : Math.max(feuilleRef.current?.offsetHeight ?? 0, f.hauteur);
    const r = calculerAjustement({
      mode: m,
      zoom: z,
      largeurScene: scene.clientWidth,
      hauteurScene: scene.clientHeight,
      largeurFeuille: f.largeur,
      hauteurFeuille: f.hauteur,
      hauteurContenu,
    });
    if (r.zoom !== z) setZoom(r.zoom);
    setCadre((c) => (c.largeur === r.largeurCadre && c.hauteur === r.hauteurCadre ? c : { largeur: r.largeurCadre, hauteur: r.hauteurCadre }));
  }, []);

  const lignesPage = tranche[1] - tranche[0];
  useEffect(() => {
    const id = requestAnimationFrame(ajuster);
    return () => cancelAnimationFrame(id);
  }, [ajuster, mode, zoom, orientation, page, pleinEcran, lignesPage, nombrePaires, nombreSections, pagesPdf]);

  useEffect(() => {
    let id = 0;
    const planifier = () => {
      cancelAnimationFrame(id);
      id = requestAnimationFrame(ajuster);
    };
    const observateur = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(planifier);
    if (sceneRef.current) observateur?.observe(sceneRef.current);
    window.addEventListener('resize', planifier);
    return () => {
      observateur?.disconnect();
      window.removeEventListener('resize', planifier);
      cancelAnimationFrame(id);
    };
  }, [ajuster]);

  // Escape and the frame's back request close the menu first, then the viewer.
  useEffect(() => {
    const fermerUnCran = () => {
      if (courant.current.menuOuvert) setMenuOuvert(false);
      else courant.current.onFermer();
    };
    const clavier = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      fermerUnCran();
    };
    const retour = (e: Event) => {
      e.preventDefault();
      window.__zorvelBackHandled = true;
      fermerUnCran();
    };
    // Capture: the viewer answers before anything under it.
    window.addEventListener('keydown', clavier, true);
    window.addEventListener('zorvel-back-viewer', retour);
    return () => {
      window.removeEventListener('keydown', clavier, true);
      window.removeEventListener('zorvel-back-viewer', retour);
    };
  }, []);

  // Focus goes into the dialog, and back where it was when the dialog goes.
  useEffect(() => {
    const precedent = document.activeElement as HTMLElement | null;
    boiteRef.current?.focus();
    return () => {
      if (precedent && precedent.isConnected) precedent.focus();
    };
  }, []);

  /** Keeps Tab inside the dialog. */
  const garderFocus = (e: EvenementClavier<HTMLDivElement>) => {
    if (e.key !== 'Tab' || !boiteRef.current) return;
    const elements = [...boiteRef.current.querySelectorAll<HTMLElement>(SELECTEUR_FOCALISABLES)];
    if (elements.length === 0) return;
    const premier = elements[0]!;
    const dernier = elements[elements.length - 1]!;
    const actif = document.activeElement;
    if (e.shiftKey && (actif === premier || actif === boiteRef.current)) {
      e.preventDefault();
      dernier.focus();
    } else if (!e.shiftKey && actif === dernier) {
      e.preventDefault();
      premier.focus();
    }
  };

  const mot = motOrientation(orientation);

  /** Runs a caller's action with its notice; its failures are the caller's to report. */
  const executer = async (message: string, action: () => unknown) => {
    setMenuOuvert(false);
    setStatutLocal(message);
    setOccupe(true);
    try {
      await action();
    } catch {
      // Reported by the caller through statutOperation.
    } finally {
      if (monte.current) {
        setStatutLocal('');
        setOccupe(false);
      }
    }
  };

  const partager = async () => {
    setMenuOuvert(false);
    if (props.onPartager) {
      await executer('', props.onPartager);
      return;
    }
    setStatutLocal('Préparation du partage PDF…');
    setOccupe(true);
    const maVersion = version.current;
    try {
      let base64 = pdfGarde.current?.version === maVersion ? pdfGarde.current.base64 : null;
      if (base64 === null) {
        const pdf = await genererPdf!().catch(() => null);
        if (!pdf?.ok || !pdf.base64) {
          if (monte.current) setStatutLocal('');
          await props.onTelechargerPdf();
          return;
        }
        base64 = pdf.base64;
        if (version.current === maVersion) pdfGarde.current = { version: maVersion, base64 };
      }
      const r = await partagerFichier(props.nomFichierPdf ?? `document-zorvel-${orientation}.pdf`, 'application/pdf', base64, titre);
      if (monte.current) setStatutLocal(r.message);
    } catch {
      if (monte.current) setStatutLocal('Partage PDF impossible.');
    } finally {
      if (monte.current) setOccupe(false);
    }
  };

  const statut = statutLocal || props.statutOperation || (rendu ? MESSAGE_RENDU : '');
  const classeBoite = pleinEcran ? 'zorvel-doc-viewer-box is-fs' : 'zorvel-doc-viewer-box';
  const classeFeuille = ['zorvel-doc-a4-sheet', orientation === 'landscape' ? 'paysage' : 'portrait'];
  if (imagePage) classeFeuille.push('is-pdf-natif');
  const primaireSi = (actif: boolean) => (actif ? 'zorvel-btn primaire' : 'zorvel-btn');

  return (
    <div
      className={pleinEcran ? 'zorvel-modal-backdrop zorvel-doc-viewer-bg is-fs' : 'zorvel-modal-backdrop zorvel-doc-viewer-bg'}
      role="dialog"
      aria-modal="true"
      aria-label={`Visualiseur PDF A4 : ${titre}`}
      data-testid="visualiseur-a4-interne"
      data-pdf-source={imagePage ? 'native-pdfrenderer' : 'a4-proportionnel'}
    >
      <div className={classeBoite} ref={boiteRef} tabIndex={-1} onKeyDown={garderFocus}>
        <div className="zorvel-doc-v-bar zorvel-doc-v-top zorvel-no-print" data-testid="barre-doc-superieure">
          <button type="button" className="zorvel-btn" data-testid="doc-btn-retour" aria-label="Retour à l'écran précédent" onClick={() => props.onFermer()}>
            {imageIcone('chevron-gauche', 18)}
            <span>Retour</span>
          </button>
          <h3 className="zorvel-doc-v-title" title={titre}>
            {titre}
          </h3>
          <button type="button" className="zorvel-btn" data-testid="fermer-apercu" aria-label="Fermer le visualiseur documentaire" onClick={() => props.onFermer()}>
            {imageIcone('fermer', 18)}
            <span>Fermer</span>
          </button>
        </div>

        <div
          className={`zorvel-doc-v-bar zorvel-doc-v-zoom zorvel-no-print${outilsOuverts ? ' ouvert' : ''}`}
          data-testid="barre-doc-zoom"
        >
          <div
            className="zorvel-doc-v-group zorvel-doc-v-secondaire"
            role="radiogroup"
            aria-label="Orientation A4"
            onKeyDown={(e) => {
              const suivante = choixAuClavier(e.key, ORIENTATIONS, orientation);
              if (suivante === null) return;
              e.preventDefault();
              if (suivante !== orientation) props.onChangerOrientation(suivante);
              e.currentTarget.querySelector<HTMLButtonElement>(`[data-testid="orientation-apercu-${suivante}"]`)?.focus();
            }}
          >
            {ORIENTATIONS.map((o) => (
              <button
                key={o}
                type="button"
                role="radio"
                aria-checked={orientation === o}
                tabIndex={orientation === o ? 0 : -1}
                className={primaireSi(orientation === o)}
                data-testid={`orientation-apercu-${o}`}
                onClick={() => props.onChangerOrientation(o)}
              >
                {motOrientation(o)}
              </button>
            ))}
          </div>
          <div className="zorvel-doc-v-group" role="group" aria-label="Zoom">
            {PAS_DE_ZOOM.map(({ testId, signe, nom, pas }, i) => (
              <Fragment key={testId}>
                {i === 1 && (
                  <span className="zorvel-doc-v-pct" data-testid="doc-zoom-pct">
                    {pourcentageZoom(zoom)}
                  </span>
                )}
                <button
                  type="button"
                  className="zorvel-btn zorvel-doc-v-secondaire"
                  data-testid={testId}
                  aria-label={nom}
                  title={nom}
                  onClick={() => {
                    setMode('manual');
                    setZoom(pas);
                  }}
                >
                  {signe}
                </button>
              </Fragment>
            ))}
            <button type="button" className={`${primaireSi(mode === 'width')} zorvel-doc-v-secondaire`} aria-pressed={mode === 'width'} data-testid="doc-zoom-fit" title="Ajuster à la largeur" onClick={() => setMode('width')}>
              Largeur
            </button>
            <button type="button" className={`${primaireSi(mode === 'page')} zorvel-doc-v-secondaire`} aria-pressed={mode === 'page'} data-testid="doc-zoom-page" title="Ajuster à la page entière" onClick={() => setMode('page')}>
              Page
            </button>
            <button type="button" className={`${primaireSi(pleinEcran)} zorvel-doc-v-secondaire`} aria-pressed={pleinEcran} data-testid="doc-plein-ecran" onClick={() => setPleinEcran((p) => !p)}>
              {pleinEcran ? 'Réduire' : 'Plein écran'}
            </button>
          </div>
          <div className="zorvel-doc-v-group" role="group" aria-label="Pages">
            <button type="button" className="zorvel-btn" data-testid="doc-page-prec" disabled={page <= 0} onClick={() => setPageIndex(Math.max(0, page - 1))}>
              Préc.
            </button>
            <span className="zorvel-doc-v-pages" data-testid="doc-page-ind">
              {indicateurPage(page + 1, nombrePages)}
            </span>
            <button
              type="button"
              className="zorvel-btn"
              data-testid="doc-page-suiv"
              disabled={page >= nombrePages - 1}
              onClick={() => setPageIndex(Math.min(nombrePages - 1, page + 1))}
            >
              Suiv.
            </button>
          </div>
          <button
            type="button"
            className={`${primaireSi(outilsOuverts)} zorvel-doc-v-outils`}
            data-testid="doc-outils-mobile"
            aria-expanded={outilsOuverts}
            onClick={() => setOutilsOuverts((o) => !o)}
          >
            Options {outilsOuverts ? '▴' : '▾'}
          </button>
        </div>

        {/* A scrolling area: focusable, so that the keyboard alone scrolls a sheet larger than the window. */}
        <div className="zorvel-doc-v-stage" ref={sceneRef} tabIndex={0} role="region" aria-label={`Feuille A4 : ${titre}`}>
          <div className="zorvel-doc-v-frame" style={{ width: cadre.largeur, height: cadre.hauteur }}>
            <div
              ref={feuilleRef}
              className={classeFeuille.join(' ')}
              data-testid="apercu-feuille-a4"
              data-orientation={orientation}
              style={{ width: feuille.largeur, minHeight: feuille.hauteur, transform: `scale(${zoom})`, transformOrigin: '0 0' }}
            >
              {imagePage ? (
                <img
                  className="zorvel-doc-a4-page-img"
                  src={imagePage.dataUrl}
                  alt={`Page PDF ${page + 1} sur ${nombrePages} — ${titre}`}
                  data-testid="apercu-page-pdf-native"
                />
              ) : (
                <FeuilleA4
                  document={doc}
                  orientation={orientation}
                  date={date}
                  tranche={tranche}
                  colonnes={colonnes}
                  page={page + 1}
                  nombrePages={nombrePages}
                  modeOfficiel={props.modeOfficielZorvel}
                />
              )}
            </div>
          </div>
        </div>

        <div className="zorvel-doc-v-bar zorvel-doc-v-bottom zorvel-no-print" data-testid="barre-doc-inferieure">
          {statut !== '' && (
            <div className="zorvel-doc-v-status" aria-live="polite">
              {statut}
            </div>
          )}
          <div className="zorvel-doc-v-actions">
            <button
              type="button"
              className="zorvel-btn"
              data-testid="apercu-imprimer"
              disabled={occupe}
              onClick={() => void executer(`Préparation de l'impression A4 ${mot}…`, props.onImprimer)}
            >
              {imageIcone('imprimer', 18)}
              <span>Imprimer</span>
            </button>
            <button
              type="button"
              className="zorvel-btn primaire"
              data-testid="apercu-telecharger-pdf"
              disabled={occupe}
              onClick={() => void executer(`Enregistrement du PDF A4 ${mot}…`, props.onTelechargerPdf)}
            >
              {imageIcone('exporter', 18)}
              <span>Enregistrer PDF</span>
            </button>
            {(props.onPartager || genererPdf) && (
              <button type="button" className="zorvel-btn" data-testid="apercu-partager" disabled={occupe} onClick={() => void partager()}>
                {imageIcone('partage', 18)}
                <span>Partager</span>
              </button>
            )}
            {props.onOuvrirExterne && (
              <div className="zorvel-doc-v-menu-ancre">
                <button
                  type="button"
                  className="zorvel-btn zorvel-btn-compact"
                  data-testid="doc-menu-plus-actions"
                  aria-label="Autres options PDF"
                  aria-haspopup="menu"
                  aria-expanded={menuOuvert}
                  onClick={() => setMenuOuvert((m) => !m)}
                >
                  ⋯
                </button>
                {menuOuvert && (
                  <div className="zorvel-doc-v-menu" role="menu">
                    <button
                      type="button"
                      role="menuitem"
                      className="zorvel-menu-item"
                      data-testid="apercu-ouvrir-externe"
                      onClick={() => {
                        setMenuOuvert(false);
                        void Promise.resolve()
                          .then(() => props.onOuvrirExterne?.())
                          .catch(() => undefined);
                      }}
                    >
                      {imageIcone('exporter', 18)}
                      <span>Ouvrir dans lecteur externe</span>
                    </button>
                  </div>
                )}
              </div>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}

export default VisualiseurA4;
