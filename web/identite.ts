// Who this application is, and the maker's constants given at build time (config/editeur.json).
import editeur from '../config/editeur.json';
import logo from '../config/images/logo-editeur.png?url';

interface IdentiteApplication {
  readonly nom: string;
  readonly finalite: string;
  readonly identifiantPaquet: string;
  readonly prefixeHwid: string;
  readonly version: string;
  readonly clesPubliquesBase64Url: readonly string[];
}

export const identiteApplication: IdentiteApplication = Object.freeze({
  nom: 'ZORVEL Farnolt Pro',
  finalite:
    "Animateur d'un club ou d'un réseau d'entrepreneurs locaux, partageant des opportunités, des conseils et une caisse de solidarité : adhésions et profils des dirigeants membres, mises en relation commerciales et recommandations d'affaires, ateliers d'entraide et conseils entre pairs, rencontres mensuelles et événements du réseau, ainsi que gestion transparente des cotisations et de la caisse de solidarité entrepreneuriale.",
  identifiantPaquet: 'com.zorvel.farnolt',
  prefixeHwid: 'VLN',
  version: '2.2.0',
  clesPubliquesBase64Url: Object.freeze([...editeur.clesPubliquesBase64Url]),
});

/** The maker's web-site host (also the update service's host). */
export const hoteEditeur: string = editeur.hoteEditeur;
/** The messaging service's short click-to-chat host (the desktop's link allow-list reads the same value). */
export const hoteClicDiscussion: string = editeur.hoteClicDiscussion;
export const telephoneSupportAffiche: string = editeur.telephoneSupportAffiche;
export const telephoneSupportChiffres: string = editeur.telephoneSupportChiffres;
export const sloganEditeur: string = editeur.sloganEditeur;
export const marqueEditeur: string = editeur.marqueEditeur;
export const titreManagerEditeur: string = editeur.titreManagerEditeur;
export const nomManagerEditeur: string = editeur.nomManagerEditeur;
/**
 * The address of the maker's logo file, for the headers' image. The documents embed the logo, the
 * signature and the stamp as data URLs from identite-images.ts, which only they load.
 */
export const adresseLogoEditeur: string = logo;

/** Names of the globals the desktop shell puts into the page before its scripts run. */
export const nomsPontBureau: { readonly global: string; readonly interne: string } = Object.freeze({
  ...editeur.pontBureau,
});
