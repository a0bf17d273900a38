// The document services and builders in Chromium: saving through the real save command (the
// native harness, HOME in a temporary folder, a recording xdg-open first on PATH), the browser
// download, a fake phone plug-in, real PDFs read back with poppler, and printing from a hidden frame.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';
import { demarrerViteDev, type ServeurDev } from './outils/vite-dev';
import editeur from '../config/editeur.json';

let serveur: ServeurDev;
let harnais: Harnais;
let nav: Navigateur;
let bureau: Page;
let maison: string;
const DOSSIER_CAPTURES = 'e2e/captures';

const dossierDocuments = () => join(maison, 'Documents', 'ZORVEL Farnolt Pro');
const journalOuvertures = () => join(maison, 'ouvertures.log');
const ouvertures = () => (existsSync(journalOuvertures()) ? readFileSync(journalOuvertures(), 'utf8').split('\n').filter(Boolean) : []);

async function chargerPage(page: Page) {
  await page.goto(`${serveur.url}/e2e/pages/documents.html`);
  await page.waitForSelector('body[data-pret="1"]', { state: 'attached', timeout: 30_000 });
}

beforeAll(async () => {
  maison = mkdtempSync(join(tmpdir(), 'zorvel-documents-'));
  mkdirSync(join(maison, 'bin'));
  // The system's opener, recorded: one line per call with its arguments.
  writeFileSync(join(maison, 'bin', 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${journalOuvertures()}'\n`);
  chmodSync(join(maison, 'bin', 'xdg-open'), 0o755);
  [serveur, harnais, nav] = await Promise.all([
    demarrerViteDev(),
    demarrerHarnais({ env: { HOME: maison, PATH: `${join(maison, 'bin')}:${process.env.PATH ?? '/usr/bin:/bin'}` } }),
    ouvrirChromium(),
  ]);
  bureau = nav.page;
  await installerPontBureau(bureau, harnais.url);
  await chargerPage(bureau);
  mkdirSync(DOSSIER_CAPTURES, { recursive: true });
}, 60_000);
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  await serveur?.fermer();
  if (maison) rmSync(maison, { recursive: true, force: true });
});

/** Waits until the opener has recorded `n` calls (it runs detached from the command), 30 s at most. */
async function attendreOuvertures(n: number): Promise<string[]> {
  const limite = Date.now() + 30_000;
  while (ouvertures().length < n && Date.now() < limite) await new Promise((r) => setTimeout(r, 50));
  return ouvertures();
}

