// The frame's header: back, the modules menu, the sidebar switch, the logos and the title on the
// left; theme, settings and lock on the right.
import type { RefObject } from 'react';
import { identiteApplication } from '../../identite';
import { imageIcone } from '../../ui/icones';
import type { Theme } from '../../ui/preferences';
import { LogoApplication, PastilleEditeur } from './Logos';

interface ProprietesEnteteCadre {
  surAccueil: boolean;
  drawerModulesOuvert: boolean;
  menuLateralReplie: boolean;
  themeCourant: Theme;
  afficherParametres: boolean;
  modeSecondaire: boolean;
  identifiant: string;
  titreRef: RefObject<HTMLHeadingElement>;
  onRetour(): void;
  onMenu(): void;
  onBasculerMenuLateral(): void;
  onTheme(): void;
  onParametres(): void;
  onVerrouiller(): void;
}

export function EnteteCadre(p: ProprietesEnteteCadre) {
  return (
    <header className="zorvel-header">
      <div className="zorvel-header-left">
        {!p.surAccueil && (
          <button type="button" className="zorvel-btn zorvel-tablet-only" data-testid="btn-retour-header" aria-label="Retour" onClick={p.onRetour}>
            {imageIcone('chevron-gauche', 18)}
          </button>
        )}
        <button
          type="button"
          className="zorvel-btn zorvel-mobile-tablet-only zorvel-hdr-menu-btn"
          data-testid="bouton-menu-mobile"
          aria-label="Menu principal"
          aria-expanded={p.drawerModulesOuvert}
          onClick={p.onMenu}
        >
          {imageIcone('menu', 18)}
          <span className="zorvel-header-menu-txt">Modules</span>
        </button>
        <button
          type="button"
          className="zorvel-btn zorvel-desktop-only"
          data-testid="btn-replier-menu"
          aria-pressed={p.menuLateralReplie}
          onClick={p.onBasculerMenuLateral}
        >
          {p.menuLateralReplie ? 'Afficher menu' : 'Masquer menu'}
        </button>
        <LogoApplication />
        <PastilleEditeur alt="Logo officiel ZORVEL" />
        <h1 ref={p.titreRef} className="zorvel-header-title" data-testid="titre-app-header">
          {identiteApplication.nom}
        </h1>
      </div>
      <div className="zorvel-header-right">
        <button type="button" className="zorvel-btn zorvel-hide-phone" data-testid="bouton-theme" aria-label="Changer de thème" onClick={p.onTheme}>
          {imageIcone(p.themeCourant === 'sombre' ? 'mode-clair' : 'mode-sombre', 18)}
        </button>
        {p.afficherParametres && (
          <button type="button" className="zorvel-btn zorvel-hide-phone" data-testid="bouton-parametres" aria-label="Paramètres" onClick={p.onParametres}>
            {imageIcone('parametres', 18)}
          </button>
        )}
        <button
          type="button"
          className="zorvel-btn zorvel-hdr-lock-btn"
          data-testid="bouton-verrouiller"
          aria-label={p.modeSecondaire ? 'Déconnecter la session Wi-Fi' : 'Verrouiller la session'}
          title={p.modeSecondaire ? `Déconnexion (${p.identifiant})` : `Verrouiller (${p.identifiant})`}
          onClick={p.onVerrouiller}
        >
          {imageIcone('cadenas', 18)}
        </button>
      </div>
    </header>
  );
}
