// The two menu drawers: "Modules" from the header's menu button, "Plus" from the phone's bottom bar.
// Both carry the same destinations as the sidebar, under section labels.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { modulesMetier } from '../../modules/definitions';
import type { DefinitionModule } from '../../modules/types';
import { cyclerTabulation } from '../../ui/focus';
import { imageIcone } from '../../ui/icones';
import type { Theme } from '../../ui/preferences';
import type { EcranId } from '../registre';
import { classes, estActif, type Emplacement, type EntreesAdministration } from './entrees';
import { useResteInerte } from './useResteInerte';

export interface ProprietesTiroir {
  emplacement: Emplacement;
  entrees: EntreesAdministration;
  modeSecondaire: boolean;
  themeCourant: Theme;
  /** The update dot, while the reminder shows. */
  pointMaj: ReactNode;
  ouvrirEcran(ecran: EcranId, viderPile?: boolean): void;
  ouvrirModule(moduleId: string): void;
  onTheme(): void;
  onVerrouiller(): void;
  onFermer(): void;
}

interface ProprietesElement {
  icone: string;
  actif?: boolean;
  destructif?: boolean;
  testId?: string;
  onClick(): void;
  children: ReactNode;
}

function ElementMenu({ icone, actif = false, destructif = false, testId, onClick, children }: ProprietesElement) {
  const classe = classes(destructif ? 'zorvel-menu-item destructif' : 'zorvel-menu-item', actif);
  return (
    <button type="button" className={classe} data-testid={testId} aria-current={actif ? 'page' : undefined} onClick={onClick}>
      {imageIcone(icone, 18)}
      <span>{children}</span>
    </button>
  );
}

const Section = ({ children }: { children: ReactNode }) => <div className="zorvel-menu-section-lbl">{children}</div>;

/**
 * The bars in front of a drawer stay live for a pointer: their buttons open the other drawer or
 * close this one. The keyboard stays in the drawer all the same.
 */
const BARRES_DEVANT = '.zorvel-header, .zorvel-bottom-nav';

/**
 * A drawer is a modal dialog while open: the page under it is inert, Tab cycles through its
 * controls, Escape closes it wherever the focus is, and so does a tap beside it.
 */
function Tiroir({ type, titre, libelle, onFermer, children }: { type: 'modules' | 'plus'; titre: string; libelle: string; onFermer(): void; children: ReactNode }) {
  const fond = useRef<HTMLDivElement>(null);
  const panneau = useRef<HTMLElement>(null);
  const fermer = useRef(onFermer);
  fermer.current = onFermer;
  // Whatever had the focus when the drawer opened (its button), read at the first render.
  const [ouvreur] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  // Declared before the focus's return: the page must be live again before its button takes the focus.
  useResteInerte(fond, BARRES_DEVANT);
  // The keyboard starts inside the drawer and, once it closes, goes back to the button that opened it.
  useEffect(() => {
    // The sticky title bar's height, for the style sheet's scroll padding: an entry scrolled into
    // view by the keyboard stops below it.
    const barre = panneau.current?.querySelector<HTMLElement>('.zorvel-drawer-bar');
    if (barre) panneau.current?.style.setProperty('--zorvel-drawer-bar-hauteur', `${barre.offsetHeight}px`);
    panneau.current?.querySelector<HTMLButtonElement>('.zorvel-menu-item')?.focus({ preventScroll: true });
    return () => {
      const perdu = document.activeElement === null || document.activeElement === document.body;
      if (perdu && ouvreur?.isConnected) ouvreur.focus({ preventScroll: true });
    };
  }, [ouvreur]);
  // On the window: after a tap on a bar the focus may be outside the drawer, the keys still act on it.
  useEffect(() => {
    const clavier = (e: globalThis.KeyboardEvent) => {
      if (e.defaultPrevented || !panneau.current) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        fermer.current();
      } else if (e.key === 'Tab') {
        cyclerTabulation(panneau.current, e);
      }
    };
    window.addEventListener('keydown', clavier);
    return () => window.removeEventListener('keydown', clavier);
  }, []);
  const idTitre = `titre-drawer-${type}`;
  return (
    <div
      ref={fond}
      className="zorvel-drawer-fond"
      role="dialog"
      aria-modal="true"
      aria-labelledby={idTitre}
      tabIndex={-1}
      onClick={(e) => {
        if (e.target === e.currentTarget) onFermer();
      }}
    >
      <nav ref={panneau} className={`zorvel-menu-panel ${type}`} aria-label={libelle} data-testid={`drawer-${type}`}>
        <div className="zorvel-drawer-bar" data-testid={`barre-drawer-${type}`}>
          <button type="button" className="zorvel-drawer-bar-btn zorvel-btn-compact zorvel-btn" data-testid={`retour-drawer-${type}`} onClick={onFermer}>
            {imageIcone('chevron-gauche', 16)} Retour
          </button>
          <span id={idTitre} className="zorvel-drawer-bar-title">
            {titre}
          </span>
          <button type="button" className="zorvel-drawer-bar-btn zorvel-btn-compact zorvel-btn" data-testid={`fermer-drawer-${type}`} onClick={onFermer}>
            {imageIcone('fermer', 15)} Fermer
          </button>
        </div>
        {children}
      </nav>
    </div>
  );
}

