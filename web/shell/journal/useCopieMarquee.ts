// Copying a row's text and marking that row "copied" for a while. The mark shows only once the
// clipboard accepted the text; a later copy takes the mark at once, and the earlier row's timer,
// cancelled, can never clear it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { copierTexte } from '../../ui/presse-papiers';

const DUREE_MARQUE_COPIE_MS = 1_800;

/** [id of the row marked, or "", copy(id, text)]. */
export function useCopieMarquee(dureeMs = DUREE_MARQUE_COPIE_MS) {
  const [marque, setMarque] = useState('');
  const minuterie = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // Only the latest click may mark: a slow clipboard answering for an earlier row must not steal it.
  const dernierClic = useRef(0);

  useEffect(
    () => () => {
      clearTimeout(minuterie.current);
      dernierClic.current = -1;
    },
    [],
  );

  const copier = useCallback(
    async (id: string, texte: string) => {
      const clic = ++dernierClic.current;
      if (!(await copierTexte(texte)) || clic !== dernierClic.current) return;
      clearTimeout(minuterie.current);
      setMarque(id);
      minuterie.current = setTimeout(() => setMarque((m) => (m === id ? '' : m)), dureeMs);
    },
    [dureeMs],
  );

  return [marque, copier] as const;
}
