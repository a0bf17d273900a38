import { describe, expect, it } from 'vitest';
import { modulesMetier } from '../modules/definitions';
import { couleurStatut } from './statut';

describe('couleurStatut', () => {
  // The catalogue's twenty statuses, module by module.
  const attendu: Record<string, Record<string, string>> = {
    module1: {
      'Membre actif à jour': 'vert',
      'Membre fondateur / Bureau': '',
      'Nouvel adhérent parrainé': '',
      'Cotisation à renouveler': '',
    },
    module2: {
      'Mise en relation en cours': 'orange',
      'Affaire conclue': '',
      'Devis transmis au client': '',
      'Groupement constitué': '',
    },
    module3: {
      'Suivi individuel actif': 'vert',
      'À planifier': 'orange',
      'Réalisée avec compte rendu': '',
      Programmée: '',
    },
    module4: {
      'En préparation': 'orange',
      'Tenue avec succès': '',
      'Inscriptions ouvertes': '',
      Reportée: '',
    },
    module5: {
      'Remboursement en cours': 'orange',
      'Appel en attente': 'orange',
      'Réglé & Quittancé': '',
      'Soutien décaissé': '',
    },
  };

  it('les vingt statuts du catalogue', () => {
    for (const m of modulesMetier) {
      const options = m.champs.find((c) => c.type === 'statut')?.options ?? [];
      expect(Object.fromEntries(options.map((o) => [o, couleurStatut(o)])), m.id).toEqual(attendu[m.id]);
    }
  });

  it.each([
    ['Payé', 'vert'],
    ['EN ATTENTE', 'orange'],
    ['Impayé', 'rouge'],
    ['Partiellement impayée', 'rouge'],
    ['Annulée', 'rouge'],
    ['Rejetée', 'rouge'],
    ['Clôturé', 'gris'],
    ['Archivé', 'gris'],
    ['', ''],
    [null, ''],
  ])('%j → %j', (statut, couleur) => {
    expect(couleurStatut(statut)).toBe(couleur);
  });
});