function outil(programme: string, args: string[]): string {
  const r = spawnSync(programme, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${programme} ${args.join(' ')} : ${r.stderr}`);
  return r.stdout;
}

describe('bureau : enregistrement par la commande native', () => {
  it('rapport.pdf arrive dans Documents/ZORVEL Farnolt Pro, octet pour octet, puis est ouvert', async () => {
    const octets = Buffer.from('%PDF-1.4\n\u00e9\u0000\u00ff fin', 'latin1');
    const r = await bureau.evaluate(
      (b64) => window.documents.fichiers.enregistrerFichier('rapport.pdf', 'application/pdf', b64, true),
      octets.toString('base64'),
    );
    const chemin = join(dossierDocuments(), 'rapport.pdf');
    expect(r).toEqual({ ok: true, chemin, message: `Fichier enregistré dans : ${chemin}` });
    expect(readFileSync(chemin)).toEqual(octets);
    expect(await attendreOuvertures(1)).toContain(chemin);
  });

  it('un dossier à la place du fichier : l’échec Windows, rien d’autre essayé', async () => {
    mkdirSync(join(dossierDocuments(), 'bloque.pdf'), { recursive: true });
    let telechargements = 0;
    bureau.on('download', () => (telechargements += 1));
    const avant = ouvertures().length;
    const r = await bureau.evaluate(() => window.documents.fichiers.enregistrerFichier('bloque.pdf', 'application/pdf', 'QQ==', true));
    expect(r.ok).toBe(false);
    expect(r.message).toMatch(/^Échec d'enregistrement Windows : Écriture fichier impossible : \S/);
    await new Promise((f) => setTimeout(f, 300));
    expect(telechargements).toBe(0);
    expect(ouvertures().length).toBe(avant);
  });

  it('partagerFichier enregistre sans ouvrir ; rendrePagesPdf est indisponible', async () => {
    const avant = ouvertures().length;
    const r = await bureau.evaluate(() => window.documents.fichiers.partagerFichier('partage.csv', 'text/csv', 'YSwxCg==', 'Liste'));
    expect(r).toEqual({ ok: true, message: `Fichier prêt à partager : ${join(dossierDocuments(), 'partage.csv')}` });
    expect(readFileSync(join(dossierDocuments(), 'partage.csv'), 'utf8')).toBe('a,1\n');
    expect(await bureau.evaluate(() => window.documents.fichiers.rendrePagesPdf('QQ=='))).toEqual({
      ok: false,
      pages: [],
      message: 'Rendu PDF natif indisponible hors Android.',
    });
    await new Promise((f) => setTimeout(f, 300));
    expect(ouvertures().length).toBe(avant);
  });

  it('WhatsApp et liens : l’ouvreur du système reçoit le lien construit', async () => {
    const avant = ouvertures().length;
    const urls = await bureau.evaluate(async () => {
      const f = window.documents.fichiers;
      return [
        (await f.ouvrirWhatsApp('Bonjour & merci', '+00 11 22')).url,
        (await f.ouvrirWhatsApp('Bonjour & merci', '')).url,
        (await f.ouvrirWhatsApp('Code 482913', '', { confidentiel: true })).url,
      ];
    });
    expect(urls).toEqual([
      'https://wa.me/001122?text=Bonjour%20%26%20merci',
      `https://wa.me/${editeur.telephoneSupportChiffres}?text=Bonjour%20%26%20merci`,
      'https://wa.me/?text=Code%20482913',
    ]);
    expect((await attendreOuvertures(avant + 3)).slice(avant).sort()).toEqual([...urls].sort());

    const popups: string[] = [];
    nav.contexte.on('page', (p) => popups.push(p.url()));
    expect(await bureau.evaluate(() => window.documents.fichiers.ouvrirLienHttps('http://www.zorvel-farnolt.example/'))).toBe(false);
    await new Promise((f) => setTimeout(f, 300));
    expect(ouvertures().length).toBe(avant + 3);
    expect(popups).toEqual([]);
  });
});

describe('navigateur sans pont', () => {
  it('un téléchargement identique octet pour octet ; du Base64 invalide échoue', async () => {
    const page = await nav.contexte.newPage();
    try {
      await chargerPage(page);
      const octets = Buffer.from(Array.from({ length: 300 }, (_, i) => i % 256));
      const [telechargement, r] = await Promise.all([
        page.waitForEvent('download'),
        page.evaluate((b64) => window.documents.fichiers.enregistrerFichier('rapport.pdf', 'application/pdf', b64), octets.toString('base64')),
      ]);
      expect(r).toEqual({ ok: true, chemin: 'rapport.pdf', message: 'Fichier « rapport.pdf » téléchargé.' });
      expect(telechargement.suggestedFilename()).toBe('rapport.pdf');
      expect(readFileSync((await telechargement.path())!)).toEqual(octets);

      const mauvais = await page.evaluate(() => window.documents.fichiers.enregistrerFichier('x.pdf', 'application/pdf', '%%%'));
      expect(mauvais.ok).toBe(false);
      expect(mauvais.message).toMatch(/^Échec du téléchargement : \S/);
    } finally {
      await page.close();
    }
  });
});

