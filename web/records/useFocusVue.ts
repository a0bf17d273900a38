// Where the keyboard lands when the record screen changes view: the form's first field it can type
// in, the record sheet's heading, and back on the list the message that says what happened (a save,
// a deletion) or else the list's heading. The control that had the focus is gone with the old view:
// without this the focus would fall to the page's body and a screen reader would say nothing.
import { useEffect, useRef, type RefObject } from 'react';
import { estVisible, focaliserRepere } from '../ui/focus';
import type { VueModule } from './etat-ecran';

const CHAMPS_SAISIE =
  'input:not([type="hidden"]):not(:disabled):not([readonly]), select:not(:disabled), textarea:not(:disabled):not([readonly])';

/**
 * The element that should hold the focus in this view of the screen, or null when none is drawn;
 * `messageNouveau`: the screen's message came with this change (a message still shown from before
 * says nothing of it).
 */
function cibleFocusVue(section: HTMLElement, vue: VueModule, messageNouveau: boolean): HTMLElement | null {
  const premier = (selecteur: string) => [...section.querySelectorAll<HTMLElement>(selecteur)].find(estVisible) ?? null;
  switch (vue) {
    case 'formulaire':
      return premier(`form ${CHAMPS_SAISIE.split(', ').join(', form ')}`);
    case 'fiche':
      return premier('[data-testid^="fiche-"] h3');
    default:
      return (messageNouveau ? premier('[data-testid="message-info-module"]') : null) ?? premier('h2');
  }
}

/** Gives the focus to the view's own landmark (its heading, or a form's first field), message left aside. */
export function focaliserVue(section: HTMLElement, vue: VueModule): void {
  const cible = cibleFocusVue(section, vue, false);
  if (cible) focaliserRepere(cible);
}

/**
 * Moves the focus on every change of view, of edited record or of shown sheet within one module; the
 * module's first view is the frame's to focus (its heading).
 */
export function useFocusVue(
  section: RefObject<HTMLElement>,
  moduleId: string,
  vue: VueModule,
  cleVue: string,
  message: string,
): void {
  const precedente = useRef({ moduleId, cleVue, message });
  useEffect(() => {
    const avant = precedente.current;
    precedente.current = { moduleId, cleVue, message };
    if (avant.moduleId !== moduleId || avant.cleVue === cleVue || !section.current) return;
    const cible = cibleFocusVue(section.current, vue, message !== '' && message !== avant.message);
    if (cible) focaliserRepere(cible);
    // The message is read when the view changes, never followed on its own.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [section, moduleId, vue, cleVue]);
}

/**
 * A save refused by validation: the focus goes to the first field in error, whose error is read
 * with it, rather than staying on the button that can do nothing more.
 */
export function useFocusErreurs(section: RefObject<HTMLElement>, erreurs: object): void {
  const premieres = useRef(true);
  useEffect(() => {
    if (premieres.current) {
      premieres.current = false;
      return;
    }
    if (Object.keys(erreurs).length === 0 || !section.current) return;
    section.current.querySelector<HTMLElement>('form [aria-invalid="true"]')?.focus();
  }, [section, erreurs]);
}
