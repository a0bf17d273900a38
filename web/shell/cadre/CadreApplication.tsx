// Everything around the current screen once the user is in: banners, header, drawers, sidebar, the
// phone's context and bottom bars, and the layers above the screen. Which element shows at which
// width is the style sheet's business; this component says which exist, in which order.
import { useEffect, useRef, type ReactNode, type RefObject } from 'react';
import { BanniereDemandeWifi, type ProprietesBanniereDemandeWifi } from '../../lan/BanniereDemandeWifi';
import type { DroitsRole } from '../../team/roles';
import { PointRappelMaj } from '../../updates/PointRappelMaj';
import type { Theme } from '../../ui/preferences';
import { registreEcrans } from '../registre';
import { titreDocumentEcran } from '../titre-document';
import type { Navigation } from '../useNavigation';
import { BanniereCollaborateur, BanniereFormation, type ProprietesBanniereCollaborateur } from './Bannieres';
import { BarreContextuelle } from './BarreContextuelle';
import { BarreLaterale } from './BarreLaterale';
import { BarreNavigationBas } from './BarreNavigationBas';
import { EnteteCadre } from './EnteteCadre';
import { barreBasMasquee, entreesAdministration } from './entrees';
import { TiroirModules, TiroirPlus, type ProprietesTiroir } from './Tiroirs';
import { useFocusEcran } from './useFocusEcran';

export interface ProprietesCadre {
  nav: Navigation;
  droits: DroitsRole;
  modeSecondaire: boolean;
  /** The account's identifier, in the lock button's title. */
  identifiant: string;
  themeCourant: Theme;
  basculerTheme(): void;
  menuLateralReplie: boolean;
  basculerMenuLateral(): void;
  rappelMajVisible: boolean;
  titreRef: RefObject<HTMLHeadingElement>;
  /** `verrouillerSession`: the owner locks, a collaborator logs out. */
  verrouiller(): void;
  /** The owner's pending join requests: the first one is drawn above everything. */
  demandesWifi: ProprietesBanniereDemandeWifi;
  /** The collaborator's connection strip; none on the owner's device. */
  collaborateur: ProprietesBanniereCollaborateur | null;
  modeFormationActif: boolean;
  quitterModeFormation(): void;
  /** Conflict dialog, shell viewer, backup dialog and unsaved-changes dialog, in that order. */
  couches: ReactNode;
  /** The current screen. */
  children: ReactNode;
}

export function CadreApplication(p: ProprietesCadre) {
  const { nav } = p;
  const entree = registreEcrans[nav.ecranCourant];
  const entrees = entreesAdministration(p.droits, p.modeSecondaire);
  const emplacement = { ecranCourant: nav.ecranCourant, moduleCourantId: nav.moduleCourantId };
  const pointMaj = p.rappelMajVisible ? <PointRappelMaj /> : null;
  const zoneEcran = useRef<HTMLElement>(null);
  const cleEcran = nav.ecranCourant === 'module' ? `module:${nav.moduleCourantId}` : nav.ecranCourant;
  useFocusEcran(zoneEcran, cleEcran, entree.titreDefaut);
  useEffect(() => {
    document.title = titreDocumentEcran(nav.ecranCourant, nav.moduleCourantId);
  }, [nav.ecranCourant, nav.moduleCourantId]);
  const tiroir: Omit<ProprietesTiroir, 'onFermer'> = {
    emplacement,
    entrees,
    modeSecondaire: p.modeSecondaire,
    themeCourant: p.themeCourant,
    pointMaj,
    ouvrirEcran: nav.ouvrirEcran,
    ouvrirModule: nav.ouvrirModule,
    onTheme: p.basculerTheme,
    onVerrouiller: p.verrouiller,
  };

  return (
    <div className="zorvel-shell" data-testid="cadre-application">
      <BanniereDemandeWifi {...p.demandesWifi} />
      {p.collaborateur && <BanniereCollaborateur {...p.collaborateur} />}
      {p.modeFormationActif && <BanniereFormation onQuitter={p.quitterModeFormation} />}
      <EnteteCadre
        surAccueil={nav.ecranCourant === 'accueil'}
        drawerModulesOuvert={nav.drawerModulesOuvert}
        menuLateralReplie={p.menuLateralReplie}
        themeCourant={p.themeCourant}
        afficherParametres={entrees.parametres}
        modeSecondaire={p.modeSecondaire}
        identifiant={p.identifiant}
        titreRef={p.titreRef}
        onRetour={nav.declencherRetour}
        onMenu={nav.basculerDrawerModules}
        onBasculerMenuLateral={p.basculerMenuLateral}
        onTheme={p.basculerTheme}
        onParametres={() => nav.ouvrirEcran('parametres')}
        onVerrouiller={p.verrouiller}
      />
      {nav.drawerModulesOuvert && <TiroirModules {...tiroir} onFermer={nav.fermerDrawers} />}
      <div className="zorvel-layout">
        <BarreLaterale
          emplacement={emplacement}
          entrees={entrees}
          replie={p.menuLateralReplie}
          pointMaj={pointMaj}
          ouvrirEcran={nav.ouvrirEcran}
          ouvrirModule={nav.ouvrirModule}
        />
        <main ref={zoneEcran} className="zorvel-main" data-ecran={nav.ecranCourant}>
          {entree.afficherBarreContextuelle && (
            <BarreContextuelle entree={entree} onRetour={nav.declencherRetour} onAccueil={() => nav.ouvrirEcran('accueil', true)} />
          )}
          {p.children}
        </main>
      </div>
      {p.couches}
      {nav.drawerPlusOuvert && <TiroirPlus {...tiroir} onFermer={nav.fermerDrawers} />}
      <BarreNavigationBas
        emplacement={emplacement}
        masquee={barreBasMasquee(entree.afficherBarreInferieure, nav.ecranCourant, nav.vueModuleCourante)}
        drawerPlusOuvert={nav.drawerPlusOuvert}
        ouvrirModule={nav.ouvrirModule}
        onPlus={nav.basculerDrawerPlus}
      />
    </div>
  );
}
