// The settings screen's state the root holds: the device's document orientations, the open tab and
// the message line (which the backup dialog also writes).
import { useCallback, useState } from 'react';
import { lireOrientations, type PreferencesOrientation } from '../documents/preferences';

export type OngletParametres = 'tous' | 'identite' | 'visuels' | 'orientation' | 'affichage';

export interface EtatParametres {
  orientationsCourantes: PreferencesOrientation;
  setOrientationsCourantes(orientations: PreferencesOrientation): void;
  ongletParametres: OngletParametres;
  setOngletParametres(onglet: OngletParametres): void;
  messageParametres: string;
  setMessageParametres(message: string): void;
  /** The screen's own loading when it is opened: orientations read again, every tab shown. */
  chargerParametres(): void;
}

export function useEtatParametres(): EtatParametres {
  const [orientationsCourantes, setOrientationsCourantes] = useState<PreferencesOrientation>(lireOrientations);
  const [ongletParametres, setOngletParametres] = useState<OngletParametres>('tous');
  const [messageParametres, setMessageParametres] = useState('');
  const chargerParametres = useCallback(() => {
    setOrientationsCourantes(lireOrientations());
    setOngletParametres('tous');
  }, []);
  return {
    orientationsCourantes,
    setOrientationsCourantes,
    ongletParametres,
    setOngletParametres,
    messageParametres,
    setMessageParametres,
    chargerParametres,
  };
}