function ElementsModules({ modules, p }: { modules: readonly DefinitionModule[]; p: ProprietesTiroir }) {
  return modules.map((m) => (
    <ElementMenu key={m.id} icone={m.icone} actif={estActif(p.emplacement, 'module', m.id)} onClick={() => p.ouvrirModule(m.id)}>
      {m.nom}
    </ElementMenu>
  ));
}

/** Entries of both drawers for one screen: the label differs from one drawer to the other. */
function elementEcran(p: ProprietesTiroir, ecran: EcranId, icone: string, libelle: ReactNode, testId?: string) {
  const viderPile = ecran === 'accueil';
  return (
    <ElementMenu icone={icone} actif={estActif(p.emplacement, ecran)} testId={testId} onClick={() => p.ouvrirEcran(ecran, viderPile)}>
      {libelle}
    </ElementMenu>
  );
}

function ElementTheme({ p }: { p: ProprietesTiroir }) {
  const sombre = p.themeCourant === 'sombre';
  return (
    <ElementMenu
      icone={sombre ? 'mode-clair' : 'mode-sombre'}
      testId="drawer-theme"
      onClick={() => {
        p.onTheme();
        p.onFermer();
      }}
    >
      {sombre ? 'Mode clair' : 'Mode sombre'}
    </ElementMenu>
  );
}

export function TiroirModules(p: ProprietesTiroir) {
  const e = p.entrees;
  return (
    <Tiroir type="modules" titre="Modules" libelle="Menu principal" onFermer={p.onFermer}>
      <Section>Navigation</Section>
      {elementEcran(p, 'accueil', 'accueil', 'Tableau de bord')}
      <Section>Modules métier</Section>
      <ElementsModules modules={modulesMetier} p={p} />
      <Section>Compte, Outils &amp; Administration</Section>
      {e.parametres && elementEcran(p, 'parametres', 'parametres', 'Paramètres', 'drawer-parametres')}
      {e.misesAJour && elementEcran(p, 'mises_a_jour', 'rafraichir', <>Mises à jour &amp; Nouveautés {p.pointMaj}</>, 'drawer-mises-a-jour')}
      {e.equipe && elementEcran(p, 'equipe', 'equipe', 'Équipe & Wi-Fi')}
      {e.journal && elementEcran(p, 'journal', 'journal', 'Journal SHA-256')}
      {elementEcran(p, 'formation', 'formation', 'Formation')}
      {elementEcran(p, 'aide', 'aide', 'Aide interactive')}
      {elementEcran(p, 'apropos', 'info', 'À propos')}
      <Section>Session &amp; Affichage</Section>
      <ElementTheme p={p} />
      <ElementMenu icone="cadenas" destructif onClick={p.onVerrouiller}>
        {p.modeSecondaire ? 'Déconnexion Wi-Fi' : 'Verrouiller la session'}
      </ElementMenu>
    </Tiroir>
  );
}

/** The phone's "Plus": the modules the bottom bar has no room for, then everything else. */
export function TiroirPlus(p: ProprietesTiroir) {
  const e = p.entrees;
  return (
    <Tiroir type="plus" titre="Plus" libelle="Menu Plus" onFermer={p.onFermer}>
      <Section>Autres modules</Section>
      <ElementsModules modules={modulesMetier.slice(3)} p={p} />
      <Section>Compte, Outils &amp; Administration</Section>
      {elementEcran(p, 'accueil', 'accueil', 'Tableau de bord')}
      {e.parametres && elementEcran(p, 'parametres', 'parametres', 'Paramètres', 'drawer-parametres')}
      {e.misesAJour && elementEcran(p, 'mises_a_jour', 'rafraichir', <>Mises à jour &amp; Nouveautés {p.pointMaj}</>, 'drawer-plus-mises-a-jour')}
      {e.equipe && elementEcran(p, 'equipe', 'equipe', 'Équipe & Wi-Fi')}
      {e.journal && elementEcran(p, 'journal', 'journal', 'Audit SHA-256')}
      {elementEcran(p, 'formation', 'formation', 'Formation')}
      {elementEcran(p, 'aide', 'aide', 'Aide')}
      {elementEcran(p, 'apropos', 'info', 'À propos')}
      <Section>Affichage &amp; Session</Section>
      <ElementTheme p={p} />
      <ElementMenu icone="cadenas" destructif onClick={p.onVerrouiller}>
        {p.modeSecondaire ? 'Déconnexion Wi-Fi' : 'Verrouiller'}
      </ElementMenu>
    </Tiroir>
  );
}
