import { afterEach, describe, expect, it } from 'vitest';
import { cyclerTabulation } from './focus';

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
