// Saving, sharing and rendering files, and opening WhatsApp and https links. Each service asks at
// each call which shell it runs in: the desktop bridge first, then the phone's plug-in, then what a
// plain browser can do. No service rejects: every failure comes back as a French message that
// names the way that failed.
import { base64EnOctets } from '../base64';
import { hoteClicDiscussion, identiteApplication, telephoneSupportChiffres } from '../identite';
import { obtenirPontBureau, obtenirPontMobile, type PontMobile } from '../pont';
import { texteErreur } from '../valeurs';

export interface ResultatFichier {
  ok: boolean;
  /** The saved file's path, or its name in a browser; absent on failure. */
  chemin?: string;
  message: string;
}

export interface ResultatPartage {
  ok: boolean;
  message: string;
}

/** One PDF page drawn by the phone, as an image and its size in pixels. */
export interface PagePdf {
  dataUrl: string;
  widthPx: number;
  heightPx: number;
}

export interface ResultatRenduPdf {
  ok: boolean;
  pages: PagePdf[];
  message: string;
}

export interface ResultatWhatsApp {
  ok: true;
  url: string;
  message: string;
}

export interface OptionsWhatsApp {
  /**
   * The message carries members' data or a join code: without a recipient's digits the
   * conversation opens with no recipient, so the text never goes to the maker's number by default.
   */
  confidentiel?: boolean;
}

export const MESSAGE_WHATSAPP_OUVERT =
  "WhatsApp s'est ouvert avec votre message : appuyez sur Envoyer dans WhatsApp.";
export const MESSAGE_RENDU_INDISPONIBLE = 'Rendu PDF natif indisponible hors Android.';

/** How long a download's object URL lives after the click: the browser has started reading it. */
const DELAI_REVOCATION_MS = 1_500;

export { texteErreur };

/** The application's name reduced to a safe folder name: accents dropped, other symbols removed. */
export function nettoyerNomDossier(nom: string): string {
  const nettoye = nom
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^A-Za-z0-9 _-]/g, '')
    .trim();
  return nettoye === '' ? 'ZORVEL' : nettoye;
}

export function nomDossierApplication(): string {
  return nettoyerNomDossier(identiteApplication.nom);
}

// A lone surrogate has no UTF-8 form and makes encodeURIComponent throw; U+FFFD keeps the message.
const SURROGAT_ISOLE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** Percent-encodes a URI component, never throwing. */
export function encoderComposantUri(texte: string): string {
  return encodeURIComponent(texte.replace(SURROGAT_ISOLE, '\uFFFD'));
}

/** The click-to-chat link: the recipient's digits (else the support number, unless confidential) and the text. */
export function lienWhatsApp(texte: string, numero?: string, options: OptionsWhatsApp = {}): string {
  const chiffres = String(numero ?? '').replace(/[^0-9]/g, '');
  const destinataire =
    chiffres !== '' ? chiffres : options.confidentiel ? '' : telephoneSupportChiffres.replace(/[^0-9]/g, '');
  return `https://${hoteClicDiscussion}/${destinataire}?text=${encoderComposantUri(String(texte ?? ''))}`;
}

type MethodeMobile = (args: Record<string, unknown>) => unknown;

function methodeMobile(pont: PontMobile, nom: string): MethodeMobile | null {
  const methode = pont[nom];
  return typeof methode === 'function' ? (methode as unknown as MethodeMobile) : null;
}

/** Calls a plug-in method as a method (Capacitor's proxies need their `this`); rejects when it is absent. */
export async function appelerMobile(pont: PontMobile, nom: string, args: Record<string, unknown>): Promise<unknown> {
  const methode = methodeMobile(pont, nom);
  if (methode === null) throw `Opération ${nom} absente du module natif`;
  return await methode.call(pont, args);
}

function champTexte(valeur: unknown, cle: string): string | undefined {
  if (typeof valeur !== 'object' || valeur === null) return undefined;
  const champ = (valeur as Record<string, unknown>)[cle];
  return typeof champ === 'string' ? champ : undefined;
}

function telechargerDansNavigateur(nomFichier: string, mimeType: string, base64: string): ResultatFichier {
  try {
    const octets = base64EnOctets(base64);
    const url = URL.createObjectURL(new Blob([octets], { type: mimeType }));
    const lien = document.createElement('a');
    lien.href = url;
    lien.download = nomFichier;
    lien.rel = 'noopener';
    lien.style.display = 'none';
    document.body.appendChild(lien);
    try {
      lien.click();
    } finally {
      lien.remove();
      setTimeout(() => URL.revokeObjectURL(url), DELAI_REVOCATION_MS);
    }
    return { ok: true, chemin: nomFichier, message: `Fichier « ${nomFichier} » téléchargé.` };
  } catch (e) {
    return { ok: false, message: `Échec du téléchargement : ${texteErreur(e)}` };
  }
}

