import { describe, expect, it } from 'vitest';
import { modulesMetier } from '../modules/definitions';
import { agencerChamps, profilLargeurChamp, repartirColonnesMobile, repartirPourcentages } from './agencement';
import type { ChampLibelle } from './etiquettes';

/** Lines as "key weight→share" joined by ", ", lines joined by " / ", in form order. */
function lignesDe(champs: readonly ChampLibelle[]): string {
  const agencement = agencerChamps(champs);
  const lignes: string[][] = [];
  for (const c of champs) {
    const l = agencement[c.cle];
    (lignes[l.ligneIndex] ??= []).push(`${c.cle} ${l.poidsBase}→${l.pourcentage}`);
  }
  return lignes.map((l) => l.join(', ')).join(' / ');
}

function pairesMobiles(champs: readonly ChampLibelle[]): string[] {
  const colonnes = repartirColonnesMobile(champs);
  const moities = champs.filter((c) => colonnes[c.cle] === 'half').map((c) => c.cle);
  const paires: string[] = [];
  for (let i = 0; i < moities.length; i += 2) paires.push(`${moities[i]} + ${moities[i + 1]}`);
  expect(Object.values(colonnes).every((c) => c === 'half' || c === 'full')).toBe(true);
  return paires;
}

describe('agencement des cinq modules (formulaire complet, FCFA)', () => {
  const attendus: Record<string, [string, string[]]> = {
    module1: [
      'num_membre 20→20, date_adhesion 20→20, nom_entrepreneur 30→30, entreprise_activite 30→30 / secteur_membre 30→43, quartier_ville 20→29, telephone_membre 20→28 / cotisation_annuelle 20→50, statut 20→50 / observations 100→100',
      ['num_membre + date_adhesion', 'quartier_ville + telephone_membre'],
    ],
    module2: [
      'ref_opportunite 20→20, date_partage 20→20, intitule_affaire 40→40, membre_emetteur 20→20 / membre_beneficiaire 40→37, categorie_opportunite 30→27, montant_estime 20→18, statut 20→18 / observations 100→100',
      [],
    ],
    module3: [
      'code_seance 20→22, date_conseil 20→22, thematique_conseil 30→34, mentor_animateur 20→22 / domaine_appui 30→38, nb_participants 10→12, frais_logistique 20→25, statut 20→25 / observations 100→100',
      ['code_seance + date_conseil'],
    ],
    module4: [
      'code_rencontre 20→20, date_rencontre 20→20, titre_rencontre 30→30, format_rencontre 30→30 / lieu_accueil 30→38, presents_inscrits 10→12, budget_rencontre 20→25, statut 20→25 / observations 100→100',
      [],
    ],
    module5: [
      'num_operation 20→20, date_operation 20→20, membre_concerne 30→30, type_mouvement 30→30 / mode_reglement 30→43, montant_attendu 20→29, montant_verse 20→28 / reste_a_payer 20→50, statut 20→50 / observations 100→100',
      ['num_operation + date_operation'],
    ],
  };
  it.each(modulesMetier.map((m) => [m.id, m] as const))('%s', (id, module) => {
    expect(lignesDe(module.champs)).toBe(attendus[id][0]);
    expect(pairesMobiles(module.champs)).toEqual(attendus[id][1]);
  });
});

describe('repartirPourcentages', () => {
  it.each<[number[], number[]]>([
    [[], []],
    [[30], [100]],
    [[0, 0, 0], [34, 33, 33]],
    [[-5, 2], [50, 50]],
    [[20, 20, 30, 30], [20, 20, 30, 30]],
    [[30, 20, 20], [43, 29, 28]],
    [[40, 30, 20, 20], [37, 27, 18, 18]],
    [[30, 10, 20, 20], [38, 12, 25, 25]],
    [[10, 10, 10, 10], [25, 25, 25, 25]],
    [[20, 20, 30, 20], [22, 22, 34, 22]],
    [[97, 1, 1, 1], [97, 1, 1, 1]],
    // Floors of 10 push the sum to 126: the excess comes off the largest share, down to a sum of 100.
    [[95, 1, 1, 1], [70, 10, 10, 10]],
    [[60, 50, 1], [49, 41, 10]],
  ])('%j → %j', (poids, parts) => {
    const resultat = repartirPourcentages(poids);
    expect(resultat).toEqual(parts);
    if (poids.length) expect(resultat.reduce((a, b) => a + b, 0)).toBe(100);
  });
});

