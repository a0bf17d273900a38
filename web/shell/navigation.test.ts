import { describe, expect, it } from 'vitest';
import { droitsDuRole } from '../team/roles';
import {
  depilerNavigation,
  empilerNavigation,
  etatNavigationInitial,
  LIMITE_PILE,
  memeEmplacement,
  reculer,
  versEcran,
  versModule,
  type EntreeNavigation,
  type EtatNavigation,
} from './navigation';
import { peutOuvrirEcran, registreEcrans, type EcranId } from './registre';

const gele = <T,>(v: T): T => JSON.parse(JSON.stringify(v)) as T;

describe('empiler et dépiler', () => {
  const pile: EntreeNavigation[] = [{ ecran: 'accueil' }, { ecran: 'module', moduleId: 'module2' }];

  it.each<[string, EntreeNavigation, EntreeNavigation, number]>([
    ['même écran', { ecran: 'aide' }, { ecran: 'aide' }, 2],
    ['même module', { ecran: 'module', moduleId: 'module2' }, { ecran: 'module', moduleId: 'module2' }, 2],
    ['autre module', { ecran: 'module', moduleId: 'module2' }, { ecran: 'module', moduleId: 'module3' }, 3],
    ['moduleId absent = vide', { ecran: 'aide', moduleId: '' }, { ecran: 'aide' }, 2],
    ['autre écran', { ecran: 'aide' }, { ecran: 'formation' }, 3],
  ])('%s', (_nom, courant, cible, longueur) => {
    const avant = gele(pile);
    const apres = empilerNavigation(pile, courant, cible);
    expect(apres).toHaveLength(longueur);
    if (longueur === 3) expect(apres[2]).toEqual(courant);
    expect(pile).toEqual(avant);
  });

  it('41 empilements gardent les 40 derniers, le plus ancien part', () => {
    let p: readonly EntreeNavigation[] = [];
    for (let i = 0; i < 41; i++) p = empilerNavigation(p, { ecran: 'module', moduleId: `m${i}` }, { ecran: 'aide' });
    expect(p).toHaveLength(LIMITE_PILE);
    expect(p[0]).toEqual({ ecran: 'module', moduleId: 'm1' });
    expect(p[39]).toEqual({ ecran: 'module', moduleId: 'm40' });
  });

  it.each<[string, EntreeNavigation[], EntreeNavigation, EntreeNavigation | null, number]>([
    ['pile non vide', pile, { ecran: 'aide' }, { ecran: 'module', moduleId: 'module2' }, 1],
    ['pile vide sur accueil', [], { ecran: 'accueil' }, null, 0],
    ['pile vide ailleurs', [], { ecran: 'journal' }, { ecran: 'accueil' }, 0],
  ])('dépiler : %s', (_nom, p, courant, precedent, reste) => {
    const avant = gele(p);
    const r = depilerNavigation(p, courant);
    expect(r.precedent).toEqual(precedent);
    expect(r.nouvellePile).toHaveLength(reste);
    expect(p).toEqual(avant);
  });

  it('memeEmplacement compare l’écran et le module', () => {
    expect(memeEmplacement({ ecran: 'module', moduleId: 'module1' }, { ecran: 'module', moduleId: 'module2' })).toBe(false);
    expect(memeEmplacement({ ecran: 'aide' }, { ecran: 'aide', moduleId: undefined })).toBe(true);
  });
});

