import { describe, expect, it, vi } from 'vitest';

// The library's chunk fails to arrive once (a dropped connection), then loads.
const essais = vi.hoisted(() => ({ n: 0 }));
vi.mock('pdfmake/build/pdfmake', () => {
  essais.n += 1;
  if (essais.n === 1) throw new Error('chargement interrompu');
  return { default: { createPdf: () => ({}), addVirtualFileSystem: vi.fn() } };
});
vi.mock('pdfmake/build/vfs_fonts', () => ({ default: { 'Roboto-Regular.ttf': 'AA', 'Roboto-Medium.ttf': 'AA' } }));

describe('chargerPdfmake', () => {
  it('un échec de chargement est oublié : le document suivant réessaie, puis la bibliothèque reste chargée', async () => {
    const { chargerPdfmake } = await import('./chargeurPdf');
    await expect(chargerPdfmake()).rejects.toThrow();
    const bibliotheque = await chargerPdfmake();
    expect(bibliotheque.famille).toBe('Roboto');
    expect(bibliotheque.pdfMake.addVirtualFileSystem).toHaveBeenCalledWith({ 'Roboto-Regular.ttf': 'AA', 'Roboto-Medium.ttf': 'AA' });
    expect(await chargerPdfmake()).toBe(bibliotheque);
    expect(essais.n).toBe(2);
  });
});
