// The list's polite live region: once a search, a status filter or "Effacer les filtres" has
// settled, a screen reader hears how many records the list now shows ("12 éléments", "Aucun
// résultat") without leaving the field it types in. Nothing is said when the list first shows.
import { useEffect, useRef, useState } from 'react';
import { annonceResultats } from './resume-liste';

/** The pause after the last keystroke before the count is said: one announcement per search, not per letter. */
const PAUSE_MS = 400;

interface Proprietes {
  /** The criteria the shown list follows (search as applied, filter): a new value is a new result. */
  criteres: string;
  nombre: number;
  /** The list follows the criteria (no keystroke waiting to be applied, no load under way). */
  pret: boolean;
  testId: string;
}

export function AnnonceResultats({ criteres, nombre, pret, testId }: Proprietes) {
  // `texte` empty then set: the same count after another search changes the region again.
  const [annonce, setAnnonce] = useState({ jeton: 0, texte: '' });
  const vus = useRef(criteres);
  const dernierNombre = useRef(nombre);
  dernierNombre.current = nombre;

  useEffect(() => {
    if (!pret || vus.current === criteres) return;
    vus.current = criteres;
    setAnnonce((a) => ({ jeton: a.jeton + 1, texte: '' }));
  }, [criteres, pret]);

  useEffect(() => {
    if (annonce.jeton === 0 || annonce.texte !== '') return;
    const minuterie = setTimeout(() => setAnnonce((a) => ({ ...a, texte: annonceResultats(dernierNombre.current) })), PAUSE_MS);
    return () => clearTimeout(minuterie);
  }, [annonce]);

  return (
    <p className="zorvel-sr-only" role="status" aria-live="polite" data-testid={testId}>
      {annonce.texte}
    </p>
  );
}