describe('ouvrir un écran ou un module', () => {
  const surModule: EtatNavigation = {
    ...etatNavigationInitial,
    ecranCourant: 'module',
    moduleCourantId: 'module3',
    pileNavigation: [{ ecran: 'accueil' }],
    vueModuleCourante: 'formulaire',
    formulaireModuleModifie: true,
    drawerModulesOuvert: true,
  };

  it('empile le module courant, remet la vue et ferme les tiroirs', () => {
    const e = versEcran(surModule, 'aide');
    expect(e).toMatchObject({
      ecranCourant: 'aide',
      pileNavigation: [{ ecran: 'accueil' }, { ecran: 'module', moduleId: 'module3' }],
      vueModuleCourante: 'liste',
      formulaireModuleModifie: false,
      drawerModulesOuvert: false,
      drawerPlusOuvert: false,
    });
    expect(surModule.pileNavigation).toHaveLength(1);
  });

  it('accueil, ou la demande de vider, repart d’une pile vide', () => {
    expect(versEcran(surModule, 'accueil').pileNavigation).toEqual([]);
    expect(versEcran(surModule, 'formation', true).pileNavigation).toEqual([]);
  });

  it('chaque ouverture compte, aussi celle de l’écran ou du module déjà affiché (la pile n’en garde rien)', () => {
    const memeModule = versModule(surModule, 'module3');
    expect([memeModule.ouverture, memeModule.pileNavigation]).toEqual([surModule.ouverture + 1, surModule.pileNavigation]);
    const journal = versEcran({ ...etatNavigationInitial, ecranCourant: 'journal' }, 'journal');
    expect([journal.ouverture, journal.pileNavigation]).toEqual([1, []]);
  });

  it('un module hors catalogue ne change rien', () => {
    expect(versModule(surModule, 'module9')).toBe(surModule);
    expect(versModule(surModule, 'module1')).toMatchObject({ ecranCourant: 'module', moduleCourantId: 'module1' });
  });
});

describe('le pas de retour', () => {
  const tout = () => true;
  const etat = (ecranCourant: EcranId, pileNavigation: EntreeNavigation[], moduleCourantId = 'module1'): EtatNavigation => ({
    ...etatNavigationInitial,
    ecranCourant,
    moduleCourantId,
    pileNavigation,
  });

  it('revient au module de l’entrée, avec son identifiant', () => {
    const r = reculer(etat('aide', [{ ecran: 'accueil' }, { ecran: 'module', moduleId: 'module4' }]), tout);
    expect(r.precedent).toEqual({ ecran: 'module', moduleId: 'module4' });
    expect(r.etat).toMatchObject({ ecranCourant: 'module', moduleCourantId: 'module4', pileNavigation: [{ ecran: 'accueil' }] });
  });

  it('sur accueil, pile vide : rien ne change', () => {
    const e = etat('accueil', []);
    expect(reculer(e, tout)).toEqual({ etat: e, precedent: null });
  });

  it('ailleurs, pile vide : accueil', () => {
    expect(reculer(etat('formation', []), tout).etat.ecranCourant).toBe('accueil');
  });

  it('passe les entrées que le compte courant ne peut ouvrir', () => {
    const lecteur = (ecran: EcranId) => peutOuvrirEcran(ecran, droitsDuRole('lecteur'), false);
    const pile: EntreeNavigation[] = [{ ecran: 'aide' }, { ecran: 'equipe' }, { ecran: 'journal' }, { ecran: 'parametres' }];
    const r = reculer(etat('accueil', pile), lecteur);
    expect(r.precedent).toEqual({ ecran: 'aide' });
    expect(r.etat.pileNavigation).toEqual([]);
    // Only forbidden entries left, on home: they are dropped, the screen stays.
    const seul = reculer(etat('accueil', [{ ecran: 'journal' }]), lecteur);
    expect(seul).toMatchObject({ precedent: null, etat: { ecranCourant: 'accueil', pileNavigation: [] } });
    // Elsewhere, they lead home.
    expect(reculer(etat('formation', [{ ecran: 'equipe' }]), lecteur).etat.ecranCourant).toBe('accueil');
  });
});

describe('droits par écran', () => {
  const ECRANS = Object.keys(registreEcrans) as EcranId[];
  it.each([
    ['proprietaire', false, ECRANS],
    ['gestionnaire', false, ECRANS.filter((e) => e !== 'equipe' && e !== 'parametres')],
    ['operateur', false, ECRANS.filter((e) => !['equipe', 'journal', 'parametres'].includes(e))],
    ['lecteur', false, ECRANS.filter((e) => !['equipe', 'journal', 'parametres'].includes(e))],
    ['proprietaire', true, ECRANS.filter((e) => !['equipe', 'journal', 'parametres'].includes(e))],
  ])('%s (collaborateur : %s)', (role, secondaire, attendus) => {
    expect(ECRANS.filter((e) => peutOuvrirEcran(e, droitsDuRole(role), secondaire))).toEqual(attendus);
  });

  it('un nom d’écran inconnu est refusé', () => {
    expect(peutOuvrirEcran('constructor', droitsDuRole('proprietaire'), false)).toBe(false);
  });
});
