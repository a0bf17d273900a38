import { afterEach, describe, expect, it, vi } from 'vitest';
import { copierTexte } from './presse-papiers';

const doc = document as unknown as { execCommand?: (commande: string) => boolean };
const commandeOrigine = doc.execCommand;

function presse(writeText?: (t: string) => Promise<void>) {
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: writeText ? { writeText } : undefined });
}

afterEach(() => {
  presse(undefined);
  doc.execCommand = commandeOrigine;
  document.body.innerHTML = '';
});

describe('copierTexte', () => {
  it('le presse-papiers accepte : vrai, le texte exact, aucune autre voie tentée', async () => {
    const ecrire = vi.fn(async () => undefined);
    presse(ecrire);
    doc.execCommand = vi.fn(() => true);
    expect(await copierTexte('hash 0a1b…\n')).toBe(true);
    expect(ecrire).toHaveBeenCalledWith('hash 0a1b…\n');
    expect(doc.execCommand).not.toHaveBeenCalled();
  });

  it.each<[string, ((t: string) => Promise<void>) | undefined, (() => boolean) | undefined, boolean]>([
    ['pas de presse-papiers, la commande réussit', undefined, () => true, true],
    ['pas de presse-papiers, la commande refuse', undefined, () => false, false],
    ['pas de presse-papiers, la commande lève', undefined, () => { throw new Error('SecurityError'); }, false],
    ['pas de presse-papiers ni de commande', undefined, undefined, false],
    ['presse-papiers refusé, la commande réussit', async () => { throw new DOMException('refusé', 'NotAllowedError'); }, () => true, true],
    ['presse-papiers refusé, la commande refuse', async () => { throw new DOMException('refusé', 'NotAllowedError'); }, () => false, false],
  ])('%s', async (_nom, ecrire, commande, attendu) => {
    presse(ecrire);
    doc.execCommand = commande as typeof doc.execCommand;
    expect(await copierTexte('123456')).toBe(attendu);
    expect(document.querySelector('textarea')).toBeNull();
  });

  it('la copie de secours sélectionne le texte puis rend le focus au bouton', async () => {
    presse(undefined);
    const bouton = document.createElement('button');
    document.body.appendChild(bouton);
    bouton.focus();
    let selection = '';
    doc.execCommand = vi.fn(() => {
      const zone = document.activeElement as HTMLTextAreaElement;
      selection = zone.value.slice(zone.selectionStart, zone.selectionEnd);
      return true;
    });
    expect(await copierTexte('042137')).toBe(true);
    expect(doc.execCommand).toHaveBeenCalledWith('copy');
    expect(selection).toBe('042137');
    expect(document.activeElement).toBe(bouton);
  });
});
