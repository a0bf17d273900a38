import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nomsPontBureau, telephoneSupportChiffres } from '../identite';
import {
  encoderComposantUri,
  enregistrerFichier,
  lienWhatsApp,
  nettoyerNomDossier,
  nomDossierApplication,
  ouvrirLienHttps,
  ouvrirWhatsApp,
  partagerFichier,
  partagerWhatsApp,
  rendrePagesPdf,
  rendrePdfNatifDisponible,
} from './fichiers';
import { attendre } from '../testing/attente';

const g = globalThis as unknown as Record<string, unknown>;

type Appel = [string, Record<string, unknown>];

/** A desktop bridge that records its calls and answers through `repondre`. */
function installerBureau(repondre: (commande: string, args: Record<string, unknown>) => Promise<string | null>) {
  const appels: Appel[] = [];
  g[nomsPontBureau.global] = {
    core: {
      invoke: (commande: string, args: Record<string, unknown> = {}) => {
        appels.push([commande, args]);
        return repondre(commande, args);
      },
    },
  };
  return appels;
}

/** A phone plug-in whose methods check their `this`, as Capacitor's proxies need it. */
function installerMobile(methodes: Record<string, (args: Record<string, unknown>) => unknown>) {
  const appels: Appel[] = [];
  const plugin: Record<string, unknown> = {};
  for (const [nom, corps] of Object.entries(methodes)) {
    plugin[nom] = function (this: unknown, args: Record<string, unknown>) {
      if (this !== plugin) throw new Error('appelée sans son objet');
      appels.push([nom, args]);
      return corps(args);
    };
  }
  g.Capacitor = { isNativePlatform: () => true, Plugins: { ZorvelNative: plugin } };
  return appels;
}

