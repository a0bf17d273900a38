// The header above the join screen, the first-run assistant and the lock screen.
import { identiteApplication } from '../../identite';
import { LogoApplication, PastilleEditeur } from './Logos';

export function EnteteGarde() {
  return (
    <header className="zorvel-header" data-testid="entete-garde">
      <div className="zorvel-header-left">
        <LogoApplication />
        <PastilleEditeur alt="Logo ZORVEL" />
        <h1 className="zorvel-header-title">{identiteApplication.nom}</h1>
      </div>
    </header>
  );
}
