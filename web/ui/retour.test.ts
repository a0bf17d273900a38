import { afterEach, describe, expect, it, vi } from 'vitest';
import { declencherRetour, parcourirChaineRetour, type ContexteRetour } from './retour';

const drapeau = () => (window as unknown as Record<string, unknown>).__zorvelBackHandled;

/** Every layer open: each step would act; `sauf` closes those named. */
function contexte(sauf: string[] = []) {
  const appels: string[] = [];
  const c: ContexteRetour = {
    documentShellOuvert: !sauf.includes('document-shell'),
    fermerDocumentShell: () => appels.push('document-shell'),
    navigationEnAttente: !sauf.includes('navigation-en-attente'),
    abandonnerNavigation: () => appels.push('navigation-en-attente'),
    sauvegardeOuverte: !sauf.includes('sauvegarde'),
    fermerSauvegarde: () => appels.push('sauvegarde'),
    conflitsEnAttente: !sauf.includes('conflits'),
    viderConflits: () => appels.push('conflits'),
    tiroirOuvert: !sauf.includes('tiroirs'),
    fermerTiroirs: () => appels.push('tiroirs'),
    reculer: () => appels.push('pile'),
  };
  return { c, appels };
}

function element(classe: string) {
  const e = document.createElement('div');
  e.className = classe;
  document.body.append(e);
  return e;
}

/** Listens to a window event for the test's duration; `annuler` consumes it. */
function ecouter(nom: string, annuler: boolean) {
  const vu = vi.fn((e: Event) => annuler && e.preventDefault());
  window.addEventListener(nom, vu);
  nettoyages.push(() => window.removeEventListener(nom, vu));
  return vu;
}

const nettoyages: (() => void)[] = [];
afterEach(() => {
  nettoyages.splice(0).forEach((f) => f());
  document.body.replaceChildren();
});

describe('la chaîne de retour', () => {
  const ORDRE = ['document-shell', 'navigation-en-attente', 'sauvegarde', 'conflits', 'tiroirs'];

  it.each(ORDRE.map((etape, i) => [etape, ORDRE.slice(0, i)] as const))('%s agit seule quand elle est la première ouverte', (etape, fermees) => {
    const { c, appels } = contexte(fermees);
    expect(parcourirChaineRetour(c)).toBe(etape);
    expect(appels).toEqual([etape]);
    expect(drapeau()).toBe(true);
  });

  it('un visualiseur qui annule arrête la chaîne ; un qui n’annule pas la laisse aller', () => {
    element('zorvel-modal-backdrop zorvel-doc-viewer-bg');
    const annule = ecouter('zorvel-back-viewer', true);
    const { c, appels } = contexte(['document-shell']);
    expect(parcourirChaineRetour(c)).toBe('visualiseur');
    expect(annule.mock.calls[0][0].cancelable).toBe(true);
    expect(appels).toEqual([]);
    nettoyages.splice(0).forEach((f) => f());
    const laisse = ecouter('zorvel-back-viewer', false);
    expect(parcourirChaineRetour(c)).toBe('navigation-en-attente');
    expect(laisse).toHaveBeenCalledOnce();
  });

  it('sans visualiseur à l’écran, l’événement du visualiseur n’est pas envoyé', () => {
    const vu = ecouter('zorvel-back-viewer', true);
    parcourirChaineRetour(contexte().c);
    expect(vu).not.toHaveBeenCalled();
  });

  it('un calendrier ouvert se ferme, et rien d’autre', () => {
    element('zorvel-cal-popover');
    const cal = ecouter('zorvel-back-cal', false);
    const { c, appels } = contexte(['document-shell']);
    expect(parcourirChaineRetour(c)).toBe('calendrier');
    expect(cal).toHaveBeenCalledOnce();
    expect(appels).toEqual([]);
  });

  it('l’écran des fiches consomme le retour ; sinon la pile recule', () => {
    const sansCouche = ORDRE;
    const module = ecouter('zorvel-back-module', true);
    const { c, appels } = contexte(sansCouche);
    expect(parcourirChaineRetour(c)).toBe('module');
    expect(module.mock.calls[0][0].cancelable).toBe(true);
    expect(appels).toEqual([]);
    nettoyages.splice(0).forEach((f) => f());
    ecouter('zorvel-back-module', false);
    expect(parcourirChaineRetour(c)).toBe('pile');
    expect(appels).toEqual(['pile']);
  });

  it('declencherRetour met le drapeau à faux et envoie « zorvel-back », non annulable', () => {
    const vu = ecouter('zorvel-back', false);
    (window as unknown as Record<string, unknown>).__zorvelBackHandled = true;
    let pendant: unknown;
    vu.mockImplementation(() => {
      pendant = drapeau();
    });
    declencherRetour();
    expect(pendant).toBe(false);
    expect(vu.mock.calls[0][0].cancelable).toBe(false);
  });
});
