import { describe, expect, it } from 'vitest';
import { structureEssai } from '../testing/documentsEssai';
import { heureActivite, invitationSurHote, lignesAppareils, lignesRapportEquipe, optionsRapportEquipe } from './ecran-equipe';
import type { InvitationEquipe } from './invitations';
import type { CompteUtilisateur } from './roles';

describe('appareils connectés', () => {
  it('des champs venus de l’hôte affichés en texte, quel que soit leur type ; sans jeton ou révoquée, écartée', () => {
    const lignes = lignesAppareils([
      {
        token: 'a'.repeat(64),
        nom_complet: 'Awa Mbemba',
        identifiant: 'awa_mbemba',
        role: 'operateur',
        device_label: '<img src=x onerror=alert(1)>',
        derniere_activite_ms: Date.UTC(2026, 2, 2, 13, 5, 9),
      },
      { token: 'b', nom_complet: { html: 'x' }, identifiant: 42, role: 'inconnu', device_label: ['x'], derniere_activite_ms: 'hier' },
      { token: '', identifiant: 'sans_jeton' },
      { token: 'c', identifiant: 'revoque', revoquee: true },
      null,
      'texte',
    ]);
    expect(lignes).toEqual([
      {
        token: 'a'.repeat(64),
        collaborateur: 'Awa Mbemba (awa_mbemba)',
        role: 'Opérateur',
        appareil: '<img src=x onerror=alert(1)>',
        // Africa/Brazzaville is UTC+1.
        activite: '14:05:09',
        libelle: 'awa_mbemba (<img src=x onerror=alert(1)>)',
      },
      { token: 'b', collaborateur: ' (42)', role: 'Lecteur', appareil: '', activite: '', libelle: '42 ()' },
    ]);
  });

  it.each<[unknown, string]>([
    [Date.UTC(2026, 0, 1, 23, 0, 0), '00:00:00'],
    [Number.NaN, ''],
    [8.64e16, ''],
    [undefined, ''],
  ])('heure de %s → %j', (ms, attendu) => expect(heureActivite(ms)).toBe(attendu));
});

it('démarrer le partage : le lien montré passe sur l’hôte, sans la marque express', () => {
  const inv = { code: '012345', lien_local: 'http://127.0.0.1:5173/rejoindre-equipe?invite=012345&express=1' } as InvitationEquipe;
  expect(invitationSurHote(inv, 'http://192.168.1.20:47820//').lien_local).toBe('http://192.168.1.20:47820/rejoindre-equipe?invite=012345');
});

describe('rapport des accès', () => {
  const compte = (identifiant: string, role: string, plus: Partial<CompteUtilisateur> = {}) =>
    ({ id: identifiant, identifiant, nom_complet: `Nom ${identifiant}`, role, actif: true, ...plus }) as CompteUtilisateur;
  const comptes = [
    compte('chef', 'proprietaire', { premier_acces: true }),
    compte('awa', 'operateur', { premier_acces: true }),
    compte('bruno', 'gestionnaire', { premier_acces: false, actif: false }),
    compte('zoe', 'lecteur'),
  ];

  it('une ligne par compte, dans l’ordre du tableau', () => {
    expect(lignesRapportEquipe(comptes)).toEqual([
      ['chef', 'Nom chef', 'Propriétaire', '—', 'Actif'],
      ['awa', 'Nom awa', 'Opérateur', 'À personnaliser', 'Actif'],
      ['bruno', 'Nom bruno', 'Gestionnaire', 'Personnalisé', 'Révoqué'],
      ['zoe', 'Nom zoe', 'Lecteur', 'Personnalisé', 'Actif'],
    ]);
  });

  it('titre, sous-titre selon le serveur, référence, colonnes et signature', () => {
    const structure = structureEssai();
    const actif = optionsRapportEquipe(comptes, { actif: true, url_base: 'http://10.0.0.2:47820' }, structure, 'portrait', '02/03/2026');
    expect(actif).toMatchObject({
      titre: "État des accès d'équipe & partage Wi-Fi local",
      sousTitre: 'Serveur Wi-Fi actif : http://10.0.0.2:47820',
      reference: 'EQP-VLN',
      dateDocument: '02/03/2026',
      structure,
      entetes: ['Identifiant', 'Nom complet', 'Rôle', 'Premier accès', 'Statut'],
      alignements: ['left', 'left', 'center', 'center', 'center'],
      signable: true,
      orientation: 'portrait',
    });
    expect(optionsRapportEquipe(comptes, { actif: false }, structure, 'landscape', '').sousTitre).toBe('Serveur Wi-Fi local arrêté');
  });
});
