// The phone's bottom bar: the first three modules and "Plus".
import { modulesMetier } from '../../modules/definitions';
import { imageIcone } from '../../ui/icones';
import { classes, estActif, type Emplacement } from './entrees';

interface ProprietesBarreNavigationBas {
  emplacement: Emplacement;
  masquee: boolean;
  drawerPlusOuvert: boolean;
  ouvrirModule(moduleId: string): void;
  onPlus(): void;
}

export function BarreNavigationBas({ emplacement, masquee, drawerPlusOuvert, ouvrirModule, onPlus }: ProprietesBarreNavigationBas) {
  return (
    <nav
      className={masquee ? 'zorvel-bottom-nav zorvel-bnav-hidden' : 'zorvel-bottom-nav'}
      aria-label="Navigation mobile"
      data-testid="barre-navigation-bas"
    >
      {modulesMetier.slice(0, 3).map((m) => {
        const actif = estActif(emplacement, 'module', m.id);
        return (
          <button key={m.id} type="button" className={classes('zorvel-nav-btn', actif)} aria-current={actif ? 'page' : undefined} onClick={() => ouvrirModule(m.id)}>
            {imageIcone(m.icone, 18)}
            <span>{m.nomCourt || m.nom}</span>
          </button>
        );
      })}
      <button
        type="button"
        className={classes('zorvel-nav-btn', drawerPlusOuvert)}
        data-testid="btn-nav-plus"
        aria-expanded={drawerPlusOuvert}
        onClick={onPlus}
      >
        {imageIcone('bouton-plus', 18)}
        <span>Plus</span>
      </button>
    </nav>
  );
}