describe('téléphone (greffon simulé)', () => {
  it('saveFile, shareFile absent, renderPdfPages sans liste, printPdf sans cadre', async () => {
    const page = await nav.contexte.newPage();
    try {
      await page.addInitScript(() => {
        const w = window as unknown as Record<string, unknown>;
        const appels: Array<[string, Record<string, unknown>]> = [];
        w.__appels = appels;
        w.__refuser = false;
        const greffon = {
          saveFile(args: Record<string, unknown>) {
            appels.push(['saveFile', args]);
            return w.__refuser ? Promise.reject('stockage plein') : Promise.resolve({ path: `/storage/${String(args.filename)}` });
          },
          renderPdfPages(args: Record<string, unknown>) {
            appels.push(['renderPdfPages', args]);
            return Promise.resolve({ pages: 'aucune' });
          },
          printPdf(args: Record<string, unknown>) {
            appels.push(['printPdf', { ...args, base64: String(args.base64).slice(0, 5) }]);
            return Promise.resolve();
          },
        };
        w.Capacitor = { isNativePlatform: () => true, Plugins: { ZorvelNative: greffon } };
      });
      await chargerPage(page);
      const r = await page.evaluate(async () => {
        const { fichiers, impression, essais } = window.documents;
        const w = window as unknown as Record<string, unknown>;
        const sauve = await fichiers.enregistrerFichier('a.pdf', 'application/pdf', 'QQ==');
        const partage = await fichiers.partagerFichier('b.pdf', 'application/pdf', 'QQ==');
        w.__refuser = true;
        const refuse = await fichiers.enregistrerFichier('c.pdf', 'application/pdf', 'QQ==');
        const rendu = await fichiers.rendrePagesPdf('QQ==', 1400);
        const avant = Date.now();
        const imprime = await impression.imprimerDocumentA4(essais.documentListe(5, 'landscape', 4));
        return { sauve, partage, refuse, rendu, imprime: { ok: imprime.ok, message: imprime.message }, avant, apres: Date.now(),
                 cadres: document.querySelectorAll('iframe').length, appels: w.__appels as Array<[string, Record<string, unknown>]> };
      });
      expect(r.sauve).toEqual({ ok: true, chemin: '/storage/a.pdf', message: 'Fichier enregistré dans : /storage/a.pdf' });
      expect(r.partage).toEqual({ ok: true, message: 'Fichier prêt à partager : /storage/b.pdf' });
      expect(r.refuse).toEqual({ ok: false, message: "Échec d'enregistrement Android : stockage plein" });
      expect(r.rendu.ok).toBe(false);
      expect(r.imprime).toEqual({ ok: true, message: "Service d'impression Android ouvert (Paysage)." });
      expect(r.cadres).toBe(0);
      const impressionAppel = r.appels.find(([nom]) => nom === 'printPdf')![1];
      expect(impressionAppel).toMatchObject({ base64: 'JVBER', jobName: 'Liste des membres du club', orientation: 'landscape' });
      const ms = Number(/^print-(\d+)\.pdf$/.exec(String(impressionAppel.filename))![1]);
      expect(ms).toBeGreaterThanOrEqual(r.avant);
      expect(ms).toBeLessThanOrEqual(r.apres);
      expect(r.appels.find(([nom]) => nom === 'renderPdfPages')![1]).toEqual({ base64: 'QQ==', maxWidth: 1400 });
      expect(r.appels.filter(([nom]) => nom === 'saveFile').map(([, a]) => a.openAfter)).toEqual([false, false, false]);
    } finally {
      await page.close();
    }
  });
});

