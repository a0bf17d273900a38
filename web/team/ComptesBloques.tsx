// The accounts that wrong PINs from other devices left waiting, each with the time its wait ends and
// the owner's "Débloquer". Shown only while there is one.
import { TEXTES_COMPTES_BLOQUES, type LigneCompteBloque } from './comptes-bloques';

export function ComptesBloques({
  lignes,
  occupe,
  onDebloquer,
}: {
  lignes: readonly LigneCompteBloque[];
  occupe: boolean;
  onDebloquer: (ligne: LigneCompteBloque) => void;
}) {
  if (lignes.length === 0) return null;
  return (
    <div className="zorvel-equipe-bloques" role="group" aria-labelledby="equipe-titre-bloques" data-testid="comptes-bloques">
      <h3 id="equipe-titre-bloques">{TEXTES_COMPTES_BLOQUES.titre}</h3>
      <p className="zorvel-equipe-aide">{TEXTES_COMPTES_BLOQUES.aide}</p>
      <ul>
        {lignes.map((l) => (
          <li key={l.identifiant} data-testid={`compte-bloque-${l.identifiant}`}>
            <span>
              <strong>
                {l.nom} ({l.identifiant})
              </strong>{' '}
              : {l.etat}
            </span>
            <button
              type="button"
              className="zorvel-btn zorvel-btn-compact"
              data-testid={`btn-debloquer-${l.identifiant}`}
              aria-label={`Débloquer ${l.identifiant}`}
              disabled={occupe}
              onClick={() => onDebloquer(l)}
            >
              Débloquer
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