export async function enregistrerFichier(
  nomFichier: string,
  mimeType: string,
  base64: string,
  ouvrirApres = false,
): Promise<ResultatFichier> {
  const bureau = obtenirPontBureau();
  if (bureau !== null) {
    try {
      const chemin = String(
        (await bureau.invoke('enregistrer_fichier_local', {
          dossierApp: nomDossierApplication(),
          nomFichier,
          contenuBase64: base64,
          ouvrirApres,
        })) ?? '',
      );
      return { ok: true, chemin, message: `Fichier enregistré dans : ${chemin}` };
    } catch (e) {
      return { ok: false, message: `Échec d'enregistrement Windows : ${texteErreur(e)}` };
    }
  }
  const mobile = obtenirPontMobile();
  if (mobile !== null) {
    try {
      const reponse = await appelerMobile(mobile, 'saveFile', {
        filename: nomFichier,
        mimeType,
        base64,
        folder: nomDossierApplication(),
        openAfter: ouvrirApres,
      });
      const chemin = champTexte(reponse, 'path') ?? nomFichier;
      return { ok: true, chemin, message: `Fichier enregistré dans : ${chemin}` };
    } catch (e) {
      return { ok: false, message: `Échec d'enregistrement Android : ${texteErreur(e)}` };
    }
  }
  return telechargerDansNavigateur(nomFichier, mimeType, base64);
}

export async function partagerFichier(
  nomFichier: string,
  mimeType: string,
  base64: string,
  titre = '',
): Promise<ResultatPartage> {
  const mobile = obtenirPontMobile();
  if (mobile !== null && methodeMobile(mobile, 'shareFile') !== null) {
    try {
      await appelerMobile(mobile, 'shareFile', {
        filename: nomFichier,
        mimeType,
        base64,
        title: titre !== '' ? titre : nomFichier,
        folder: nomDossierApplication(),
      });
      return { ok: true, message: 'Fenêtre de partage Android ouverte.' };
    } catch (e) {
      return { ok: false, message: `Partage Android impossible : ${texteErreur(e)}` };
    }
  }
  const enregistre = await enregistrerFichier(nomFichier, mimeType, base64, false);
  if (!enregistre.ok) return { ok: false, message: enregistre.message };
  return { ok: true, message: `Fichier prêt à partager : ${enregistre.chemin || nomFichier}` };
}

export function rendrePdfNatifDisponible(): boolean {
  const mobile = obtenirPontMobile();
  return mobile !== null && methodeMobile(mobile, 'renderPdfPages') !== null;
}

/** Keeps the reply's well-formed pages: an image data URL and a size. */
function pagesLues(reponse: unknown): PagePdf[] {
  const pages = typeof reponse === 'object' && reponse !== null ? (reponse as { pages?: unknown }).pages : undefined;
  if (!Array.isArray(pages)) return [];
  return pages.flatMap((page: unknown): PagePdf[] => {
    const dataUrl = champTexte(page, 'dataUrl');
    if (dataUrl === undefined || !dataUrl.startsWith('data:image/')) return [];
    const { widthPx, heightPx } = page as Record<string, unknown>;
    return [{ dataUrl, widthPx: Number(widthPx) || 0, heightPx: Number(heightPx) || 0 }];
  });
}

export async function rendrePagesPdf(base64: string, maxWidth = 1200): Promise<ResultatRenduPdf> {
  const mobile = obtenirPontMobile();
  if (mobile === null || methodeMobile(mobile, 'renderPdfPages') === null) {
    return { ok: false, pages: [], message: MESSAGE_RENDU_INDISPONIBLE };
  }
  try {
    const pages = pagesLues(await appelerMobile(mobile, 'renderPdfPages', { base64, maxWidth }));
    const nombre = pages.length;
    return { ok: nombre > 0, pages, message: nombre > 0 ? `${nombre} page(s) rendue(s).` : 'Aucune page rendue.' };
  } catch (e) {
    return { ok: false, pages: [], message: `Échec rendu PDF natif : ${texteErreur(e)}` };
  }
}

/** Hands a link to the outside world: the desktop command, the phone's opener, then a new tab. */
async function ouvrirAuDehors(url: string): Promise<void> {
  const bureau = obtenirPontBureau();
  if (bureau !== null) {
    try {
      await bureau.invoke('ouvrir_url_externe', { url });
      return;
    } catch {
      // Refused or failed: the next way is tried, as a user would.
    }
  }
  const mobile = obtenirPontMobile();
  if (mobile !== null) {
    try {
      await appelerMobile(mobile, 'openWhatsApp', { url });
      return;
    } catch {
      // Same as above.
    }
  }
  try {
    window.open(url, '_blank', 'noopener,noreferrer');
  } catch {
    // A blocked pop-up is the last way; there is nothing further to try.
  }
}

export async function ouvrirWhatsApp(
  texte: string,
  numero?: string,
  options: OptionsWhatsApp = {},
): Promise<ResultatWhatsApp> {
  const url = lienWhatsApp(texte, numero, options);
  await ouvrirAuDehors(url);
  return { ok: true, url, message: MESSAGE_WHATSAPP_OUVERT };
}

export function partagerWhatsApp(texte: string, numero?: string, options: OptionsWhatsApp = {}): void {
  void ouvrirWhatsApp(texte, numero, options);
}

export async function ouvrirLienHttps(url: string): Promise<boolean> {
  if (typeof url !== 'string' || !/^https:\/\//i.test(url)) return false;
  await ouvrirAuDehors(url);
  return true;
}
