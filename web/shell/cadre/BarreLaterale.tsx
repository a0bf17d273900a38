// The sidebar of tablets (narrow, short labels) and desktops (wide, full labels, can be collapsed).
// It has no settings entry: the header's button leads there.
import type { ReactNode } from 'react';
import { modulesMetier } from '../../modules/definitions';
import { imageIcone } from '../../ui/icones';
import type { EcranId } from '../registre';
import { classes, estActif, type Emplacement, type EntreesAdministration } from './entrees';

interface ProprietesBarreLaterale {
  emplacement: Emplacement;
  entrees: EntreesAdministration;
  replie: boolean;
  pointMaj: ReactNode;
  ouvrirEcran(ecran: EcranId): void;
  ouvrirModule(moduleId: string): void;
}

function Bouton({ actif, testId, titre, onClick, children }: { actif: boolean; testId: string; titre?: string; onClick(): void; children: ReactNode }) {
  return (
    <button
      type="button"
      className={classes('zorvel-nav-btn', actif)}
      data-testid={testId}
      title={titre}
      aria-current={actif ? 'page' : undefined}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function BarreLaterale({ emplacement, entrees, replie, pointMaj, ouvrirEcran, ouvrirModule }: ProprietesBarreLaterale) {
  const ecran = (cible: EcranId, icone: string, libelle: string) => (
    <Bouton actif={estActif(emplacement, cible)} testId={`nav-${cible}`} onClick={() => ouvrirEcran(cible)}>
      {imageIcone(icone, 18)}
      <span className="nav-label">{libelle}</span>
    </Bouton>
  );
  return (
    <aside className={replie ? 'zorvel-sidebar replie' : 'zorvel-sidebar'} aria-label="Navigation principale">
      {/* A navigation landmark inside, so that a screen reader's list of landmarks leads to the entries. */}
      <nav className="zorvel-sidebar-nav" aria-label="Navigation principale">
        {ecran('accueil', 'accueil', 'Accueil')}
        {modulesMetier.map((m) => (
          <Bouton key={m.id} actif={estActif(emplacement, 'module', m.id)} testId={`nav-${m.id}`} titre={m.nom} onClick={() => ouvrirModule(m.id)}>
            {imageIcone(m.icone, 18)}
            <span className="nav-label nav-label-full">{m.nom}</span>
            <span className="nav-label nav-label-short">{m.nomCourt || m.nom}</span>
          </Bouton>
        ))}
        {entrees.equipe && ecran('equipe', 'equipe', 'Équipe')}
        {entrees.journal && ecran('journal', 'journal', 'Audit')}
        {ecran('formation', 'formation', 'Formation')}
        {ecran('aide', 'aide', 'Aide')}
        {entrees.misesAJour && (
          <Bouton actif={estActif(emplacement, 'mises_a_jour')} testId="nav-mises-a-jour" onClick={() => ouvrirEcran('mises_a_jour')}>
            {imageIcone('rafraichir', 18)}
            <span className="nav-label nav-label-full">Mises à jour {pointMaj}</span>
            <span className="nav-label nav-label-short">MAJ {pointMaj}</span>
          </Bouton>
        )}
        {ecran('apropos', 'info', 'À propos')}
      </nav>
    </aside>
  );
}
