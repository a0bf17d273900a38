import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { BanniereDemandeWifi } from './BanniereDemandeWifi';
import { etatWifiInactif, type DemandeRejoindre } from './types';

afterEach(cleanup);

const demande = (id: string, nom: string): DemandeRejoindre => ({
  id,
  code: '123456',
  collaborateur_id: 'c1',
  identifiant: 'awa',
  nom_complet: nom,
  role: 'operateur',
  device_label: 'Tablette test',
  statut: 'en_attente',
  cree_le_ms: 0,
});
const etat = { ...etatWifiInactif, actif: true, demandes: [demande('dem-1', 'Awa Kouba'), demande('dem-2', 'Ibra')] };

describe('bannière des demandes', () => {
  it('montre la première demande seulement et transmet le choix', () => {
    const onDecider = vi.fn();
    render(<BanniereDemandeWifi etatServeurWifi={etat} modeSecondaire={false} decisionEnCours={false} onDecider={onDecider} />);
    expect(screen.getByTestId('banniere-demandes-wifi').textContent).toBe(
      "Awa Kouba (Opérateur · Tablette test) demande à rejoindre l'équipeAccepterRefuser",
    );
    fireEvent.click(screen.getByTestId('btn-accepter-demande-wifi'));
    fireEvent.click(screen.getByTestId('btn-refuser-demande-wifi'));
    expect(onDecider.mock.calls).toEqual([
      ['dem-1', true, 'Awa Kouba'],
      ['dem-1', false, 'Awa Kouba'],
    ]);
  });

  it('boutons désactivés pendant une décision ; rien en mode collaborateur ni sans demande', () => {
    const { rerender } = render(
      <BanniereDemandeWifi etatServeurWifi={etat} modeSecondaire={false} decisionEnCours onDecider={() => {}} />,
    );
    expect(screen.getByRole('button', { name: 'Accepter' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'Refuser' })).toHaveProperty('disabled', true);
    rerender(<BanniereDemandeWifi etatServeurWifi={etat} modeSecondaire decisionEnCours={false} onDecider={() => {}} />);
    expect(screen.queryByTestId('banniere-demandes-wifi')).toBeNull();
    rerender(<BanniereDemandeWifi etatServeurWifi={etatWifiInactif} modeSecondaire={false} decisionEnCours={false} onDecider={() => {}} />);
    expect(screen.queryByTestId('banniere-demandes-wifi')).toBeNull();
  });
});