let ouvertures: unknown[][];
beforeEach(() => {
  ouvertures = [];
  vi.spyOn(window, 'open').mockImplementation((...args: unknown[]) => {
    ouvertures.push(args);
    return null;
  });
});
afterEach(() => {
  delete g[nomsPontBureau.global];
  delete g[nomsPontBureau.interne];
  delete g.Capacitor;
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('nom du dossier', () => {
  it.each([
    ['ZORVEL Farnolt Pro', 'ZORVEL Farnolt Pro'],
    ['  Élan & Café — Pro  ', 'Elan  Cafe  Pro'],
    ['Société_2-b', 'Societe_2-b'],
    ['日本', 'ZORVEL'],
    ['', 'ZORVEL'],
  ])('%j → %j', (nom, attendu) => {
    expect(nettoyerNomDossier(nom)).toBe(attendu);
  });

  it("celui de l'application", () => {
    expect(nomDossierApplication()).toBe('ZORVEL Farnolt Pro');
  });
});

describe('lien WhatsApp', () => {
  it.each([
    ['+00 11 22', {}, 'https://wa.me/001122?text=Bonjour%20%26%20merci'],
    ['', {}, `https://wa.me/${telephoneSupportChiffres}?text=Bonjour%20%26%20merci`],
    [' - -', {}, `https://wa.me/${telephoneSupportChiffres}?text=Bonjour%20%26%20merci`],
    [undefined, {}, `https://wa.me/${telephoneSupportChiffres}?text=Bonjour%20%26%20merci`],
    // Members' data: never addressed to the maker by default.
    ['', { confidentiel: true }, 'https://wa.me/?text=Bonjour%20%26%20merci'],
    [undefined, { confidentiel: true }, 'https://wa.me/?text=Bonjour%20%26%20merci'],
    ['+242 06 555', { confidentiel: true }, 'https://wa.me/24206555?text=Bonjour%20%26%20merci'],
    // Only ASCII digits count: Arabic-Indic digits are not a phone number here.
    ['٠١٢', { confidentiel: true }, 'https://wa.me/?text=Bonjour%20%26%20merci'],
  ])('numéro %j %j', (numero, options, attendu) => {
    expect(lienWhatsApp('Bonjour & merci', numero, options)).toBe(attendu);
  });

  it("encode en UTF-8 tout sauf les caractères non réservés, et remplace un demi-caractère isolé", () => {
    expect(encoderComposantUri("é ?#/+ -_.!~*'()")).toBe("%C3%A9%20%3F%23%2F%2B%20-_.!~*'()");
    expect(encoderComposantUri('a\uD83Db')).toBe('a%EF%BF%BDb');
    expect(encoderComposantUri('\uDE00x\uD83D')).toBe('%EF%BF%BDx%EF%BF%BD');
    expect(encoderComposantUri('😀')).toBe('%F0%9F%98%80');
  });
});

describe('enregistrerFichier', () => {
  it('bureau : la commande native avec le dossier de l’application, et son chemin', async () => {
    const appels = installerBureau(async () => '/home/u/Documents/ZORVEL Farnolt Pro/rapport.pdf');
    installerMobile({ saveFile: () => ({ path: 'non' }) });
    expect(await enregistrerFichier('rapport.pdf', 'application/pdf', 'JVBERg==', true)).toEqual({
      ok: true,
      chemin: '/home/u/Documents/ZORVEL Farnolt Pro/rapport.pdf',
      message: 'Fichier enregistré dans : /home/u/Documents/ZORVEL Farnolt Pro/rapport.pdf',
    });
    expect(appels).toEqual([
      [
        'enregistrer_fichier_local',
        { dossierApp: 'ZORVEL Farnolt Pro', nomFichier: 'rapport.pdf', contenuBase64: 'JVBERg==', ouvrirApres: true },
      ],
    ]);
  });

  it('bureau en échec : le texte natif, sans essayer le mobile ni le navigateur', async () => {
    installerBureau(async () => {
      throw 'Écriture fichier impossible : Is a directory (os error 21)';
    });
    const mobile = installerMobile({ saveFile: () => ({ path: 'x' }) });
    const clic = vi.spyOn(HTMLAnchorElement.prototype, 'click');
    expect(await enregistrerFichier('rapport.pdf', 'application/pdf', 'JVBERg==')).toEqual({
      ok: false,
      message: "Échec d'enregistrement Windows : Écriture fichier impossible : Is a directory (os error 21)",
    });
    expect(mobile).toEqual([]);
    expect(clic).not.toHaveBeenCalled();
  });

  it('mobile : saveFile appelé comme méthode, ou son refus', async () => {
    const appels = installerMobile({ saveFile: async () => ({ path: '/storage/Documents/ZORVEL Farnolt Pro/a.csv' }) });
    expect(await enregistrerFichier('a.csv', 'text/csv', 'YQ==')).toEqual({
      ok: true,
      chemin: '/storage/Documents/ZORVEL Farnolt Pro/a.csv',
      message: 'Fichier enregistré dans : /storage/Documents/ZORVEL Farnolt Pro/a.csv',
    });
    expect(appels).toEqual([
      ['saveFile', { filename: 'a.csv', mimeType: 'text/csv', base64: 'YQ==', folder: 'ZORVEL Farnolt Pro', openAfter: false }],
    ]);

    installerMobile({
      saveFile: async () => {
        throw new Error('stockage plein');
      },
    });
    expect(await enregistrerFichier('a.csv', 'text/csv', 'YQ==')).toEqual({
      ok: false,
      message: "Échec d'enregistrement Android : stockage plein",
    });
  });

  it('navigateur : un lien de téléchargement cliqué puis retiré, URL révoquée 1,5 s après', async () => {
    vi.useFakeTimers();
    const blobs: Blob[] = [];
    const creer = vi.fn((b: Blob) => {
      blobs.push(b);
      return 'blob:essai';
    });
    const revoquer = vi.fn();
    Object.assign(URL, { createObjectURL: creer, revokeObjectURL: revoquer });
    const cliques: Array<{ href: string; download: string; attache: boolean }> = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      cliques.push({ href: this.href, download: this.download, attache: this.isConnected });
    });

    expect(await enregistrerFichier('rapport.pdf', 'application/pdf', 'JVBERi0=', true)).toEqual({
      ok: true,
      chemin: 'rapport.pdf',
      message: 'Fichier « rapport.pdf » téléchargé.',
    });
    expect(cliques).toEqual([{ href: 'blob:essai', download: 'rapport.pdf', attache: true }]);
    expect(document.querySelectorAll('a').length).toBe(0);
    expect(blobs[0]!.type).toBe('application/pdf');
    // jsdom's Blob cannot be read back; the browser test compares the downloaded bytes.
    expect(blobs[0]!.size).toBe(5);
    vi.advanceTimersByTime(1_499);
    expect(revoquer).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(revoquer).toHaveBeenCalledWith('blob:essai');
  });

  it('navigateur : du Base64 invalide donne un échec nommé', async () => {
    const r = await enregistrerFichier('rapport.pdf', 'application/pdf', '%%%');
    expect(r.ok).toBe(false);
    expect(r.message).toMatch(/^Échec du téléchargement : \S/);
  });
});

