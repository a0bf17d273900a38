import { createDecipheriv, pbkdf2Sync } from 'node:crypto';
import { beforeEach, describe, expect, it } from 'vitest';
import { modulesMetier } from '../modules/definitions';
import { baseLocale } from './base';
import { genererExemples } from './exemples';
import { enregistrerFiche } from './fiches';
import { verifierChaineJournal } from './journal';
import {
  chiffrerSauvegarde,
  dechiffrerSauvegarde,
  lireContenuSauvegarde,
  MESSAGE_PHRASE_TROP_COURTE,
  MESSAGE_RESTAURATION_IMPOSSIBLE,
  nomFichierSauvegarde,
  preparerSauvegardeChiffree,
  restaurerSauvegarde,
  restaurerSauvegardeChiffree,
  texteFichierSauvegarde,
  type EnveloppeSauvegarde,
} from './sauvegarde';

const TABLES = modulesMetier.map((m) => m.table);
const PHRASE = 'phrase très secrète';
const STRUCTURE = { nomOrganisme: 'Club des Bâtisseurs', paysCode: 'CG', devise: 'FCFA' };

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

/** Everything a restore may touch, to compare before and after. */
async function etatBase() {
  return {
    modules: await Promise.all(TABLES.map((t) => baseLocale.table(t).orderBy('id').toArray())),
    parametres: await baseLocale.parametres.toArray(),
    comptes: await baseLocale.comptes.toArray(),
    journal: await baseLocale.journal.count(),
  };
}

async function remplirAppareilA() {
  await genererExemples('chef');
  await enregistrerFiche('membres_farnolt', { id: 'form-1', nom_entrepreneur: 'Stagiaire' }, 'chef', true);
  await baseLocale.comptes.put({ id: 'c-a', identifiant: 'chef-a' });
}