describe('PDF réels, relus par poppler', () => {
  it('liste de 60 lignes en paysage : A4 horizontal, en-tête du tableau sur chaque page de lignes, pied sur chaque page', async () => {
    const r = await bureau.evaluate(async () => {
      const d = window.documents;
      return d.pdf.exporterPdf(d.essais.documentListe(60, 'landscape'), 'liste-60', false);
    });
    expect(r.ok).toBe(true);
    const info = outil('pdfinfo', [r.chemin!]);
    expect(info).toMatch(/Page size:\s+841\.89 x 595\.28 pts \(A4\)/);
    const pages = Number(/Pages:\s+(\d+)/.exec(info)![1]);
    expect(pages).toBeGreaterThan(1);
    for (let p = 1; p <= pages; p++) {
      const texte = outil('pdftotext', ['-f', String(p), '-l', String(p), '-layout', r.chemin!, '-']);
      // Every page that holds rows repeats the header row (the signature may stand alone on the last).
      if (/VLN-\d{4}/.test(texte)) expect(texte, `page ${p}`).toMatch(/N°\s+Membre\s+Entreprise\s+Secteur/);
      expect(texte, `page ${p}`).toContain(`A4 Paysage · Page ${p} sur ${pages}`);
    }
  });

  it('fiche avec boîtes et somme en lettres, regardée en image ; rapport.PDF devient rapport.PDF.pdf', async () => {
    const r = await bureau.evaluate(async () => {
      const d = window.documents;
      const fiche = d.essais.documentFiche('portrait');
      fiche.structure = d.essais.structureEssai({ afficherLogo: true, logoDataUrl: d.essais.PNG_1PX });
      return d.pdf.exporterPdf(fiche, 'rapport.PDF', false);
    });
    expect(r.chemin).toBe(join(dossierDocuments(), 'rapport.PDF.pdf'));
    const texte = outil('pdftotext', ['-layout', r.chemin!, '-']);
    expect(texte).toContain('Arrêté le présent document à la somme de : vingt mille francs CFA.');
    expect(texte).toContain('COTISATION ANNUELLE');
    expect(texte).toContain('A4 Portrait · Page 1 sur 1');
    outil('pdftoppm', ['-r', '70', '-png', '-singlefile', r.chemin!, join(DOSSIER_CAPTURES, 'documents-fiche-pdf')]);
    expect(existsSync(join(DOSSIER_CAPTURES, 'documents-fiche-pdf.png'))).toBe(true);
  });

  // A truncated image must reject, not leave the document pending: the page waits for the outcome
  // up to a ceiling a loaded machine meets, and a hang reads "en suspens".
  it('logo WebP laissé de côté ; PNG tronqué après son en-tête : rejeté, jamais en suspens', async () => {
    const images = (chemin: string) => outil('pdfimages', ['-list', chemin]).trim().split('\n').length - 2;
    const r = await bureau.evaluate(async () => {
      const d = window.documents;
      const avec = (logoDataUrl: string) => ({ ...d.essais.documentFiche(), structure: d.essais.structureEssai({ afficherLogo: true, logoDataUrl }) });
      const webp = await d.pdf.exporterPdf(avec('data:image/webp;base64,UklGRiIAAABXRUJQVlA4IBYAAAAwAQCdASoBAAEADsD+JaQAA3AAAAAA'), 'webp', false);
      const png = await d.pdf.exporterPdf(avec(d.essais.PNG_1PX), 'png', false);
      const tronque = 'data:image/png;base64,' + d.essais.PNG_1PX.split(',')[1]!.slice(0, 44);
      const rejet = await Promise.race([
        d.pdf.produirePdfBase64(avec(tronque)).then(
          () => 'résolu',
          (e: unknown) => (e instanceof Error ? `Error: ${e.message}` : `autre: ${String(e)}`),
        ),
        new Promise<string>((fin) => setTimeout(() => fin('en suspens'), 30_000)),
      ]);
      return { webp: webp.chemin!, png: png.chemin!, rejet };
    });
    expect(images(r.webp)).toBe(0);
    expect(images(r.png)).toBeGreaterThan(0);
    expect(r.rejet).toMatch(/^Error: \S/);
  });
});

