// Keeps a screen's failure inside its own place: a screen that cannot be drawn, or whose code could
// not be loaded (a collaborator's Wi-Fi that drops while a screen's file is fetched), says so where it
// would have shown, and the frame around it keeps working.
import { Component, type ReactNode } from 'react';
import { texteErreur } from '../valeurs';

interface Etat {
  erreur: unknown;
}

export class LimiteErreur extends Component<{ children: ReactNode }, Etat> {
  override state: Etat = { erreur: null };

  static getDerivedStateFromError(erreur: unknown): Etat {
    return { erreur: erreur ?? new Error('Erreur inconnue.') };
  }

  override render() {
    if (this.state.erreur === null) return this.props.children;
    return (
      <section className="zorvel-card" data-testid="erreur-ecran">
        <p className="zorvel-error" role="alert">
          Impossible d'afficher cet écran : {texteErreur(this.state.erreur)}
        </p>
        <button type="button" className="zorvel-btn" onClick={() => location.reload()}>
          Recharger l'application
        </button>
      </section>
    );
  }
}
