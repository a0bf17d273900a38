import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MODULE_MEMBRES } from '../modules/definitions';

const fichiers = vi.hoisted(() => ({
  enregistrerFichier: vi.fn(async (nom: string) => ({ ok: true, chemin: `/d/${nom}`, message: `Fichier enregistré dans : /d/${nom}` })),
  partagerWhatsApp: vi.fn(),
}));
vi.mock('../documents/fichiers', () => fichiers);

import { exporterCsv, importerCsv, partagerFicheWhatsApp, TAILLE_MAX_CSV } from './services-documents';

const csv = (texte: string) => new Blob([texte]);
const champs = MODULE_MEMBRES.champs;

beforeEach(() => vi.clearAllMocks());
afterEach(() => vi.useRealTimers());

describe('exporterCsv', () => {
  it('enregistre <id>-JJ-MM-AAAA.csv en UTF-8 avec BOM, sans l’ouvrir; rien sans fiche', async () => {
    const m = await exporterCsv(MODULE_MEMBRES, [{ nom_entrepreneur: 'Élodie' }], '12/12/2026');
    expect(m).toBe('1 ligne(s) CSV exportée(s). Fichier enregistré dans : /d/module1-12-12-2026.csv');
    const [nom, type, b64, ouvrir] = fichiers.enregistrerFichier.mock.calls[0] as unknown as [string, string, string, boolean];
    expect([nom, type, ouvrir]).toEqual(['module1-12-12-2026.csv', 'text/csv;charset=utf-8', false]);
    const octets = Buffer.from(b64, 'base64');
    expect([...octets.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(octets.toString('utf8')).toContain('Élodie');
    expect(await exporterCsv(MODULE_MEMBRES, [], '12/12/2026')).toBeNull();
  });
  it('un échec d’enregistrement donne le message du service', async () => {
    fichiers.enregistrerFichier.mockResolvedValueOnce({ ok: false, message: "Échec d'enregistrement Windows : disque plein" } as never);
    expect(await exporterCsv(MODULE_MEMBRES, [{}], '12/12/2026')).toBe("Échec d'enregistrement Windows : disque plein");
  });
});

describe('importerCsv', () => {
  const options = (ecrire = vi.fn(async (_f: Record<string, unknown>) => ({ ok: true }))) => ({ champs, peutEcrire: true, ecrire });

  it('sans fichier rien; lecteur refusé; trop gros refusé sans lecture', async () => {
    expect(await importerCsv(null, options())).toBeNull();
    expect(await importerCsv(csv('a'), { ...options(), peutEcrire: false })).toEqual({ message: 'Rôle Lecteur : import CSV refusé.', recharger: false });
    const gros = { size: TAILLE_MAX_CSV + 1 } as Blob;
    expect((await importerCsv(gros, options()))!.message).toMatch(/trop volumineux/);
  });

  it('écrit chaque ligne comme nouvelle fiche et compte', async () => {
    const o = options();
    const r = await importerCsv(csv('\uFEFFnum_membre;nom_entrepreneur;id\nM-1;A;vieux\nM-2;B;vieux'), o);
    expect(r).toEqual({ message: '2 ligne(s) importée(s) depuis le fichier CSV.', recharger: true });
    expect(o.ecrire).toHaveBeenCalledTimes(2);
    expect(o.ecrire.mock.calls[0][0]).toMatchObject({ num_membre: 'M-1', est_exemple: false });
    expect(o.ecrire.mock.calls[0][0]).not.toHaveProperty('id');
  });

  it('une erreur à la troisième ligne : deux gardées, comptées, la liste relue', async () => {
    let n = 0;
    const ecrire = vi.fn(async () => {
      if (++n === 3) throw new Error('QuotaExceededError');
      return { ok: true };
    });
    const r = await importerCsv(csv('nom_entrepreneur\nA\nB\nC\nD'), options(ecrire));
    expect(r).toEqual({
      message: "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes. 2 ligne(s) importée(s) avant l'erreur.",
      recharger: true,
    });
    expect(ecrire).toHaveBeenCalledTimes(3);
  });

  it('une erreur à la première ligne : rien à relire', async () => {
    const r = await importerCsv(csv('nom_entrepreneur\nA'), options(vi.fn(async () => Promise.reject(new Error('x')))));
    expect(r).toEqual({ message: "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.", recharger: false });
  });

  it('refus du chemin d’écriture comptés à part, colonnes inconnues nommées', async () => {
    const ecrire = vi.fn(async (f: Record<string, unknown>) => (f.nom_entrepreneur === 'B' ? { ok: false, message: 'Refusé par le maître.' } : { ok: true }));
    const r = await importerCsv(csv('nom_entrepreneur;Remarque\nA;x\nB;y\nC;z'), options(ecrire));
    expect(r!.message).toBe('2 ligne(s) importée(s) depuis le fichier CSV. 1 ligne(s) refusée(s) : Refusé par le maître. Colonne(s) ignorée(s) : Remarque.');
  });

  it.each([
    ['nom_entrepreneur;statut', 'Le fichier CSV ne contient aucune donnée à importer.'],
    ['', 'Le fichier CSV ne contient aucune donnée à importer.'],
    ['Nom;Prénom\nA;B', 'Le fichier CSV ne contient aucune colonne reconnue pour ce module.'],
    ['nom_entrepreneur\n"A\nB', "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes."],
  ])('%j : %s, rien écrit', async (texte, message) => {
    const o = options();
    expect(await importerCsv(csv(texte), o)).toEqual({ message, recharger: false });
    expect(o.ecrire).not.toHaveBeenCalled();
  });

  it('refuse un fichier qui n’est pas en UTF-8 (page de code Windows) sans rien écrire', async () => {
    const o = options();
    const latin1 = new Blob([new Uint8Array([0x6e, 0x6f, 0x6d, 0x5f, 0x65, 0x6e, 0x74, 0x72, 0x65, 0x70, 0x72, 0x65, 0x6e, 0x65, 0x75, 0x72, 0x0a, 0xc9, 0x6c, 0x6f, 0x64, 0x69, 0x65])]);
    expect((await importerCsv(latin1, o))!.message).toMatch(/^Impossible de lire ce fichier CSV/);
    expect(o.ecrire).not.toHaveBeenCalled();
  });

  it('dit où il en est sur un long fichier', async () => {
    const progression = vi.fn();
    const lignes = Array.from({ length: 250 }, (_, i) => `N${i}`).join('\n');
    await importerCsv(csv(`nom_entrepreneur\n${lignes}`), { ...options(), progression });
    expect(progression.mock.calls).toEqual([[100, 250], [200, 250]]);
  });
});

describe('partagerFicheWhatsApp', () => {
  it('ouvre WhatsApp sans destinataire, en mode confidentiel', () => {
    expect(partagerFicheWhatsApp(MODULE_MEMBRES, { nom_entrepreneur: 'A' }, { nomOrganisme: 'Club' }, 'FCFA')).toBe(
      'WhatsApp ouvert avec le récapitulatif de la fiche.',
    );
    expect(fichiers.partagerWhatsApp).toHaveBeenCalledWith(expect.stringMatching(/^\*Club — Entrepreneur membre\*\n/), undefined, { confidentiel: true });
  });
});
