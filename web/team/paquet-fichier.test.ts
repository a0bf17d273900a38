import { beforeEach, describe, expect, it, vi } from 'vitest';
import { baseLocale, enregistrerFiche, lirePaquetSync, supprimerFiches } from '../store';
import { exporterPaquetSync } from './paquet-fichier';

const enregistrer = vi.hoisted(() => vi.fn());
vi.mock('../documents/fichiers', () => ({ enregistrerFichier: enregistrer }));

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  enregistrer.mockReset();
});

describe('exporting a sync package', () => {
  it("saves the store's file, never opened, and answers the file service's message, saved or not", async () => {
    await enregistrerFiche('membres_farnolt', { id: 'reel' }, 'u');
    await supprimerFiches('membres_farnolt', ['parti'], 'u');
    enregistrer.mockResolvedValue({ ok: true, chemin: '/d/f.json', message: 'Fichier enregistré dans : /d/f.json' });
    expect(await exporterPaquetSync()).toBe(
      'Paquet de synchronisation exporté (incluant 1 suppression(s)). Fichier enregistré dans : /d/f.json',
    );
    const [nom, type, base64, ouvrir] = enregistrer.mock.calls[0];
    expect(nom).toMatch(/^sync-vln-\d{13}\.json$/);
    expect([type, ouvrir]).toEqual(['application/json', false]);
    const lu = lirePaquetSync(Buffer.from(base64, 'base64').toString('utf8'));
    expect(lu.tombstones.map((t) => t.id)).toEqual(['parti']);

    enregistrer.mockResolvedValue({ ok: false, message: 'Échec du téléchargement : refusé' });
    expect(await exporterPaquetSync()).toBe('Échec du téléchargement : refusé');
  });

  it('saves nothing when the database cannot be read', async () => {
    const lecture = vi.spyOn(baseLocale, 'transaction').mockRejectedValueOnce(new Error('base fermée'));
    try {
      expect(await exporterPaquetSync()).toBe('Export du paquet de synchronisation impossible : base fermée');
    } finally {
      lecture.mockRestore();
    }
    expect(enregistrer).not.toHaveBeenCalled();
  });
});
