import { identiteApplication } from '../identite';

/** The application's root. Start-up gating and the screens mount here. */
export function RacineApplication() {
  return (
    <main className="zorvel-racine" data-testid="racine-application">
      <h1>{identiteApplication.nom}</h1>
    </main>
  );
}