describe('partagerFichier', () => {
  it('mobile avec shareFile : la feuille de partage, titre par défaut le nom du fichier', async () => {
    const appels = installerMobile({ shareFile: async () => undefined, saveFile: async () => ({ path: 'x' }) });
    expect(await partagerFichier('f.pdf', 'application/pdf', 'QQ==')).toEqual({
      ok: true,
      message: 'Fenêtre de partage Android ouverte.',
    });
    expect(appels).toEqual([
      ['shareFile', { filename: 'f.pdf', mimeType: 'application/pdf', base64: 'QQ==', title: 'f.pdf', folder: 'ZORVEL Farnolt Pro' }],
    ]);
    installerMobile({
      shareFile: () => Promise.reject('annulé'),
    });
    expect(await partagerFichier('f.pdf', 'application/pdf', 'QQ==', 'Titre')).toEqual({
      ok: false,
      message: 'Partage Android impossible : annulé',
    });
  });

  it('mobile sans shareFile : le fichier est enregistré, sans ouverture', async () => {
    const appels = installerMobile({ saveFile: async () => ({ path: '/sd/f.pdf' }) });
    expect(await partagerFichier('f.pdf', 'application/pdf', 'QQ==', 'T')).toEqual({
      ok: true,
      message: 'Fichier prêt à partager : /sd/f.pdf',
    });
    expect(appels[0]![1].openAfter).toBe(false);
  });

  it('bureau : enregistré sans être ouvert ; un échec garde le message de l’enregistrement', async () => {
    const appels = installerBureau(async () => '/d/f.pdf');
    expect(await partagerFichier('f.pdf', 'application/pdf', 'QQ==')).toEqual({
      ok: true,
      message: 'Fichier prêt à partager : /d/f.pdf',
    });
    expect(appels[0]![1].ouvrirApres).toBe(false);
    installerBureau(async () => {
      throw 'Caractère base64 invalide';
    });
    expect(await partagerFichier('f.pdf', 'application/pdf', '-')).toEqual({
      ok: false,
      message: "Échec d'enregistrement Windows : Caractère base64 invalide",
    });
  });
});

describe('rendu natif des pages PDF', () => {
  it('indisponible hors du téléphone, ou sans renderPdfPages', async () => {
    installerBureau(async () => null);
    expect(rendrePdfNatifDisponible()).toBe(false);
    expect(await rendrePagesPdf('QQ==')).toEqual({ ok: false, pages: [], message: 'Rendu PDF natif indisponible hors Android.' });
    installerMobile({ saveFile: () => ({}) });
    expect(rendrePdfNatifDisponible()).toBe(false);
  });

  it('garde les pages bien formées ; une réponse sans liste ou un refus donnent ok faux', async () => {
    const page = { dataUrl: 'data:image/png;base64,AAAA', widthPx: 1200, heightPx: 1697 };
    let reponse: unknown = { pages: [page, { dataUrl: 'javascript:alert(1)' }, null, 'x'] };
    const appels = installerMobile({ renderPdfPages: async () => reponse });
    expect(rendrePdfNatifDisponible()).toBe(true);
    const r = await rendrePagesPdf('QQ==', 1400);
    expect(r.ok).toBe(true);
    expect(r.pages).toEqual([page]);
    expect(appels).toEqual([['renderPdfPages', { base64: 'QQ==', maxWidth: 1400 }]]);

    reponse = { pages: 'pas une liste' };
    expect((await rendrePagesPdf('QQ==')).ok).toBe(false);
    reponse = null;
    expect(await rendrePagesPdf('QQ==')).toMatchObject({ ok: false, pages: [] });

    installerMobile({ renderPdfPages: () => Promise.reject(new Error('PDF illisible')) });
    expect(await rendrePagesPdf('QQ==')).toEqual({ ok: false, pages: [], message: 'Échec rendu PDF natif : PDF illisible' });
  });
});

