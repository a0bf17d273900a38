// The start-up run as the root holds it: one run per attempt, its result handed to the root once; a
// failed read of the device's data shown with a way to try again, which opens the database anew.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { texteErreur } from '../valeurs';
import { rouvrirBaseLocale } from '../store/base';
import { demarrerApplication, servicesDemarrage, type ResultatDemarrage, type ServicesDemarrage } from './demarrage';

export const PREFIXE_ERREUR_DEMARRAGE = 'Impossible de lire les données de cet appareil : ';
export const MESSAGE_BASE_MUETTE = 'la base de données locale ne répond pas.';

/**
 * How long the device's own reads may take before start-up gives up on them. They take well under
 * a second; a storage that neither opens nor fails (a damaged profile, an engine waiting on a lock)
 * would otherwise leave the loading text for ever, with no way to try again.
 */
const DELAI_LECTURE_LOCALE_MS = 20_000;

/** The read, or a failure once `delaiMs` has passed without its answer. */
function borner<T>(lecture: () => Promise<T>, delaiMs: number): Promise<T> {
  return new Promise<T>((ok, echec) => {
    const minuterie = setTimeout(() => echec(new Error(MESSAGE_BASE_MUETTE)), delaiMs);
    lecture().then(
      (v) => {
        clearTimeout(minuterie);
        ok(v);
      },
      (e: unknown) => {
        clearTimeout(minuterie);
        echec(e);
      },
    );
  });
}

/** One start-up run; the database is opened again only for a retry (`tentative` > 0). */
function lancerRun(
  tentative: number,
  s: ServicesDemarrage,
  rouvrir: () => Promise<void>,
  delai: number,
): Promise<ResultatDemarrage> {
  // Only where it is read: a collaborator's device never opens the owner's database. Both reads wait
  // for the one reopening.
  let reouverture: Promise<void> | null = null;
  const apresReouverture =
    <T>(lire: () => Promise<T>) =>
    (): Promise<T> =>
      tentative === 0 ? lire() : (reouverture ??= rouvrir()).then(lire);
  const lireDonnees = apresReouverture(s.lireDonnees);
  const compterFichesLocales = apresReouverture(s.compterFichesLocales);
  return demarrerApplication({
    ...s,
    lireDonnees: () => borner(lireDonnees, delai),
    compterFichesLocales: () => borner(compterFichesLocales, delai),
  });
}

let runAnticipe: Promise<ResultatDemarrage> | null = null;

/**
 * Starts the first run with the application's own services as soon as the page's script runs, so
 * the database opens and the reads go on while React builds the root; the root's first attempt
 * takes the run over instead of starting its own.
 */
export function anticiperDemarrage(): void {
  if (runAnticipe) return;
  runAnticipe = lancerRun(0, servicesDemarrage, rouvrirBaseLocale, DELAI_LECTURE_LOCALE_MS);
  // Its failure is the root's to show, once the root reads it.
  runAnticipe.catch(() => undefined);
}

/** The anticipated run, once, for a root that uses the same services. */
function prendreRunAnticipe(s: ServicesDemarrage, delai: number): Promise<ResultatDemarrage> | null {
  if (!runAnticipe || s !== servicesDemarrage || delai !== DELAI_LECTURE_LOCALE_MS) return null;
  const run = runAnticipe;
  runAnticipe = null;
  return run;
}

export interface Demarrage {
  applicationPrete: boolean;
  /** The text shown when start-up could not read this device's data; null otherwise. */
  erreurDemarrage: string | null;
  /** Runs start-up again ("Réessayer", or after leaving collaborator mode). */
  relancer(): void;
}

interface OptionsDemarrage {
  appliquer(resultat: ResultatDemarrage): void;
  services?: ServicesDemarrage;
  /** Opens the database anew before a second attempt reads it. */
  rouvrirBase?: () => Promise<void>;
  /** The bound on the device's own reads (tests shorten it). */
  delaiLectureMs?: number;
}

export function useDemarrage({
  appliquer,
  services = servicesDemarrage,
  rouvrirBase = rouvrirBaseLocale,
  delaiLectureMs = DELAI_LECTURE_LOCALE_MS,
}: OptionsDemarrage): Demarrage {
  const [tentative, setTentative] = useState(0);
  const [etat, setEtat] = useState<{ pret: boolean; erreur: string | null }>({ pret: false, erreur: null });
  const rappel = useRef(appliquer);
  useLayoutEffect(() => {
    rappel.current = appliquer;
  });
  const dependances = useRef({ services, rouvrirBase, delaiLectureMs });
  // One run per attempt, shared by the effect's runs: StrictMode runs the effect twice, and a second
  // start-up would ask the host twice (a silent reconnection spends its secret).
  const runs = useRef(new Map<number, Promise<ResultatDemarrage>>());

  useEffect(() => {
    let courant = true;
    let run = runs.current.get(tentative);
    if (!run) {
      const { services: s, rouvrirBase: rouvrir, delaiLectureMs: delai } = dependances.current;
      run = (tentative === 0 ? prendreRunAnticipe(s, delai) : null) ?? lancerRun(tentative, s, rouvrir, delai);
      runs.current.set(tentative, run);
    }
    run.then(
      (resultat) => {
        if (!courant) return;
        runs.current.delete(tentative);
        rappel.current(resultat);
        setEtat({ pret: true, erreur: null });
      },
      (e: unknown) => {
        if (!courant) return;
        runs.current.delete(tentative);
        setEtat({ pret: false, erreur: PREFIXE_ERREUR_DEMARRAGE + texteErreur(e) });
      },
    );
    return () => {
      courant = false;
    };
  }, [tentative]);

  const relancer = useCallback(() => {
    setEtat({ pret: false, erreur: null });
    setTentative((t) => t + 1);
  }, []);

  return { applicationPrete: etat.pret, erreurDemarrage: etat.erreur, relancer };
}