describe('lignes du formulaire', () => {
  const champ = (cle: string, type = 'texte', extra: Partial<ChampLibelle> = {}): ChampLibelle => ({
    cle,
    libelle: cle,
    type,
    ...extra,
  });

  it('un champ long texte forme toujours sa propre ligne à 100 % et reste « full » sur téléphone', () => {
    const champs = [champ('date_a', 'date'), champ('notes', 'textarea'), champ('date_b', 'date')];
    const a = agencerChamps(champs);
    expect(a.notes).toMatchObject({ profil: 'pleine_largeur', pourcentage: 100, ligneIndex: 1 });
    expect(a.date_a.ligneIndex).toBe(0);
    // The lone date after the text area stays on its own: the previous line is a full-width one.
    expect(a.date_b).toMatchObject({ ligneIndex: 2, pourcentage: 100 });
    // Two half-width fields separated by a full-width field do not share a row.
    expect(repartirColonnesMobile(champs)).toEqual({ date_a: 'full', notes: 'full', date_b: 'full' });
  });

  it('trois champs de même type qui tiennent au tiers partagent une rangée ; sinon par moitiés', () => {
    const champs = [
      champ('qte_a', 'entier'),
      champ('qte_b', 'entier'),
      champ('qte_c', 'entier'),
      champ('date_x', 'date'),
      champ('qte_d', 'entier'),
    ];
    expect(repartirColonnesMobile(champs)).toEqual({
      qte_a: 'third',
      qte_b: 'third',
      qte_c: 'third',
      date_x: 'half',
      qte_d: 'half',
    });
  });

  it('un champ isolé ne remonte pas au-delà de 115 : le dernier champ de la ligne précédente le rejoint', () => {
    const champs = [champ('intitule'), champ('objet'), champ('date_a', 'date'), champ('date_b', 'date')];
    expect(lignesDe(champs)).toBe('intitule 40→50, objet 40→50 / date_a 20→50, date_b 20→50');
  });

  it('quatre champs compacts se partagent la ligne à 25 % ; un cinquième emmène le quatrième', () => {
    const quatre = ['nb_a', 'nb_b', 'nb_c', 'nb_d'].map((c) => champ(c, 'entier'));
    expect(lignesDe(quatre)).toBe('nb_a 10→25, nb_b 10→25, nb_c 10→25, nb_d 10→25');
    expect(lignesDe([...quatre, champ('nb_e', 'entier')])).toBe(
      'nb_a 10→34, nb_b 10→33, nb_c 10→33 / nb_d 10→50, nb_e 10→50',
    );
  });
});

describe('profilLargeurChamp', () => {
  it.each<[ChampLibelle, string]>([
    [{ cle: 'programme_detaille', type: 'texte' }, 'pleine_largeur'],
    [{ cle: 'description_longue' }, 'pleine_largeur'],
    [{ cle: 'nb_jours', type: 'texte' }, 'compact'],
    [{ cle: 'annee_naissance', type: 'entier' }, 'genereux'],
    [{ cle: 'numero_dossier', type: 'texte' }, 'modere'],
    [{ cle: 'numerologie_objet', type: 'texte' }, 'etendu'],
    [{ cle: 'choix_court', type: 'select', options: ['Oui', 'Non'] }, 'modere'],
    [{ cle: 'service_rattache', type: 'select', options: ['A'] }, 'genereux'],
    [{ cle: 'personne', libelle: 'Nom complet du garant' }, 'etendu'],
    [{ cle: 'personne', libelle: 'Prénom complet' }, 'genereux'],
    [{ cle: 'domicile', libelle: 'Adresse postale' }, 'genereux'],
    [{ cle: 'lieu_naissance_x', libelle: 'Localite' }, 'genereux'],
    [{ cle: 'origine', libelle: 'Localité d’origine' }, 'modere'],
    [{ cle: 'origine', libelle: 'Localités' }, 'genereux'],
    [{ cle: 'divers', court: true }, 'modere'],
    [{ cle: 'divers' }, 'genereux'],
  ])('%j → %s', (champ, profil) => {
    expect(profilLargeurChamp(champ).profil).toBe(profil);
  });
});
