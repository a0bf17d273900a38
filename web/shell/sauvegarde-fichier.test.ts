import { beforeEach, describe, expect, it, vi } from 'vitest';
import { baseLocale, dechiffrerSauvegarde, genererExemples } from '../store';
import { MESSAGE_PHRASE_TROP_COURTE } from '../store/sauvegarde';
import { exporterSauvegardeChiffree } from './sauvegarde-fichier';

const enregistrer = vi.hoisted(() => vi.fn());
vi.mock('../documents/fichiers', () => ({ enregistrerFichier: enregistrer }));

const PHRASE = 'phrase très secrète';
const STRUCTURE = { nomOrganisme: 'Club des Bâtisseurs', paysCode: 'CG', devise: 'FCFA' };

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  enregistrer.mockReset();
});

describe("the backup dialog's export", () => {
  it("saves the store's file, never opened, and closes with the file service's message, saved or not", async () => {
    await genererExemples('u');
    enregistrer.mockResolvedValue({ ok: true, chemin: '/doc/x.json', message: 'Fichier enregistré dans : /doc/x.json' });
    expect(await exporterSauvegardeChiffree(STRUCTURE, PHRASE)).toEqual({
      fermer: true,
      message: 'Sauvegarde chiffrée AES-256-GCM créée. Fichier enregistré dans : /doc/x.json',
    });
    const [nom, type, base64, ouvrir] = enregistrer.mock.calls[0];
    expect(nom).toMatch(/^vln-sauvegarde-\d{13}\.zorvel\.json$/);
    expect([type, ouvrir]).toEqual(['application/json', false]);
    const enveloppe = JSON.parse(Buffer.from(base64, 'base64').toString('utf8'));
    expect(await dechiffrerSauvegarde(enveloppe, PHRASE)).toMatchObject({ structure: STRUCTURE });

    enregistrer.mockResolvedValue({ ok: false, message: "Échec d'enregistrement Windows : disque plein" });
    expect(await exporterSauvegardeChiffree(STRUCTURE, PHRASE)).toEqual({
      fermer: true,
      message: "Échec d'enregistrement Windows : disque plein",
    });
  });

  it('saves nothing when the passphrase is short or the file cannot be built', async () => {
    expect(await exporterSauvegardeChiffree(STRUCTURE, '12345')).toEqual({ fermer: false, erreur: MESSAGE_PHRASE_TROP_COURTE });
    const cyclique: Record<string, unknown> = {};
    cyclique.moi = cyclique;
    expect(await exporterSauvegardeChiffree(cyclique, PHRASE)).toMatchObject({ fermer: false });
    expect(enregistrer).not.toHaveBeenCalled();
  });
});
