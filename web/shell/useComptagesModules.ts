// The record counts of the home screen and `recompterFiches`, which every change of records calls.
import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import { compterFichesLocales, compterFichesSnapshot, type ComptagesModules, type TablesSnapshot } from '../store/comptages';

interface ComptagesRacine {
  comptagesModules: ComptagesModules;
  setComptagesModules(comptages: ComptagesModules): void;
  /** From the host's tables on a collaborator's device, else from the local database. */
  recompterFiches(): Promise<void>;
}

export function useComptagesModules(modeSecondaire: boolean, tablesSnapshot: TablesSnapshot): ComptagesRacine {
  const [comptagesModules, setComptages] = useState<ComptagesModules>({});
  const source = useRef({ modeSecondaire, tablesSnapshot });
  useLayoutEffect(() => {
    source.current = { modeSecondaire, tablesSnapshot };
  });
  // Counts are read in turns that may overlap: only the latest one asked shows.
  const tour = useRef(0);

  const setComptagesModules = useCallback((comptages: ComptagesModules) => {
    tour.current++;
    setComptages(comptages);
  }, []);

  const recompterFiches = useCallback(async () => {
    const numero = ++tour.current;
    const { modeSecondaire: secondaire, tablesSnapshot: tables } = source.current;
    const comptages = secondaire ? compterFichesSnapshot(tables) : await compterFichesLocales();
    if (numero === tour.current) setComptages(comptages);
  }, []);

  return { comptagesModules, setComptagesModules, recompterFiches };
}
