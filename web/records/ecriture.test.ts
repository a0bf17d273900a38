import { beforeEach, describe, expect, it, vi } from 'vitest';
import { baseLocale } from '../store/base';
import { enregistrerFiche } from '../store/fiches';
import {
  completerFicheCollaborateur,
  ecrireFiche,
  MESSAGE_CONFLIT,
  MESSAGE_HORS_LIGNE,
  MESSAGE_REFUS_ENREGISTREMENT,
  MESSAGE_REFUS_SUPPRESSION,
  resultatMutation,
  supprimerFichesEcran,
  type OperationExterne,
  type ResultatMutationExterne,
} from './ecriture';

const TABLE = 'membres_farnolt';
const ISO = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

const enregistrerFicheLocale = (fiche: Record<string, unknown>) => enregistrerFiche(TABLE, fiche, 'kadi');

const collaborateur = (reponses: (ResultatMutationExterne | Error)[]) => {
  const recues: OperationExterne[] = [];
  const onMutationExterne = vi.fn(async (op: OperationExterne) => {
    recues.push(op);
    const r = reponses.shift() ?? { ok: true };
    if (r instanceof Error) throw r;
    return r;
  });
  return { recues, contexte: { utilisateur: 'collab', modeFormation: false, onMutationExterne } };
};

describe('propriétaire et entraînement : la base locale', () => {
  it('crée en version 1 avec son entrée de journal, puis modifie en version 2', async () => {
    const contexte = { utilisateur: 'awa', modeFormation: false };
    const cree = await ecrireFiche(contexte, TABLE, { num_membre: 'M-1', est_exemple: false });
    expect(cree.ok).toBe(true);
    expect(cree.record).toMatchObject({ num_membre: 'M-1', version_enregistrement: 1 });
    const modif = await ecrireFiche(contexte, TABLE, { id: cree.record!.id, num_membre: 'M-2' }, { op: String(cree.record!.op_uuid), version: 1 });
    expect(modif.record).toMatchObject({ id: cree.record!.id, version_enregistrement: 2 });
    const journal = await baseLocale.journal.orderBy('horodatage').toArray();
    expect(journal.map((j) => [j.action, j.utilisateur, j.details])).toEqual([
      ['CREATION', 'awa', 'version=1'],
      ['MODIFICATION', 'awa', 'version=2'],
    ]);
  });

  it('un collaborateur en entraînement écrit dans sa propre base, sans journal', async () => {
    const { contexte } = collaborateur([]);
    const r = await ecrireFiche({ ...contexte, modeFormation: true }, TABLE, { num_membre: 'E-1' });
    expect(contexte.onMutationExterne).not.toHaveBeenCalled();
    expect(r.record).toMatchObject({ est_formation: true });
    expect(await baseLocale.journal.count()).toBe(0);
  });

  it('une modification partie d’une ligne dépassée n’écrit rien et passe au conflit, le formulaire en « locale » avec son point de départ', async () => {
    const conflits: unknown[] = [];
    const ctx = { utilisateur: 'patron', modeFormation: false, onConflit: (c: unknown) => conflits.push(c) };
    const v1 = await enregistrerFicheLocale({ id: 'm1', nom_entrepreneur: 'Awa' });
    const v2 = await enregistrerFicheLocale({ id: 'm1', nom_entrepreneur: 'Awa (Kadi)' });
    const base = { op: v1.op_uuid, version: 1 };
    const r = await ecrireFiche(ctx, TABLE, { id: 'm1', nom_entrepreneur: 'Awa (patron)' }, base);
    expect(r).toEqual({ ok: false, conflit: true, message: MESSAGE_CONFLIT });
    const local = { id: 'm1', nom_entrepreneur: 'Awa (patron)', op_uuid: expect.stringMatching(UUID) };
    expect(conflits).toEqual([{ table: TABLE, id: 'm1', local, distant: v2, source: 'wifi', stockee: 'distant', enBase: true, depuis: base }]);
    expect(await baseLocale.tableModule(TABLE).get('m1')).toEqual(v2);
  });

  it('un formulaire ouvert sur une fiche supprimée depuis ne la recrée pas : conflit face à une « distante » vide', async () => {
    const conflits: unknown[] = [];
    const ctx = { utilisateur: 'patron', modeFormation: false, onConflit: (c: unknown) => conflits.push(c) };
    const v1 = await enregistrerFicheLocale({ id: 'm1', nom_entrepreneur: 'Awa' });
    await supprimerFichesEcran(ctx, TABLE, ['m1']);
    const r = await ecrireFiche(ctx, TABLE, { id: 'm1', nom_entrepreneur: 'Awa (patron)' }, { op: v1.op_uuid, version: 1 });
    expect(r).toEqual({ ok: false, conflit: true, message: MESSAGE_CONFLIT });
    expect(conflits).toEqual([
      expect.objectContaining({ local: expect.objectContaining({ nom_entrepreneur: 'Awa (patron)' }), distant: { id: 'm1' }, supprime: { deleted_at: expect.stringMatching(ISO), deleted_by: 'patron' } }),
    ]);
    expect(await baseLocale.tableModule(TABLE).get('m1')).toBeUndefined();
  });

  it('une écriture locale refusée rejette (l’écran garde le formulaire)', async () => {
    await expect(ecrireFiche({ utilisateur: 'u', modeFormation: false }, 'comptes', { x: 1 })).rejects.toBeTruthy();
  });
});

