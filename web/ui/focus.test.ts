import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cyclerTabulation, rendreFocus } from './focus';

const modale = (html: string) => {
  document.body.innerHTML = `<button id="dehors">Page</button><div id="m">${html}</div>`;
  return document.getElementById('m')!;
};
const tab = (m: HTMLElement, shiftKey = false) => {
  let empeche = false;
  cyclerTabulation(m, { shiftKey, preventDefault: () => void (empeche = true) });
  return { actif: document.activeElement?.id, empeche };
};

afterEach(() => {
  document.body.innerHTML = '';
});

describe('Tab dans une modale', () => {
  const controles = `<button id="a">A</button><button id="x" disabled>X</button><div id="r" tabindex="0"></div>
    <span tabindex="-1" id="s"></span><textarea id="t"></textarea><a id="l" href="#">L</a>`;

  it.each([
    ['du dernier, Tab revient au premier', 'l', false, 'a'],
    ['du premier, Maj+Tab va au dernier', 'a', true, 'l'],
    ['un contrôle désactivé ou hors tabulation est sauté', 'a', false, 'r'],
    ['une zone focalisable puis un champ de texte', 'r', false, 't'],
    ['depuis la page sous la modale, Tab entre au premier', 'dehors', false, 'a'],
    ['depuis la page sous la modale, Maj+Tab entre au dernier', 'dehors', true, 'l'],
  ])('%s', (_cas, depart, shift, attendu) => {
    const m = modale(controles);
    document.getElementById(depart)!.focus();
    expect(tab(m, shift)).toEqual({ actif: attendu, empeche: true });
  });

  it('une modale sans contrôle laisse la touche agir', () => {
    const m = modale('<p>Texte</p><button disabled>Non</button>');
    document.getElementById('dehors')!.focus();
    expect(tab(m)).toEqual({ actif: 'dehors', empeche: false });
  });
});

describe('le focus rendu quand une couche se ferme', () => {
  // jsdom lays nothing out: an element is drawn unless it sits under [hidden].
  beforeAll(() => {
    vi.spyOn(HTMLElement.prototype, 'getClientRects').mockImplementation(function (this: HTMLElement) {
      return (this.closest('[hidden]') ? [] : [{}]) as unknown as DOMRectList;
    });
  });
  afterAll(() => vi.restoreAllMocks());
  const page = () => {
    document.body.innerHTML = `<main><h2 id="titre">Écran</h2><button id="ouvreur">Ouvrir</button>
      <button id="desactive" disabled>Non</button><div hidden><button id="cache">Caché</button></div>
      <div inert><button id="inerte">Inerte</button></div><button id="ailleurs">Ailleurs</button></main>`;
    return (id: string) => document.getElementById(id);
  };

  it.each([
    ['à ce qui l’a ouverte', 'ouvreur', 'ouvreur'],
    ['au titre de l’écran quand l’ouvreur est parti', 'parti', 'titre'],
    ['au titre quand l’ouvreur est désactivé', 'desactive', 'titre'],
    ['au titre quand l’ouvreur est caché', 'cache', 'titre'],
    ['au titre quand l’ouvreur est sous une couche inerte', 'inerte', 'titre'],
  ])('perdu avec la couche, il revient %s', (_cas, ouvreur, attendu) => {
    const el = page();
    const parti = document.createElement('button');
    rendreFocus(ouvreur === 'parti' ? parti : el(ouvreur));
    expect(document.activeElement?.id).toBe(attendu);
  });

  it('un focus placé ailleurs entre-temps (un nouvel écran) reste où il est', () => {
    const el = page();
    el('ailleurs')!.focus();
    rendreFocus(el('ouvreur'));
    expect(document.activeElement?.id).toBe('ailleurs');
  });
});
