// The frame in jsdom around the real navigation: which entries show, the active marks, the drawers
// (one at a time, closed by Escape and by every navigation), the bars and the banners.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { createRef, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { etatServeurWifiParDefaut } from '../../lan/types';
import { droitsDuRole } from '../../team/roles';
import { useNavigation, type Navigation } from '../useNavigation';
import { etatBanniereCollaborateur } from './Bannieres';
import { CadreApplication, type ProprietesCadre } from './CadreApplication';

let nav: Navigation;

function Banc({ role = 'proprietaire', surcharges = {} }: { role?: string; surcharges?: Partial<ProprietesCadre> }) {
  const [theme, setTheme] = useState<'clair' | 'sombre'>('clair');
  const [replie, setReplie] = useState(false);
  const droits = droitsDuRole(role);
  const modeSecondaire = surcharges.modeSecondaire ?? false;
  nav = useNavigation({ droits, modeSecondaire });
  return (
    <CadreApplication
      nav={nav}
      droits={droits}
      modeSecondaire={modeSecondaire}
      identifiant="chef"
      themeCourant={theme}
      basculerTheme={() => setTheme((t) => (t === 'sombre' ? 'clair' : 'sombre'))}
      menuLateralReplie={replie}
      basculerMenuLateral={() => setReplie((r) => !r)}
      rappelMajVisible={false}
      titreRef={createRef()}
      verrouiller={vi.fn()}
      demandesWifi={{ etatServeurWifi: etatServeurWifiParDefaut, modeSecondaire, decisionEnCours: false, onDecider: vi.fn() }}
      collaborateur={null}
      modeFormationActif={false}
      quitterModeFormation={vi.fn()}
      couches={null}
      {...surcharges}
    >
      <p>écran</p>
    </CadreApplication>
  );
}

beforeEach(() => {
  window.scrollTo = vi.fn() as typeof window.scrollTo;
});
afterEach(() => cleanup());

const clic = (id: string) => fireEvent.click(screen.getByTestId(id));
const classe = (id: string) => screen.getByTestId(id).getAttribute('class');

