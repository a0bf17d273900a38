import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmationSuppression, ModaleProtectionSaisie } from './Dialogues';

afterEach(cleanup);

function Ouvreur({ onEnregistrer = () => {} }: { onEnregistrer?: () => void }) {
  const [ouvert, setOuvert] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOuvert(true)}>
        Retour
      </button>
      {ouvert && (
        <ModaleProtectionSaisie onContinuer={() => setOuvert(false)} onAbandonner={() => setOuvert(false)} onEnregistrer={onEnregistrer} />
      )}
    </>
  );
}

describe('dialogues de l’écran des fiches', () => {
  it('le choix sûr a le focus, Tab reste dans le dialogue, Échap le ferme et rend le focus', () => {
    render(<Ouvreur />);
    const ouvreur = screen.getByRole('button', { name: 'Retour' });
    ouvreur.focus();
    fireEvent.click(ouvreur);
    const dialogue = screen.getByRole('dialog', { name: 'Modifications non enregistrées' });
    expect(dialogue.getAttribute('aria-modal')).toBe('true');
    expect(document.activeElement?.textContent).toBe('Continuer la saisie');
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement?.textContent).toBe('Enregistrer');
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement?.textContent).toBe('Continuer la saisie');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(ouvreur);
  });

  it('confirmation : le libellé en gras, « Annuler » d’abord, le bouton destructif confirme', () => {
    const confirmer = vi.fn();
    const annuler = vi.fn();
    render(<ConfirmationSuppression label="SEA-2026-0042" onAnnuler={annuler} onConfirmer={confirmer} />);
    const dialogue = screen.getByRole('dialog', { name: 'Confirmer la suppression' });
    expect(dialogue.querySelector('strong')?.textContent).toBe('SEA-2026-0042');
    expect(dialogue.textContent).toContain("Cette opération est enregistrée dans le journal d'audit SHA-256.");
    expect(document.activeElement?.textContent).toBe('Annuler');
    fireEvent.click(screen.getByTestId('confirmer-suppression'));
    expect(confirmer).toHaveBeenCalledTimes(1);
    expect(annuler).not.toHaveBeenCalled();
  });
});
