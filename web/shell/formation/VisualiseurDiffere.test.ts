import { describe, expect, it } from 'vitest';
import { actionsApercu, type EtatApercu } from './VisualiseurDiffere';

function etat(): EtatApercu & { statuts: string[] } {
  const statuts: string[] = [];
  return { orientation: 'portrait', statut: '', statuts, setOrientation: () => {}, setStatut: (s) => statuts.push(s) };
}

const succes = { impression: 'Impression prête.', enregistre: 'Document PDF enregistré.', ouvert: 'Document PDF ouvert.' };

describe('viewer action statuses', () => {
  it.each<[string, () => Promise<{ ok: boolean; message?: string }>, string]>([
    ['the service’s own message first', async () => ({ ok: true, message: 'Fichier enregistré dans : /d/x.pdf' }), 'Fichier enregistré dans : /d/x.pdf'],
    ['success without a message', async () => ({ ok: true }), 'Document PDF enregistré.'],
    ['failure without a message', async () => ({ ok: false }), "Échec de l'export PDF."],
    ['an exception names its reason', () => Promise.reject(new Error('police introuvable')), "Échec de l'export PDF. police introuvable"],
  ])('%s', async (_cas, operation, attendu) => {
    const e = etat();
    await actionsApercu(e, { imprimer: operation, enregistrer: operation, succes }).onTelechargerPdf();
    expect(e.statuts).toEqual([attendu]);
  });

  it('open and print have their own success texts; open asks the service to open the file', async () => {
    const e = etat();
    const ouvertures: boolean[] = [];
    const a = actionsApercu(e, {
      imprimer: async () => ({ ok: false }),
      enregistrer: async (ouvrir) => (ouvertures.push(ouvrir), { ok: true }),
      succes,
    });
    await a.onOuvrirExterne!();
    await a.onTelechargerPdf();
    await a.onImprimer();
    expect(ouvertures).toEqual([true, false]);
    expect(e.statuts).toEqual(['Document PDF ouvert.', 'Document PDF enregistré.', 'Impression impossible.']);
  });
});