describe('le cadre', () => {
  it('le retour de l’en-tête et la barre contextuelle quittent l’accueil ; les marques « actif » suivent l’emplacement', () => {
    render(<Banc />);
    expect(screen.queryByTestId('btn-retour-header')).toBeNull();
    expect(screen.queryByTestId('barre-contextuelle-ecran')).toBeNull();
    expect(classe('nav-accueil')).toBe('zorvel-nav-btn actif');

    clic('nav-module2');
    expect([classe('nav-module2'), classe('nav-accueil')]).toEqual(['zorvel-nav-btn actif', 'zorvel-nav-btn']);
    expect(screen.getByTestId('btn-retour-header').getAttribute('aria-label')).toBe('Retour');
    expect(screen.queryByTestId('barre-contextuelle-ecran')).toBeNull();
    const bas = within(screen.getByTestId('barre-navigation-bas'));
    expect(bas.getByRole('button', { name: 'Opportunités' }).getAttribute('class')).toBe('zorvel-nav-btn actif');

    clic('nav-aide');
    const barre = within(screen.getByTestId('barre-contextuelle-ecran'));
    expect(barre.getByRole('heading').textContent).toBe('Aide interactive');
    expect(classe('barre-navigation-bas')).toBe('zorvel-bottom-nav zorvel-bnav-hidden');
    fireEvent.click(barre.getByTestId('btn-accueil-contextuel'));
    expect(nav.ecranCourant).toBe('accueil');
    expect(nav.pileNavigation).toEqual([]);
  });

  it('la barre du bas quitte le formulaire et la fiche d’un module, et revient avec la liste', () => {
    render(<Banc />);
    clic('nav-module1');
    act(() => nav.signalerVueModule('formulaire'));
    expect(classe('barre-navigation-bas')).toContain('zorvel-bnav-hidden');
    act(() => nav.signalerVueModule('liste'));
    expect(classe('barre-navigation-bas')).toBe('zorvel-bottom-nav');
  });

  it('un seul tiroir à la fois ; Échap et toute navigation les ferment ; le focus revient au bouton', () => {
    render(<Banc />);
    const menu = screen.getByTestId('bouton-menu-mobile');
    menu.focus();
    fireEvent.click(menu);
    expect(menu.getAttribute('aria-expanded')).toBe('true');
    const modules = screen.getByTestId('drawer-modules');
    expect(modules.contains(document.activeElement)).toBe(true);
    clic('btn-nav-plus');
    expect(screen.queryByTestId('drawer-modules')).toBeNull();
    expect(classe('btn-nav-plus')).toBe('zorvel-nav-btn actif');
    fireEvent.click(within(screen.getByTestId('drawer-plus')).getByRole('button', { name: 'Cotisations & Caisse de Solidarité' }));
    expect(screen.queryByTestId('drawer-plus')).toBeNull();
    expect(nav.moduleCourantId).toBe('module5');

    menu.focus();
    fireEvent.click(menu);
    fireEvent.keyDown(screen.getByTestId('drawer-modules'), { key: 'Escape' });
    expect(screen.queryByTestId('drawer-modules')).toBeNull();
    expect(document.activeElement).toBe(menu);
  });

  it('thème depuis un tiroir (il se ferme), repli de la barre latérale', () => {
    render(<Banc />);
    clic('bouton-menu-mobile');
    const theme = screen.getByTestId('drawer-theme');
    expect(theme.textContent).toBe('Mode sombre');
    fireEvent.click(theme);
    expect(screen.queryByTestId('drawer-modules')).toBeNull();
    expect(screen.getByTestId('bouton-theme').querySelector('img')?.getAttribute('src')).toBe('./icones/mode-clair.svg');

    fireEvent.click(screen.getByRole('button', { name: 'Masquer menu' }));
    // An aside of the sidebar's classes, holding the navigation landmark of its entries.
    const barre = screen.getByRole('complementary', { name: 'Navigation principale' });
    expect([barre.tagName, barre.getAttribute('class')]).toEqual(['ASIDE', 'zorvel-sidebar replie']);
    expect(screen.getByRole('navigation', { name: 'Navigation principale' }).parentElement).toBe(barre);
    expect(screen.getByRole('button', { name: 'Afficher menu' })).toBeTruthy();
  });

  it('le point de rappel à chaque entrée des mises à jour ; le bandeau de formation et son bouton', () => {
    const quitter = vi.fn();
    render(<Banc surcharges={{ rappelMajVisible: true, modeFormationActif: true, quitterModeFormation: quitter }} />);
    clic('bouton-menu-mobile');
    for (const id of ['nav-mises-a-jour', 'drawer-mises-a-jour']) {
      const points = screen.getByTestId(id).querySelectorAll('.zorvel-maj-dot');
      expect(points.length, id).toBeGreaterThan(0);
      expect(points[0]!.getAttribute('title')).toBe('Pensez à vérifier les mises à jour si vous le souhaitez');
    }
    const bandeau = screen.getByTestId('banniere-formation');
    expect(bandeau.textContent).toContain('Mode formation — Données fictives isolées');
    fireEvent.click(within(bandeau).getByRole('button', { name: 'Revenir au mode opérationnel' }));
    expect(quitter).toHaveBeenCalledOnce();
  });

  it('le bandeau du collaborateur : statut, couleur et compteur d’opérations en attente', () => {
    const collaborateur = {
      synchroEnCours: false,
      joignable: false,
      nomComplet: 'Awa Kouba',
      role: 'operateur',
      enAttente: 3,
      onSynchroniser: vi.fn(),
      onDeconnexion: vi.fn(),
    };
    render(<Banc role="operateur" surcharges={{ modeSecondaire: true, collaborateur }} />);
    const bandeau = screen.getByTestId('banniere-wifi-secondaire');
    expect(bandeau.textContent).toContain('Hors du réseau · Awa Kouba (Opérateur)');
    expect(screen.getByTestId('compteur-brouillons-wifi').textContent).toBe('· 3 opération(s) en attente');
    expect(bandeau.style.background).toBe('rgb(180, 83, 9)');
    clic('btn-sync-wifi-maintenant');
    expect(collaborateur.onSynchroniser).toHaveBeenCalledOnce();
    expect([etatBanniereCollaborateur(true, false), etatBanniereCollaborateur(false, true)]).toEqual([
      { texte: 'Mise à jour en cours', fond: '#2563EB' },
      { texte: 'Connecté', fond: '#1D3F91' },
    ]);
    expect(screen.queryByTestId('nav-mises-a-jour')).toBeNull();
  });
});