describe('the file', () => {
  it('holds the content and the envelope in their key orders, one byte per line', async () => {
    await remplirAppareilA();
    const contenu = await lireContenuSauvegarde(STRUCTURE);
    expect(Object.keys(contenu)).toEqual(['application', 'exporte_le', 'structure', ...TABLES]);
    expect(contenu).toMatchObject({ application: 'com.zorvel.farnolt', structure: STRUCTURE });
    expect(contenu.exporte_le).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    expect((contenu.membres_farnolt as unknown[]).length).toBe(4);

    const enveloppe = await chiffrerSauvegarde(contenu, PHRASE, 1000);
    expect(Object.keys(enveloppe)).toEqual(['version', 'algorithme', 'kdf', 'iterations', 'sel', 'iv', 'donnees']);
    expect(enveloppe).toMatchObject({ version: 1, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256', iterations: 1000 });
    expect([enveloppe.sel.length, enveloppe.iv.length]).toEqual([16, 12]);
    const texte = texteFichierSauvegarde(enveloppe);
    expect(texte.split('\n')).toHaveLength(enveloppe.sel.length + enveloppe.iv.length + enveloppe.donnees.length + 12);
    expect(texte).toContain('  "sel": [\n    ');

    // The format alone is enough to open it elsewhere: PBKDF2-SHA-256, AES-256-GCM, tag at the end.
    const cle = pbkdf2Sync(PHRASE, Buffer.from(enveloppe.sel), 1000, 32, 'sha256');
    const donnees = Buffer.from(enveloppe.donnees);
    const dechiffreur = createDecipheriv('aes-256-gcm', cle, Buffer.from(enveloppe.iv));
    dechiffreur.setAuthTag(donnees.subarray(-16));
    const clair = Buffer.concat([dechiffreur.update(donnees.subarray(0, -16)), dechiffreur.final()]).toString('utf8');
    expect(clair).toBe(JSON.stringify(contenu));
  });

  it('differs at each export of the same data (new salt and IV)', async () => {
    const a = await chiffrerSauvegarde({ x: 1 }, PHRASE, 10);
    const b = await chiffrerSauvegarde({ x: 1 }, PHRASE, 10);
    expect(a.sel).not.toEqual(b.sel);
    expect(a.iv).not.toEqual(b.iv);
    expect(a.donnees).not.toEqual(b.donnees);
  });

  it('is named vln-sauvegarde-<ms>.zorvel.json', () => {
    expect(nomFichierSauvegarde(1767225600123)).toBe('vln-sauvegarde-1767225600123.zorvel.json');
  });

  it('passphrases: at least 6 UTF-16 units, as typed', async () => {
    await expect(chiffrerSauvegarde({}, '12345')).rejects.toThrow(
      'La phrase de sauvegarde doit contenir au moins 6 caractères.',
    );
    await expect(chiffrerSauvegarde({}, undefined as unknown as string)).rejects.toThrow('au moins 6 caractères');
    // Three emoji are six UTF-16 units; a blank is part of the passphrase.
    const e = await chiffrerSauvegarde({ ok: 1 }, '😀😀😀', 10);
    expect(await dechiffrerSauvegarde(e, '😀😀😀')).toEqual({ ok: 1 });
    await expect(dechiffrerSauvegarde(e, '😀😀😀 ')).rejects.toThrow();
  });
});

describe('opening an envelope', () => {
  const enveloppe = () => chiffrerSauvegarde({ contenu: 'é' }, PHRASE, 10);

  it('reads a file without iterations (or 0) with 600,000', async () => {
    const e = await chiffrerSauvegarde({ ancien: true }, PHRASE);
    const { iterations: _ignore, ...sansIterations } = e;
    expect(await dechiffrerSauvegarde(sansIterations, PHRASE)).toEqual({ ancien: true });
    expect(await dechiffrerSauvegarde({ ...e, iterations: 0 }, PHRASE)).toEqual({ ancien: true });
  });

  it.each<[string, (e: EnveloppeSauvegarde) => unknown]>([
    ['a huge iteration count (refused before any derivation)', (e) => ({ ...e, iterations: 1e12 })],
    ['10,000,001 iterations', (e) => ({ ...e, iterations: 10_000_001 })],
    ['a fractional iteration count', (e) => ({ ...e, iterations: 10.5 })],
    ['iterations as text', (e) => ({ ...e, iterations: '10' })],
    ['a negative iteration count', (e) => ({ ...e, iterations: -10 })],
    ['a flipped byte', (e) => ({ ...e, donnees: e.donnees.map((o, i) => (i === 3 ? o ^ 1 : o)) })],
    ['a byte above 255', (e) => ({ ...e, donnees: [...e.donnees.slice(0, -1), 256] })],
    ['a truncated tag', (e) => ({ ...e, donnees: e.donnees.slice(0, 10) })],
    ['no iv', (e) => ({ ...e, iv: [] })],
    ['a salt of text', (e) => ({ ...e, sel: 'sel' })],
    ['a list', () => []],
    ['null', () => null],
  ])('rejects %s', async (_nom, abimer) => {
    await expect(dechiffrerSauvegarde(abimer(await enveloppe()), PHRASE)).rejects.toThrow();
  });

  it('rejects a plaintext that is not JSON', async () => {
    const e = await chiffrerSauvegarde(undefined, PHRASE, 10);
    await expect(dechiffrerSauvegarde(e, PHRASE)).rejects.toThrow();
  });
});

describe('restaurerSauvegarde', () => {
  it('round trip: tables equal, settings row set, journal entry, accounts and meta untouched', async () => {
    await remplirAppareilA();
    const avant = await Promise.all(TABLES.map((t) => baseLocale.table(t).orderBy('id').toArray()));
    const fichier = texteFichierSauvegarde(await chiffrerSauvegarde(await lireContenuSauvegarde(STRUCTURE), PHRASE, 10));

    // Device B: its own records, account and journal.
    await Promise.all(baseLocale.tables.map((t) => t.clear()));
    await baseLocale.comptes.put({ id: 'c-b', identifiant: 'chef-b' });
    await enregistrerFiche('caisse_solidarite_entrepreneurs', { id: 'b-seul' }, 'chef-b');
    const issue = await restaurerSauvegardeChiffree(fichier, PHRASE, 'chef-b');

    expect(issue).toEqual({ fermer: true, message: 'Sauvegarde restaurée : 5 module(s), 16 fiche(s).', structure: STRUCTURE });
    expect(await Promise.all(TABLES.map((t) => baseLocale.table(t).orderBy('id').toArray()))).toEqual(avant);
    expect(await baseLocale.parametres.get('structure')).toEqual({ cle: 'structure', valeur: STRUCTURE });
    expect(await baseLocale.comptes.toArray()).toEqual([{ id: 'c-b', identifiant: 'chef-b' }]);
    const dernier = (await baseLocale.journal.orderBy('horodatage').toArray()).at(-1);
    expect(dernier).toMatchObject({
      utilisateur: 'chef-b',
      action: 'RESTAURATION_SAUVEGARDE',
      cible: 'base_locale',
      details: 'tables=5;lignes=16',
    });
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 2 });
  });

  it('an empty export restores as empty tables; a content without settings keeps the settings row', async () => {
    const vide = await lireContenuSauvegarde(STRUCTURE);
    await remplirAppareilA();
    await baseLocale.parametres.put({ cle: 'structure', valeur: { nomOrganisme: 'Garde' } });
    const { structure: _s, ...sansStructure } = vide;
    expect(await restaurerSauvegarde(sansStructure, 'u')).toEqual({ tablesRestaurees: 5, lignesRestaurees: 0 });
    for (const t of TABLES) expect(await baseLocale.table(t).count(), t).toBe(0);
    expect((await baseLocale.parametres.get('structure'))?.valeur).toEqual({ nomOrganisme: 'Garde' });
  });

  it('counts an id listed twice as the one row it stores, the later listing', async () => {
    const r = await restaurerSauvegarde({ membres_farnolt: [{ id: 'a', n: 1 }, { id: 'a', n: 2 }, { id: 'b' }] }, 'u');
    expect(r).toEqual({ tablesRestaurees: 1, lignesRestaurees: 2 });
    expect(await baseLocale.table('membres_farnolt').get('a')).toEqual({ id: 'a', n: 2, op_uuid: expect.any(String) });
  });

  it('reads rows as the store does: numeric ids as text, versions as whole numbers', async () => {
    const r = await restaurerSauvegarde(
      { membres_farnolt: [{ id: 5, version_enregistrement: '3', est_exemple: 'true', op_uuid: 'op-5' }], structure: ['pas un objet'] },
      'u',
    );
    expect(r).toEqual({ tablesRestaurees: 1, lignesRestaurees: 1 });
    expect(await baseLocale.table('membres_farnolt').toArray()).toEqual([
      { id: '5', version_enregistrement: 3, est_exemple: true, op_uuid: 'op-5' },
    ]);
  });

  it('keeps each row’s identity; a row without one (an older or hand-edited file) gets one of its own', async () => {
    await restaurerSauvegarde({ membres_farnolt: [{ id: 'a', op_uuid: 'op-a' }, { id: 'b' }, { id: 'c', op_uuid: 7 }, { id: 'd' }] }, 'u');
    const ops = (await baseLocale.table('membres_farnolt').toArray()).map((l) => l.op_uuid);
    expect(ops[0]).toBe('op-a');
    // Two rows without one must not pass for the same write.
    expect(new Set(ops).size).toBe(4);
    for (const op of ops.slice(1)) expect(op).toMatch(/^[0-9a-f-]{36}$/);
  });

  describe('is all or nothing', () => {
    async function preparer() {
      await remplirAppareilA();
      await baseLocale.parametres.put({ cle: 'structure', valeur: { nomOrganisme: 'Avant' } });
      return etatBase();
    }
    const contenuAvec = (quatrieme: unknown[]) => ({
      structure: { nomOrganisme: 'Après' },
      membres_farnolt: [{ id: 'a' }],
      opportunites_affaires_reseau: [{ id: 'b' }],
      seances_conseil_mentorat: [{ id: 'c' }],
      rencontres_club_entrepreneurs: quatrieme,
      caisse_solidarite_entrepreneurs: [{ id: 'e' }],
    });

    it.each<[string, unknown]>([
      ['a row without id', { nom: 'sans id' }],
      ['an empty id', { id: '' }],
      ['an id that is an object', { id: { a: 1 } }],
      ['a row that is text', 'ligne'],
      ['a null row', null],
    ])('%s in the fourth list changes nothing', async (_nom, ligne) => {
      const avant = await preparer();
      await expect(restaurerSauvegarde(contenuAvec([{ id: 'd' }, ligne]), 'u')).rejects.toThrow();
      expect(await etatBase()).toEqual(avant);
    });

    it('a database failure at the journal entry changes nothing', async () => {
      const avant = await preparer();
      const panne = () => {
        throw new Error('disque plein');
      };
      baseLocale.journal.hook('creating', panne);
      try {
        await expect(restaurerSauvegarde(contenuAvec([{ id: 'd' }]), 'u')).rejects.toThrow('disque plein');
      } finally {
        baseLocale.journal.hook('creating').unsubscribe(panne);
      }
      expect(await etatBase()).toEqual(avant);
    });
  });
});

