// The alignment toolbar over the wide list: the target, the scope, and the horizontal, vertical and
// margin choices, each stored at once.
import type { AlignementHorizontal, AlignementVertical, Densite, PreferencesAlignement } from '../documents/preferences';
import type { DefinitionModule } from '../modules/types';
import { texteCible, valeursActives, type ChoixAlignement, type PorteeAlignement } from './alignement';
import type { CibleAlignement } from './etat-ecran';
import { classes } from './parties-table';

interface Proprietes {
  config: Pick<DefinitionModule, 'champs'>;
  alignements: PreferencesAlignement;
  cible: CibleAlignement | null;
  portee: PorteeAlignement;
  onPortee: (portee: PorteeAlignement) => void;
  onChoix: (choix: ChoixAlignement) => void;
  onReinitialiser: () => void;
}

const HORIZONTAUX: readonly [AlignementHorizontal, string][] = [['left', 'Gauche'], ['center', 'Centré'], ['right', 'Droite']];
const VERTICAUX: readonly [AlignementVertical, string][] = [['top', 'Haut'], ['middle', 'Milieu'], ['bottom', 'Bas']];
const MARGES: readonly [Densite, string][] = [['compact', 'Compact'], ['normal', 'Normal'], ['confort', 'Confort']];
const PORTEES: readonly [PorteeAlignement, string][] = [['cellule', 'Cellule'], ['colonne', 'Colonne']];

function Groupe<T extends string>(p: {
  titre: string;
  prefixe: string;
  choix: readonly [T, string][];
  actif: T;
  desactive?: boolean;
  onChoisir: (valeur: T) => void;
}) {
  const id = `align-lbl-${p.prefixe}`;
  return (
    <div className="zorvel-align-group" role="group" aria-labelledby={id}>
      <span id={id} className="zorvel-align-lbl">
        {p.titre}
      </span>
      <span className="zorvel-align-seg">
        {p.choix.map(([valeur, texte]) => (
          <button
            key={valeur}
            type="button"
            className={classes('zorvel-align-btn', p.actif === valeur && 'actif')}
            data-testid={`align-${p.prefixe}-${valeur}`}
            aria-pressed={p.actif === valeur}
            disabled={p.desactive}
            onClick={() => p.onChoisir(valeur)}
          >
            {texte}
          </button>
        ))}
      </span>
    </div>
  );
}

export function BarreAlignement({ config, alignements, cible, portee, onPortee, onChoix, onReinitialiser }: Proprietes) {
  const actives = valeursActives(alignements, cible, config);
  return (
    <div
      className="zorvel-align-bar zorvel-no-print"
      data-testid="barre-alignement-cellules"
      role="toolbar"
      aria-label="Alignement et espacement des cellules du tableau"
    >
      <span className="zorvel-align-target" data-testid="align-cible-label" aria-live="polite">
        {texteCible(cible)}
      </span>
      <Groupe titre="Portée" prefixe="portee" choix={PORTEES} actif={portee} onChoisir={onPortee} />
      <Groupe titre="Horizontal" prefixe="h" choix={HORIZONTAUX} actif={actives.h} desactive={!cible} onChoisir={(h) => onChoix({ h })} />
      <Groupe titre="Vertical" prefixe="v" choix={VERTICAUX} actif={actives.v} desactive={!cible} onChoisir={(v) => onChoix({ v })} />
      <Groupe titre="Marges" prefixe="pad" choix={MARGES} actif={actives.pad} onChoisir={(pad) => onChoix({ pad })} />
      <button type="button" className="zorvel-btn" data-testid="align-reset" onClick={onReinitialiser}>
        Réinitialiser
      </button>
    </div>
  );
}
