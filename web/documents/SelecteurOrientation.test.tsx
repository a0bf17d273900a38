import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Orientation } from './preferences';
import { SelecteurOrientation } from './SelecteurOrientation';

afterEach(cleanup);

describe('SelecteurOrientation', () => {
  it('groupe de deux radios nommé, choix marqué, conseil selon le type', () => {
    const surChange = vi.fn();
    render(<SelecteurOrientation valeur="portrait" typeDocument="liste" onChange={surChange} testIdPrefix="param-orientation-liste" />);
    const groupe = screen.getByRole('radiogroup', { name: 'Orientation du document A4 (impression et PDF)' });
    expect(groupe.dataset.testid).toBe('param-orientation-liste-selecteur');
    const portrait = screen.getByRole('radio', { name: 'Portrait' });
    const paysage = screen.getByRole('radio', { name: 'Paysage' });
    expect(portrait.dataset.testid).toBe('param-orientation-liste-portrait');
    expect(paysage.dataset.testid).toBe('param-orientation-liste-landscape');
    expect(portrait.getAttribute('aria-checked')).toBe('true');
    expect(portrait.className).toBe('zorvel-btn primaire');
    expect(paysage.className).toBe('zorvel-btn');
    expect(groupe.textContent).toContain('Orientation :');
    expect(groupe.textContent).toContain('(Recommandé : Paysage)');
    fireEvent.click(paysage);
    expect(surChange).toHaveBeenCalledWith('landscape');
  });

  it('compact : pas de conseil, boutons plus bas ; préfixe par défaut « orientation »', () => {
    render(<SelecteurOrientation valeur="landscape" typeDocument="fiche" onChange={() => undefined} compact />);
    expect(screen.getByTestId('orientation-selecteur').textContent).not.toContain('Recommandé');
    expect(screen.getByTestId('orientation-landscape').style.minHeight).toBe('30px');
    expect(screen.getByTestId('orientation-selecteur').style.padding).toBe('3px 8px');
  });

  it('les flèches changent le choix et y portent le focus', () => {
    function Tenu() {
      const [o, setO] = useState<Orientation>('portrait');
      return <SelecteurOrientation valeur={o} typeDocument="fiche" onChange={setO} />;
    }
    render(<Tenu />);
    screen.getByTestId('orientation-portrait').focus();
    fireEvent.keyDown(screen.getByTestId('orientation-portrait'), { key: 'ArrowRight' });
    expect(screen.getByTestId('orientation-landscape').getAttribute('aria-checked')).toBe('true');
    expect(document.activeElement).toBe(screen.getByTestId('orientation-landscape'));
    fireEvent.keyDown(screen.getByTestId('orientation-landscape'), { key: 'ArrowRight' });
    expect(screen.getByTestId('orientation-portrait').getAttribute('aria-checked')).toBe('true');
    // One Tab stop, on the chosen button.
    expect([screen.getByTestId('orientation-portrait').tabIndex, screen.getByTestId('orientation-landscape').tabIndex]).toEqual([0, -1]);
    fireEvent.keyDown(screen.getByTestId('orientation-portrait'), { key: 'End' });
    expect(document.activeElement).toBe(screen.getByTestId('orientation-landscape'));
  });
});
