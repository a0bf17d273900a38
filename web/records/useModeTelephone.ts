// The record list's phone layout: a window narrower than 640 px, tested again at every resize.
import { useEffect, useState } from 'react';

const LARGEUR_TELEPHONE_PX = 640;

const estEtroit = () => typeof window !== 'undefined' && window.innerWidth < LARGEUR_TELEPHONE_PX;

export function useModeTelephone(): boolean {
  const [etroit, setEtroit] = useState(estEtroit);
  useEffect(() => {
    const verifier = () => setEtroit(estEtroit());
    verifier();
    window.addEventListener('resize', verifier);
    return () => window.removeEventListener('resize', verifier);
  }, []);
  return etroit;
}