describe('impression', () => {
  // The page's clock is held still and moved by hand: the delays read are the code's own, whatever
  // the machine's load (a busy renderer fires a timer late, never early).
  it('cadre caché : son style, l’impression 180 ms après, le retrait 3 s après elle, chaque cadre le sien ; titre et logo hostiles inertes', async () => {
    const page = await nav.contexte.newPage();
    try {
      await installerPontBureau(page, harnais.url);
      await page.clock.install();
      await chargerPage(page);
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 60_000);
      const imprimer = (titre: string) =>
        page.evaluate(async (titre) => {
          const d = window.documents;
          const doc = d.essais.documentFiche();
          doc.titre = titre;
          doc.structure = d.essais.structureEssai({ afficherLogo: true, logoDataUrl: 'data:image/png;base64,AA" onerror="x' });
          const avant = new Set(document.querySelectorAll('iframe'));
          const resultat = await d.impression.imprimerDocumentA4(doc);
          const cadres = [...document.querySelectorAll('iframe')].filter((f) => !avant.has(f));
          for (const f of cadres) {
            f.dataset.impressions = '0';
            f.contentWindow!.print = () => void (f.dataset.impressions = String(Number(f.dataset.impressions) + 1));
          }
          window.print = () => void (document.body.dataset.dialogueFenetre = 'ouvert');
          const page = cadres[0]?.contentDocument;
          return {
            resultat: { ok: resultat.ok, message: resultat.message },
            cadres: cadres.length,
            style: cadres[0]?.getAttribute('style'),
            titre: page?.title,
            h1: page?.querySelector('h1')?.textContent,
            images: page?.querySelectorAll('img').length,
            attributsOn: [...(page?.querySelectorAll('*') ?? [])].flatMap((e) => e.getAttributeNames()).filter((a) => a.startsWith('on')),
          };
        }, titre);
      // Each frame still attached, by its page's title, with the print requests it received.
      const cadres = () =>
        page.evaluate(() => [
          ...[...document.querySelectorAll('iframe')].map((f) => `${f.contentDocument!.title} : ${f.dataset.impressions}`),
          ...(document.body.dataset.dialogueFenetre ? ['dialogue de la fenêtre'] : []),
        ]);

      const hostile = '<img src=x onerror=alert(1)>';
      expect(await imprimer(hostile)).toEqual({
        resultat: { ok: true, message: "Aperçu d'impression A4 envoyé vers l'imprimante." },
        cadres: 1,
        style: 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden',
        titre: hostile,
        h1: hostile,
        images: 0,
        attributsOn: [],
      });
      const etapes: [number, string | null, string[]][] = [
        [179, null, [`${hostile} : 0`]],
        [1, null, [`${hostile} : 1`]],
        [820, 'Second', [`${hostile} : 1`, 'Second : 0']],
        [180, null, [`${hostile} : 1`, 'Second : 1']],
        [1_999, null, [`${hostile} : 1`, 'Second : 1']],
        [1, null, ['Second : 1']],
        [999, null, ['Second : 1']],
        [1, null, []],
      ];
      let instant = 0;
      for (const [duree, titre, attendu] of etapes) {
        await page.clock.runFor(duree);
        instant += duree;
        if (titre !== null) expect((await imprimer(titre)).cadres, `${instant} ms`).toBe(1);
        expect(await cadres(), `${instant} ms`).toEqual(attendu);
      }
    } finally {
      await page.close();
    }
  });

  it('la page imprimable de 40 lignes en paysage, imprimée par Chromium : A4 horizontal, en-tête de tableau sur chaque page', async () => {
    const html = await bureau.evaluate(() => window.documents.impression.documentHtmlA4(window.documents.essais.documentListe(40, 'landscape')));
    const page = await nav.contexte.newPage();
    try {
      await page.setContent(html);
      const chemin = join(maison, 'impression-40.pdf');
      await page.pdf({ path: chemin, preferCSSPageSize: true, printBackground: true });
      const info = outil('pdfinfo', [chemin]);
      const [, l, h] = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info)!;
      expect(Math.round(Number(l))).toBe(842);
      expect(Math.round(Number(h))).toBe(595);
      const pages = Number(/Pages:\s+(\d+)/.exec(info)![1]);
      expect(pages).toBeGreaterThan(1);
      for (let p = 1; p <= pages; p++) {
        expect(outil('pdftotext', ['-f', String(p), '-l', String(p), '-layout', chemin, '-']), `page ${p}`).toMatch(/N°\s+Membre\s+Entreprise/);
      }
      const dernier = outil('pdftotext', ['-f', String(pages), '-l', String(pages), '-layout', chemin, '-']);
      expect(dernier).toContain('A4 Paysage');
      expect(dernier).not.toContain('Page 1 sur 1');
    } finally {
      await page.close();
    }
  });
});