describe('the dialog flows', () => {
  it('export: short passphrase, then the file for the caller to save', async () => {
    expect(await preparerSauvegardeChiffree(STRUCTURE, '12345')).toEqual({ fermer: false, erreur: MESSAGE_PHRASE_TROP_COURTE });

    await genererExemples('u');
    const preparation = await preparerSauvegardeChiffree(STRUCTURE, PHRASE);
    if (!('fichier' in preparation)) throw new Error(preparation.erreur);
    const { nom, type, octets } = preparation.fichier;
    expect(nom).toMatch(/^vln-sauvegarde-\d{13}\.zorvel\.json$/);
    expect(type).toBe('application/json');
    const texte = new TextDecoder().decode(octets);
    const enveloppe = JSON.parse(texte);
    // Written byte by byte, the file is exactly the indented JSON of its envelope.
    expect(texte).toBe(JSON.stringify(enveloppe, null, 2));
    expect(Object.keys(enveloppe)).toEqual(['version', 'algorithme', 'kdf', 'iterations', 'sel', 'iv', 'donnees']);
    expect(enveloppe.iterations).toBe(600_000);
    expect(await dechiffrerSauvegarde(enveloppe, PHRASE)).toMatchObject({ structure: STRUCTURE });
  });

  it('export: a failure while reading or encrypting keeps the dialog open with its message', async () => {
    const cyclique: Record<string, unknown> = {};
    cyclique.moi = cyclique;
    const issue = await preparerSauvegardeChiffree(cyclique, PHRASE);
    expect(issue).toMatchObject({ fermer: false });
    expect((issue as { erreur: string }).erreur).not.toBe('');
  });

  it.each<[string, string, string]>([
    ['a wrong passphrase', 'autre phrase', ''],
    ['a file that is not JSON', PHRASE, 'pas du json'],
    ['a flipped byte', PHRASE, 'abimer'],
  ])('restore with %s: the one message, nothing changed', async (_nom, phrase, cas) => {
    await remplirAppareilA();
    let fichier = texteFichierSauvegarde(await chiffrerSauvegarde({ membres_farnolt: [] }, PHRASE, 10));
    if (cas === 'pas du json') fichier = 'pas du json';
    if (cas === 'abimer') {
      const e = JSON.parse(fichier);
      e.donnees[0] ^= 0x80;
      fichier = JSON.stringify(e);
    }
    const avant = await etatBase();
    expect(await restaurerSauvegardeChiffree(fichier, phrase, 'u')).toEqual({
      fermer: false,
      erreur: MESSAGE_RESTAURATION_IMPOSSIBLE,
    });
    expect(await etatBase()).toEqual(avant);
  });

  it('restore with "12345": the passphrase message', async () => {
    expect(await restaurerSauvegardeChiffree('{}', '12345', 'u')).toEqual({ fermer: false, erreur: MESSAGE_PHRASE_TROP_COURTE });
  });
});
