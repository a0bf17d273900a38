import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PNG_1PX } from '../../testing/documentsEssai';
import type { StructureOrganisation } from '../../documents/modele';
import { baseLocale } from '../../store/base';
import { lireJournalEnOrdre, verifierChaineJournal } from '../../store/journal';
import { lireStructureStockee } from '../../store/parametres';
import {
  enregistrerStructure,
  importerVisuel,
  MESSAGE_STRUCTURE_ENREGISTREE,
  MESSAGE_VISUEL_IMPORTE,
  type ContexteEnregistrement,
} from './enregistrement';
import { structureParDefaut } from '../../documents/structure';
import { MESSAGE_IMAGE_IMPOSSIBLE, type DecodeurImage } from './visuels';

const PNG = Uint8Array.from(atob(PNG_1PX.split(',')[1]), (c) => c.charCodeAt(0));
const decodeur: DecodeurImage = { verifier: async () => {}, enPng: async () => PNG_1PX };

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

function contexte(surcharges: Partial<ContexteEnregistrement> = {}) {
  const messages: string[] = [];
  const appliquees: StructureOrganisation[] = [];
  const c: ContexteEnregistrement = {
    utilisateur: 'awa',
    appliquerStructure: (s) => appliquees.push(s),
    afficherMessage: (m) => messages.push(m),
    ...surcharges,
  };
  return { c, messages, appliquees };
}

/** A file input holding `fichiers`, as the browser leaves it after a choice. */
function champ(...fichiers: File[]): HTMLInputElement {
  const input = document.createElement('input');
  input.type = 'file';
  Object.defineProperty(input, 'files', { value: fichiers, configurable: true });
  Object.defineProperty(input, 'value', { value: fichiers.length ? 'C:\\fakepath\\x' : '', writable: true, configurable: true });
  return input;
}

describe('enregistrerStructure', () => {
  it('makes the record current, stores it, journals MAJ_PARAMETRES with the name, then shows the message', async () => {
    const { c, messages, appliquees } = contexte();
    const s = { ...structureParDefaut, nomOrganisme: 'Club des Bâtisseurs' };
    await expect(enregistrerStructure(s, c)).resolves.toBe(true);
    expect(appliquees).toEqual([s]);
    expect(await lireStructureStockee()).toEqual(s);
    const derniere = (await lireJournalEnOrdre()).at(-1);
    expect(derniere).toMatchObject({ utilisateur: 'awa', action: 'MAJ_PARAMETRES', cible: 'structure', details: 'Club des Bâtisseurs' });
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 1 });
    expect(messages).toEqual([MESSAGE_STRUCTURE_ENREGISTREE]);
  });

  it('without an account the journal names the owner', async () => {
    await enregistrerStructure(structureParDefaut, contexte({ utilisateur: null }).c);
    expect((await lireJournalEnOrdre()).at(-1)?.utilisateur).toBe('proprietaire');
  });

  it('while the host runs: one pull-and-publish after the row is stored; its failure leaves the save a success', async () => {
    const publier = vi.fn(async () => {
      expect(await lireStructureStockee()).toMatchObject({ nomOrganisme: 'Club' });
      throw new Error('hôte injoignable');
    });
    const { c, messages } = contexte({ tirerEtAppliquerMutations: publier });
    await expect(enregistrerStructure({ ...structureParDefaut, nomOrganisme: 'Club' }, c)).resolves.toBe(true);
    expect(publier).toHaveBeenCalledOnce();
    expect(messages).toEqual([MESSAGE_STRUCTURE_ENREGISTREE]);
  });

  it('a failed write shows its error, never the success text, and journals nothing', async () => {
    const espion = vi.spyOn(baseLocale.parametres, 'put').mockRejectedValueOnce(new Error('QuotaExceededError'));
    const publier = vi.fn();
    const { c, messages } = contexte({ tirerEtAppliquerMutations: publier });
    await expect(enregistrerStructure(structureParDefaut, c)).resolves.toBe(false);
    espion.mockRestore();
    expect(messages).toEqual(['Enregistrement des paramètres impossible : QuotaExceededError']);
    expect(await lireJournalEnOrdre()).toEqual([]);
    expect(publier).not.toHaveBeenCalled();
  });
});

describe('importerVisuel', () => {
  const png = () => new File([PNG], 'logo.png', { type: 'image/png' });

  it('stores the image with its flag over the settings as they are once the file is read, and empties the input', async () => {
    const { c, messages } = contexte();
    const input = champ(png());
    let courante = { ...structureParDefaut, nomOrganisme: 'Avant' };
    const promesse = importerVisuel('logoDataUrl', 'afficherLogo', input, () => courante, c, decodeur);
    expect(input.value).toBe('');
    courante = { ...courante, nomOrganisme: 'Tapé pendant la lecture' };
    await expect(promesse).resolves.toBe(true);
    expect(await lireStructureStockee()).toMatchObject({ nomOrganisme: 'Tapé pendant la lecture', logoDataUrl: PNG_1PX, afficherLogo: true });
    expect(messages).toEqual([MESSAGE_VISUEL_IMPORTE]);
  });

  it('the same file chosen twice in a row is imported twice', async () => {
    const { c, messages } = contexte();
    const input = champ(png());
    await importerVisuel('signatureDataUrl', 'apposerSignature', input, () => structureParDefaut, c, decodeur);
    Object.defineProperty(input, 'files', { value: [png()], configurable: true });
    await importerVisuel('signatureDataUrl', 'apposerSignature', input, () => structureParDefaut, c, decodeur);
    expect(messages).toEqual([MESSAGE_VISUEL_IMPORTE, MESSAGE_VISUEL_IMPORTE]);
    expect((await lireJournalEnOrdre()).map((e) => e.action)).toEqual(['MAJ_PARAMETRES', 'MAJ_PARAMETRES']);
  });

  it('no file chosen: nothing at all', async () => {
    const { c, messages, appliquees } = contexte();
    await expect(importerVisuel('cachetDataUrl', 'apposerCachet', champ(), () => structureParDefaut, c, decodeur)).resolves.toBe(false);
    expect([messages, appliquees]).toEqual([[], []]);
  });

  it('a text file: the image message, and nothing changes or is stored', async () => {
    const { c, messages, appliquees } = contexte();
    const texte = new File(['pas une image'], 'notes.txt', { type: 'text/plain' });
    await importerVisuel('logoDataUrl', 'afficherLogo', champ(texte), () => structureParDefaut, c, decodeur);
    expect(messages).toEqual([MESSAGE_IMAGE_IMPOSSIBLE]);
    expect(appliquees).toEqual([]);
    expect(await lireStructureStockee()).toBeUndefined();
  });

  it('a failed save gives the image message', async () => {
    const espion = vi.spyOn(baseLocale.parametres, 'put').mockRejectedValueOnce(new Error('disque plein'));
    const { c, messages } = contexte();
    await importerVisuel('logoDataUrl', 'afficherLogo', champ(png()), () => structureParDefaut, c, decodeur);
    espion.mockRestore();
    expect(messages).toEqual([MESSAGE_IMAGE_IMPOSSIBLE]);
  });
});
