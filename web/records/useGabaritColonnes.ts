// The wide list's tracks, measured in the page: the fonts its cells and titles are drawn in, and the
// actions column's buttons.
import { useLayoutEffect, useMemo, useState, type CSSProperties, type RefObject } from 'react';
import type { PreferencesAlignement } from '../documents/preferences';
import type { FicheListe } from './chargement';
import type { ColonneListe } from './cellules';
import { gabaritColonnes, type GabaritColonnes, type MesureTexte } from './gabarit-colonnes';
import { PREMIERE_TRANCHE } from './tranches';

/** The tick column, whatever the density: the box and a little room around it. */
const LARGEUR_CASE_PX = 45;

interface Mesures {
  policeCellule: string;
  policeTitre: string;
  /** The widest of the actions title and a row's buttons, padding included. */
  actions: number;
  /** The first rows' mean height: what a row out of sight counts until it is drawn. */
  hauteurLigne: number;
}

const police = (e: Element) => {
  const s = getComputedStyle(e);
  return `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
};

/** The width an element's content takes on one line, with its padding and its left rule. */
function largeurNaturelle(e: Element): number {
  const s = getComputedStyle(e);
  const contenu = document.createRange();
  contenu.selectNodeContents(e);
  // Ranges have no geometry without a browser's layout (unit tests).
  const largeur = typeof contenu.getBoundingClientRect === 'function' ? contenu.getBoundingClientRect().width : 0;
  return (
    largeur +
    Number.parseFloat(s.paddingLeft) +
    Number.parseFloat(s.paddingRight) +
    Number.parseFloat(s.borderLeftWidth)
  );
}

function lireMesures(table: HTMLTableElement): Mesures {
  const titre = table.querySelector('thead th:not(.zorvel-col-chk)') ?? table;
  const actions = table.querySelectorAll(':scope > thead > tr > .zorvel-col-act, :scope > tbody > tr:first-child > .zorvel-col-act');
  // The first slice's rows: the style sheet never lets them skip their layout.
  const premieres = [...(table.tBodies[0]?.rows ?? [])].slice(0, PREMIERE_TRANCHE);
  return {
    policeCellule: police(table),
    policeTitre: police(titre),
    actions: Math.ceil(Math.max(0, ...[...actions].map(largeurNaturelle))),
    // Unrounded: a rounded height would misplace the rows below by a fraction of a pixel per row.
    hauteurLigne: premieres.reduce((t, l) => t + l.getBoundingClientRect().height, 0) / (premieres.length || 1),
  };
}

/** By density and buttons: what was measured last. */
const mesuresConnues = new Map<string, Mesures>();

const memes = (a: Mesures | null, b: Mesures) =>
  a !== null &&
  a.policeCellule === b.policeCellule &&
  a.policeTitre === b.policeTitre &&
  a.actions === b.actions &&
  a.hauteurLigne === b.hauteurLigne;

/**
 * Measures texts with the page's fonts; where no canvas exists (tests without a browser), by their
 * length. A cell's text is measured as the sum of its characters, each measured once: thousands of
 * values then cost a few dozen measures, and leaving out kerning, which draws letters closer, errs
 * on the wide side.
 */
function mesureur(policeCellule: string, policeTitre: string): MesureTexte {
  // One canvas per font: setting a canvas's font parses it again, each time.
  const contexte = (police: string) => {
    const c = typeof OffscreenCanvas === 'undefined' ? null : new OffscreenCanvas(1, 1).getContext('2d');
    if (c) c.font = police;
    return c;
  };
  const cellule = contexte(policeCellule);
  const titre = contexte(policeTitre);
  if (!cellule || !titre) return (texte) => texte.length * 8;
  const caracteres = new Map<string, number>();
  return (texte, estTitre) => {
    if (estTitre) return titre.measureText(texte).width;
    let largeur = 0;
    for (const c of texte) {
      let l = caracteres.get(c);
      if (l === undefined) caracteres.set(c, (l = cellule.measureText(c).width));
      largeur += l;
    }
    return largeur;
  };
}

/**
 * The style the wide list's table takes: `--zorvel-colonnes`, the tracks every row is laid out on,
 * and `--zorvel-largeur-min`, below which the table scrolls sideways, at `--zorvel-largeur-mots`. The widths come from every
 * record of the module (`fiches`), so that a search or a sort moves no column; while a new list
 * still arrives in two steps and they are not worked out yet, the rows drawn first (`dessinees`) give
 * them, as a table's own layout would, and the first screenful waits for no more.
 */
export function useGabaritColonnes(
  table: RefObject<HTMLTableElement | null>,
  p: {
    colonnes: readonly ColonneListe[];
    fiches: readonly FicheListe[];
    dessinees: readonly FicheListe[];
    toutDessine: boolean;
    devise: string;
    alignements: PreferencesAlignement;
    peutEcrire: boolean;
  },
): CSSProperties {
  const { colonnes, fiches, dessinees, toutDessine, devise, alignements, peutEcrire } = p;
  const densite = alignements.densiteGlobale;
  const cle = `${densite}|${peutEcrire}`;
  // The last list's measures, until this one's are read: the same fonts and buttons, mostly, so the
  // first frame is laid out once instead of twice.
  const [mesures, setMesures] = useState<Mesures | null>(() => mesuresConnues.get(cle) ?? null);

  // Before the first paint, and again when the rows drawn, the buttons, the density or the window's
  // fonts change.
  useLayoutEffect(() => {
    const lire = () => {
      if (!table.current) return;
      const m = lireMesures(table.current);
      mesuresConnues.set(cle, m);
      setMesures((avant) => (memes(avant, m) ? avant : m));
    };
    lire();
    window.addEventListener('resize', lire);
    return () => window.removeEventListener('resize', lire);
  }, [table, cle, dessinees]);

  const policeCellule = mesures?.policeCellule;
  const policeTitre = mesures?.policeTitre;
  const mesurer = useMemo(
    () => (policeCellule === undefined || policeTitre === undefined ? null : mesureur(policeCellule, policeTitre)),
    [policeCellule, policeTitre],
  );
  // Worked out once per module's records and fonts, on first need.
  // The ticks and the actions: the room the list columns do not have.
  const autour = LARGEUR_CASE_PX + (mesures?.actions ?? 0);
  const complet = useMemo(() => {
    if (mesurer === null) return null;
    let gabarit: GabaritColonnes | null = null;
    return {
      pret: () => gabarit !== null,
      lire: () => (gabarit ??= gabaritColonnes(colonnes, fiches, devise, alignements, mesurer, autour)),
    };
  }, [colonnes, fiches, devise, alignements, mesurer, autour]);
  const partiel = useMemo(
    () =>
      mesurer === null || complet === null || toutDessine || complet.pret()
        ? null
        : gabaritColonnes(colonnes, dessinees, devise, alignements, mesurer, autour),
    [mesurer, toutDessine, complet, colonnes, dessinees, devise, alignements, autour],
  );
  const gabarit = complet === null ? null : (partiel ?? complet.lire());
  // Until the page is measured (before the first paint), each row's own content sizes it.
  if (!mesures || !gabarit) {
    return { '--zorvel-colonnes': `${LARGEUR_CASE_PX}px repeat(${colonnes.length}, minmax(7ch, 1fr)) max-content` } as CSSProperties;
  }
  return {
    '--zorvel-colonnes': `${LARGEUR_CASE_PX}px ${gabarit.pistes.join(' ')} ${mesures.actions}px`,
    '--zorvel-largeur-min': `${LARGEUR_CASE_PX + gabarit.largeurMin + mesures.actions}px`,
    '--zorvel-largeur-mots': `${LARGEUR_CASE_PX + gabarit.largeurMots + mesures.actions}px`,
    ...(mesures.hauteurLigne > 0 && { '--zorvel-hauteur-ligne': `${mesures.hauteurLigne}px` }),
  } as CSSProperties;
}
