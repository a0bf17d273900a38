import { ajusterTexteUneLigne, type OptionsAjustement } from '../../web/forms/ajuster-texte';

export interface MesureAjustement {
  fontSize: string;
  letterSpacing: string;
  contenu: number;
  interieur: number;
}

declare global {
  interface Window {
    ajusterEtMesurer(texte: string, largeurPx: number, options?: OptionsAjustement): MesureAjustement;
  }
}

// Lays out one title of the given width with the given text, fits it, and reports what it became.
window.ajusterEtMesurer = (texte, largeurPx, options) => {
  const el = document.createElement('div');
  el.className = 'titre';
  el.style.width = `${largeurPx}px`;
  el.style.letterSpacing = '0.1em';
  el.textContent = texte;
  document.body.appendChild(el);
  ajusterTexteUneLigne(el, options);
  const plage = document.createRange();
  plage.selectNodeContents(el);
  const mesure = {
    fontSize: el.style.fontSize,
    letterSpacing: el.style.letterSpacing,
    contenu: plage.getBoundingClientRect().width,
    interieur: el.clientWidth - 12,
  };
  el.remove();
  return mesure;
};
document.body.dataset.pret = '1';