describe('certificats, diplômes et fiches vierges', () => {
  const certificat = { typeTitre: 'certificat', apprenant: 'Adèle Nkounkou', moduleNom: 'Membres', note: 16, reference: 'CERT-VLN-0016', dateReussite: '14/03/2026', dateDelivrance: '15/03/2026' };

  it('note 16 : le seuil dans le PDF, la note seule dans le cadre imprimé', async () => {
    const r = await bureau.evaluate(async (t) => {
      const d = window.documents;
      const enregistre = await d.titres.enregistrerTitreFormation({ ...t, ouvrirExterne: false });
      const imprime = await d.titres.imprimerTitreFormation(t);
      const cadre = [...document.querySelectorAll('iframe')].pop()!;
      return { chemin: enregistre.chemin!, imprime: imprime.message, corps: cadre.contentDocument!.querySelector('.corps')!.textContent };
    }, certificat);
    expect(r.chemin).toBe(join(dossierDocuments(), 'Certificat-ZORVEL-CERT-VLN-0016.pdf'));
    expect(outil('pdftotext', [r.chemin, '-']).replace(/\s+/g, ' ')).toContain('avec la note vérifiée de 16/20 (seuil requis : 14/20).');
    expect(r.imprime).toBe("Aperçu d'impression A4 envoyé vers l'imprimante.");
    expect(r.corps).toMatch(/avec la note vérifiée de 16\/20\.$/);
  });

  it('diplôme paysage DIPL-VLN-1234 : enregistré, ouvert, une page A4 horizontale', async () => {
    const avant = ouvertures().length;
    const r = await bureau.evaluate(async (t) => {
      const d = window.documents;
      return d.titres.enregistrerTitreFormation({ ...t, typeTitre: 'diplome', reference: 'DIPL-VLN-1234', orientation: 'landscape' });
    }, certificat);
    const chemin = join(dossierDocuments(), 'Diplome-ZORVEL-DIPL-VLN-1234.pdf');
    expect(r).toMatchObject({ ok: true, chemin });
    expect((await attendreOuvertures(avant + 1)).slice(avant)).toEqual([chemin]);
    const info = outil('pdfinfo', [chemin]);
    expect(info).toMatch(/Pages:\s+1\n/);
    expect(info).toMatch(/Page size:\s+841\.89 x 595\.28 pts \(A4\)/);
    expect(outil('pdftotext', ['-layout', chemin, '-'])).toContain('Réf. DIPL-VLN-1234 · Page 1 sur 1');
    outil('pdftoppm', ['-r', '70', '-png', '-singlefile', chemin, join(DOSSIER_CAPTURES, 'documents-diplome-paysage')]);
  });

  it('un nom qui pousse le bloc sur deux pages : le pied compte deux pages', async () => {
    const r = await bureau.evaluate(async (t) => {
      const d = window.documents;
      return d.titres.enregistrerTitreFormation({ ...t, apprenant: 'Nom très long '.repeat(160), ouvrirExterne: false });
    }, certificat);
    const pages = Number(/Pages:\s+(\d+)/.exec(outil('pdfinfo', [r.chemin!]))![1]);
    expect(pages).toBeGreaterThan(1);
    expect(outil('pdftotext', ['-f', String(pages), '-l', String(pages), r.chemin!, '-'])).toContain(`Page ${pages} sur ${pages}`);
  });

  it('fiche vierge d’un vrai module en PDF paysage : 10 lignes, cases à cocher', async () => {
    const r = await bureau.evaluate(async () => {
      const d = window.documents;
      const doc = d.ficheVierge.documentFicheVierge(d.modulesMetier[0]!, d.essais.structureEssai(), 'landscape');
      return d.pdf.exporterPdf(doc, 'fiche-vierge', false);
    });
    const texte = outil('pdftotext', ['-layout', r.chemin!, '-']);
    expect(texte).toContain('FICHE DE SAISIE VIERGE');
    expect(texte.match(/\[ ?\]/g)).toHaveLength(10);
    outil('pdftoppm', ['-r', '60', '-png', '-singlefile', r.chemin!, join(DOSSIER_CAPTURES, 'documents-fiche-vierge')]);
  });
});