describe('collaborateur : l’appareil maître', () => {
  it('complète la fiche : id et op_uuid neufs, version de base + 1, dates ISO, hors entraînement', async () => {
    const { contexte, recues } = collaborateur([{ ok: true }]);
    await ecrireFiche(contexte, TABLE, { id: 'a1', num_membre: 'M-1', est_exemple: false }, { op: 'op-vue', version: 3 });
    await ecrireFiche(contexte, TABLE, { num_membre: 'M-2' });
    const [modif, nouvelle] = recues as Extract<OperationExterne, { type: 'upsert' }>[];
    // The row the edit was made from, named by identity; a new record names none.
    expect(modif).toMatchObject({ type: 'upsert', table: TABLE, base_op: 'op-vue', base_version: 3 });
    expect(nouvelle).toMatchObject({ base_op: null });
    expect(modif.record).toMatchObject({ id: 'a1', version_enregistrement: 4, est_formation: false });
    expect(String(modif.record.op_uuid)).toMatch(UUID);
    expect(String(modif.record.cree_le)).toMatch(ISO);
    expect(String(modif.record.modifie_le)).toMatch(ISO);
    expect(nouvelle).not.toHaveProperty('base_version');
    expect(nouvelle.record.version_enregistrement).toBe(1);
    expect(String(nouvelle.record.id)).toMatch(UUID);
    expect(nouvelle.record.op_uuid).not.toBe(modif.record.op_uuid);
    expect(await baseLocale.table(TABLE).count()).toBe(0);
  });

  it('garde les id, op_uuid et cree_le fournis (une ligne CSV rejouée)', () => {
    const f = completerFicheCollaborateur({ id: 7, op_uuid: 'op', cree_le: '2020-01-01T00:00:00.000Z' }, undefined, '2026-01-01T00:00:00.000Z');
    expect(f).toMatchObject({ id: '7', op_uuid: 'op', cree_le: '2020-01-01T00:00:00.000Z', modifie_le: '2026-01-01T00:00:00.000Z', version_enregistrement: 1 });
  });

  const completee = { id: 'c' };
  it.each<[string, ResultatMutationExterne | undefined, object]>([
    ['conflit', { ok: false, conflit: true }, { ok: false, conflit: true, message: MESSAGE_CONFLIT }],
    ['conflit avec son texte', { ok: false, conflit: true, message: 'Conflit 409' }, { ok: false, conflit: true, message: 'Conflit 409' }],
    ['hors ligne', { ok: true, horsLigne: true }, { ok: true, record: completee, message: MESSAGE_HORS_LIGNE }],
    ['hors ligne avec son texte', { ok: true, horsLigne: true, message: 'Hors ligne : X' }, { ok: true, record: completee, message: 'Hors ligne : X' }],
    ['accepté avec la fiche stockée', { ok: true, record: { id: 'c', v: 2 } }, { ok: true, record: { id: 'c', v: 2 } }],
    ['accepté sans fiche', { ok: true }, { ok: true, record: completee }],
    ['refus sans texte', { ok: false }, { ok: false, message: MESSAGE_REFUS_ENREGISTREMENT }],
    ['refus avec texte', { ok: false, message: 'Session Wi-Fi non active.' }, { ok: false, message: 'Session Wi-Fi non active.' }],
    ['réponse absente', undefined, { ok: false, message: MESSAGE_REFUS_ENREGISTREMENT }],
  ])('%s', (_nom, reponse, attendu) => {
    expect(resultatMutation(reponse, completee)).toEqual(expect.objectContaining(attendu));
  });

  it('un client qui lève une erreur vaut un refus', async () => {
    const { contexte } = collaborateur([new Error('réseau')]);
    expect(await ecrireFiche(contexte, TABLE, { num_membre: 'M-1' })).toEqual({ ok: false, message: MESSAGE_REFUS_ENREGISTREMENT });
  });
});

describe('suppression', () => {
  it('collaborateur : une opération par id, dans l’ordre, arrêt au premier refus', async () => {
    const { contexte, recues } = collaborateur([{ ok: true }, { ok: false }, { ok: true }]);
    const r = await supprimerFichesEcran(contexte, TABLE, ['a', 'b', 'c'], new Map([['b', { op: 'op-b', version: 4 }]]));
    // Each naming the row the screen showed; one it did not show is named by nothing it knows.
    expect(recues).toEqual([
      { type: 'delete', table: TABLE, id: 'a', base_op: '' },
      { type: 'delete', table: TABLE, id: 'b', base_op: 'op-b', base_version: 4 },
    ]);
    expect(r).toEqual({ supprimes: ['a'], refus: MESSAGE_REFUS_SUPPRESSION });
  });

  it('collaborateur : hors ligne compte comme supprimé; le texte du refus est repris', async () => {
    const { contexte } = collaborateur([{ ok: true, horsLigne: true }, { ok: false, message: 'Votre rôle ne permet pas cette action.' }]);
    expect(await supprimerFichesEcran(contexte, TABLE, ['a', 'b'])).toEqual({
      supprimes: ['a'],
      refus: 'Votre rôle ne permet pas cette action.',
    });
  });

  it('propriétaire : toutes à la fois, une entrée de journal; une table refusée ne supprime rien', async () => {
    const contexte = { utilisateur: 'awa', modeFormation: false };
    const a = await ecrireFiche(contexte, TABLE, { num_membre: 'A' });
    const b = await ecrireFiche(contexte, TABLE, { num_membre: 'B' });
    const ids = [String(a.record!.id), String(b.record!.id)];
    await expect(supprimerFichesEcran(contexte, 'comptes', ids)).rejects.toBeTruthy();
    expect(await baseLocale.table(TABLE).count()).toBe(2);
    expect(await supprimerFichesEcran(contexte, TABLE, ids)).toEqual({ supprimes: ids });
    expect(await baseLocale.table(TABLE).count()).toBe(0);
    expect((await baseLocale.journal.toArray()).filter((j) => j.action === 'SUPPRESSION_GROUPEE')).toHaveLength(1);
  });
});