describe('ouverture de WhatsApp et des liens', () => {
  const attendu = (url: string) => ({
    ok: true,
    url,
    message: "WhatsApp s'est ouvert avec votre message : appuyez sur Envoyer dans WhatsApp.",
  });

  it('bureau : la commande native seule quand elle réussit', async () => {
    const appels = installerBureau(async () => null);
    expect(await ouvrirWhatsApp('Bonjour & merci', '+00 11 22')).toEqual(attendu('https://wa.me/001122?text=Bonjour%20%26%20merci'));
    expect(appels).toEqual([['ouvrir_url_externe', { url: 'https://wa.me/001122?text=Bonjour%20%26%20merci' }]]);
    expect(ouvertures).toEqual([]);
  });

  it('refus du bureau puis du mobile : un nouvel onglet sans lien vers la page', async () => {
    installerBureau(async () => {
      throw 'refusé';
    });
    const mobile = installerMobile({ openWhatsApp: () => Promise.reject('pas de WhatsApp') });
    const r = await ouvrirWhatsApp('Code 123456', '', { confidentiel: true });
    expect(r).toEqual(attendu('https://wa.me/?text=Code%20123456'));
    expect(mobile).toEqual([['openWhatsApp', { url: 'https://wa.me/?text=Code%20123456' }]]);
    expect(ouvertures).toEqual([['https://wa.me/?text=Code%20123456', '_blank', 'noopener,noreferrer']]);
  });

  it('ne rejette jamais, même avec un demi-caractère isolé ou une fenêtre bloquée', async () => {
    vi.mocked(window.open).mockImplementation(() => {
      throw new Error('bloquée');
    });
    await expect(ouvrirWhatsApp('\uD83D')).resolves.toEqual(
      attendu(`https://wa.me/${telephoneSupportChiffres}?text=%EF%BF%BD`),
    );
  });

  it('partagerWhatsApp lance l’ouverture sans attendre', async () => {
    const appels = installerBureau(async () => null);
    partagerWhatsApp('x', '1', { confidentiel: true });
    await attendre(() => expect(appels).toEqual([['ouvrir_url_externe', { url: 'https://wa.me/1?text=x' }]]));
  });

  it.each([
    ['http://exemple.org/', false],
    ['javascript:alert(1)', false],
    [' https://x.org/', false],
    ['HTTPS://www.zorvel-farnolt.example/aide', true],
    ['https://www.zorvel-farnolt.example/', true],
  ])('ouvrirLienHttps(%j) → %s', async (url, accepte) => {
    const appels = installerBureau(async () => null);
    expect(await ouvrirLienHttps(url)).toBe(accepte);
    expect(appels).toEqual(accepte ? [['ouvrir_url_externe', { url }]] : []);
    expect(ouvertures).toEqual([]);
  });

  it('un lien refusé par le bureau passe au navigateur, inchangé', async () => {
    installerBureau(async () => {
      throw 'Seule l’ouverture…';
    });
    expect(await ouvrirLienHttps('HTTPS://autre.example/')).toBe(true);
    expect(ouvertures).toEqual([['HTTPS://autre.example/', '_blank', 'noopener,noreferrer']]);
  });
});
