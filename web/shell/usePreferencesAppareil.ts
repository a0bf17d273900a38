// The device preferences the root holds: theme, form metrics and the phone layout, with the effects
// that keep the page in step with them and the watcher that follows the window's size.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { ajusterTexteUneLigne } from '../forms/ajuster-texte';
import {
  affichageFormulaireParDefaut,
  appliquerAffichageFormulaire,
  appliquerTheme,
  basculerClasseTelephone,
  lireAffichageFormulaire,
  lireTheme,
  type AffichageFormulaire,
  type Theme,
} from '../ui/preferences';

export interface OptionsPreferencesAppareil {
  /** The current account's id: unlocked, or behind the lock screen; none before start-up. */
  compteId: string | null | undefined;
  verrouille: boolean;
  applicationPrete: boolean;
  /** The current screen: the header's title changes with it. */
  ecranCourant: string;
  /** The header's title, fitted to one line in the phone layout. */
  titreRef: RefObject<HTMLElement | null>;
}

export interface PreferencesAppareil {
  themeCourant: Theme;
  basculerTheme(): void;
  affichageFormulaireCourant: AffichageFormulaire;
  /** From the settings sliders (`personnalise` true) or their reset (false). */
  changerAffichageFormulaire(reglages: AffichageFormulaire, personnalise: boolean): void;
  /** The defaults of the current layout, marked as not chosen by the user. */
  retablirAffichageFormulaire(): void;
  telephoneCompact: boolean;
}

/** The values read for one account: applying them under another account's key would give it ours. */
interface Lecture {
  compteId: string | null;
  theme: Theme;
  affichage: AffichageFormulaire;
}

const TITRE_MIN_PX = 10;
const TITRE_MAX_PX = 16.5;

export function usePreferencesAppareil(o: OptionsPreferencesAppareil): PreferencesAppareil {
  const compteId = o.compteId || null;
  const [lecture, setLecture] = useState<Lecture>(() => ({
    compteId: null,
    theme: lireTheme(),
    affichage: lireAffichageFormulaire(),
  }));
  const [telephoneCompact, setTelephoneCompact] = useState(basculerClasseTelephone);
  const telephoneRef = useRef(telephoneCompact);

  // A new account reads its own theme and metrics before anything is written for it.
  useEffect(() => {
    if (compteId === null || lecture.compteId === compteId) return;
    setLecture({ compteId, theme: lireTheme(compteId), affichage: lireAffichageFormulaire(compteId) });
  }, [compteId, lecture.compteId]);

  const aJour = lecture.compteId === compteId || compteId === null;

  useEffect(() => {
    if (aJour) appliquerTheme(lecture.theme, compteId);
  }, [aJour, lecture.theme, compteId, o.verrouille]);

  useEffect(() => {
    if (aJour) appliquerAffichageFormulaire(lecture.affichage, compteId);
  }, [aJour, lecture.affichage, compteId]);

  // The phone watcher: the layout decides which stored metrics apply, and the header's title.
  const { titreRef, applicationPrete, verrouille, ecranCourant } = o;
  useEffect(() => {
    const suivre = () => {
      const telephone = basculerClasseTelephone();
      if (telephone !== telephoneRef.current) {
        telephoneRef.current = telephone;
        setTelephoneCompact(telephone);
        const affichage = lireAffichageFormulaire(compteId);
        setLecture((l) => (l.compteId === compteId || compteId === null ? { ...l, affichage } : l));
      }
      const titre = titreRef.current;
      if (!titre) return;
      if (telephone) {
        ajusterTexteUneLigne(titre, { minPx: TITRE_MIN_PX, maxPx: TITRE_MAX_PX });
      } else {
        titre.style.fontSize = '';
        titre.style.letterSpacing = '';
      }
    };
    const image = requestAnimationFrame(suivre);
    window.addEventListener('resize', suivre);
    window.addEventListener('orientationchange', suivre);
    return () => {
      cancelAnimationFrame(image);
      window.removeEventListener('resize', suivre);
      window.removeEventListener('orientationchange', suivre);
    };
  }, [compteId, applicationPrete, verrouille, ecranCourant, titreRef]);

  const basculerTheme = useCallback(
    () => setLecture((l) => ({ ...l, theme: l.theme === 'sombre' ? 'clair' : 'sombre' })),
    [],
  );

  const changerAffichageFormulaire = useCallback(
    (reglages: AffichageFormulaire, personnalise: boolean) => {
      // Stored with its flag first; the effect above then applies it again and keeps that flag.
      const valeurs = appliquerAffichageFormulaire(reglages, compteId, personnalise);
      setLecture((l) => ({ ...l, affichage: valeurs }));
    },
    [compteId],
  );

  const retablirAffichageFormulaire = useCallback(
    () => changerAffichageFormulaire(affichageFormulaireParDefaut(), false),
    [changerAffichageFormulaire],
  );

  return {
    themeCourant: lecture.theme,
    basculerTheme,
    affichageFormulaireCourant: lecture.affichage,
    changerAffichageFormulaire,
    retablirAffichageFormulaire,
    telephoneCompact,
  };
}
