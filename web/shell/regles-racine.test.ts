// The root's pure rules: the first-screen choice, the counts,
// the viewer's status line and the menu entries each account sees.
import { describe, expect, it } from 'vitest';
import { droitsDuRole } from '../team/roles';
import { entreesAdministration, barreBasMasquee, estActif } from './cadre/entrees';
import { compterFichesSnapshot, tablesModulesDuSnapshot } from '../store/comptages';
import { lireCompteHote } from './compte-hote';
import { choisirPremierEcran, type EtatPortes } from './premier-ecran';
import { statutApresAction } from './statut-document';

describe('choisirPremierEcran', () => {
  const base: EtatPortes = {
    applicationPrete: true,
    erreurDemarrage: false,
    modeSecondaire: false,
    aUnCompte: true,
    nombreComptes: 1,
    sessionVerrouillee: false,
  };
  it.each([
    ['démarrage en cours', { applicationPrete: false }, 'chargement'],
    ['démarrage en échec', { applicationPrete: false, erreurDemarrage: true }, 'erreur'],
    ['collaborateur sans compte', { modeSecondaire: true, aUnCompte: false, nombreComptes: 0 }, 'rejoindre'],
    ['collaborateur connecté', { modeSecondaire: true }, 'cadre'],
    ['collaborateur, poste verrouillé avant', { modeSecondaire: true, aUnCompte: false, sessionVerrouillee: true }, 'rejoindre'],
    ['aucun compte', { aUnCompte: false, nombreComptes: 0 }, 'assistant'],
    ['des comptes mais aucun courant', { aUnCompte: false, nombreComptes: 2 }, 'verrouillage'],
    ['verrouillé', { sessionVerrouillee: true }, 'verrouillage'],
    ['déverrouillé', {}, 'cadre'],
  ] as const)('%s → %s', (_cas, changement, attendu) => {
    expect(choisirPremierEcran({ ...base, ...changement })).toBe(attendu);
  });
});

describe('comptages', () => {
  it('par module, fiches de formation exclues, table absente ou illisible comptée vide, autres tables ignorées', () => {
    const tables = tablesModulesDuSnapshot({
      membres_farnolt: [{ id: '1' }, { id: '2', est_formation: true }, { id: '3', est_exemple: true }],
      opportunites_farnolt: 'pas une liste',
      comptes: [{ id: 'x' }],
    });
    expect(Object.keys(tables)).not.toContain('comptes');
    expect(compterFichesSnapshot(tables)).toEqual({ module1: 2, module2: 0, module3: 0, module4: 0, module5: 0 });
  });
});

describe('statutApresAction', () => {
  it.each([
    ['impression', { ok: true, message: '' }, 'Impression prête.'],
    ['impression', null, 'Impression impossible.'],
    ['enregistrement', { ok: true, message: 'Fichier enregistré dans : /x.pdf' }, 'Fichier enregistré dans : /x.pdf'],
    ['enregistrement', { ok: true }, 'PDF enregistré.'],
    ['enregistrement', { ok: false }, "Échec de l'export PDF."],
    ['enregistrement', null, "Échec de l'export PDF."],
    ['ouverture', { ok: true }, 'PDF ouvert.'],
    ['ouverture', null, "Échec de l'export PDF."],
  ] as const)('%s %j → %s', (action, issue, attendu) => {
    expect(statutApresAction(action, issue)).toBe(attendu);
  });
});

describe('entrées du cadre', () => {
  it.each([
    ['proprietaire', false, { parametres: true, misesAJour: true, equipe: true, journal: true }],
    ['gestionnaire', false, { parametres: false, misesAJour: true, equipe: false, journal: true }],
    ['operateur', false, { parametres: false, misesAJour: true, equipe: false, journal: false }],
    ['lecteur', false, { parametres: false, misesAJour: true, equipe: false, journal: false }],
    ['proprietaire', true, { parametres: false, misesAJour: false, equipe: false, journal: false }],
  ] as const)('%s, collaborateur %s', (role, secondaire, attendu) => {
    expect(entreesAdministration(droitsDuRole(role), secondaire)).toEqual(attendu);
  });

  it('actif : le module affiché seulement sur son écran ; la barre du bas quitte formulaires et fiches', () => {
    const ici = { ecranCourant: 'module', moduleCourantId: 'module2' } as const;
    expect([estActif(ici, 'module', 'module2'), estActif(ici, 'module', 'module1'), estActif(ici, 'accueil')]).toEqual([true, false, false]);
    expect([barreBasMasquee(true, 'module', 'liste'), barreBasMasquee(true, 'module', 'fiche'), barreBasMasquee(false, 'aide', 'liste')]).toEqual([
      false,
      true,
      true,
    ]);
  });
});

describe('lireCompteHote', () => {
  it('les champs affichés sont des textes ; sans identifiant, ce n’est pas un compte', () => {
    const c = lireCompteHote({ id: 7, identifiant: 'awa', nom_complet: { piege: 1 }, role: ['gestionnaire'], actif: 'oui' });
    expect(c).toMatchObject({ id: '7', identifiant: 'awa', nom_complet: 'awa', nom_affiche: 'awa', role: '', actif: true });
    for (const brut of [null, [], 'awa', { identifiant: '' }, { identifiant: Number.POSITIVE_INFINITY }]) expect(lireCompteHote(brut)).toBeNull();
  });
});
