import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Content, TDocumentDefinitions } from 'pdfmake/interfaces';
import { nomsPontBureau } from '../identite';
import {
  corpsTitreFormation,
  definitionTitreFormation,
  enregistrerTitreFormation,
  imprimerTitreFormation,
  nomFichierTitreFormation,
  pageTitreFormationHtml,
  texteNote,
  type TitreFormation,
} from './titres';

const fabriquerPdf = vi.hoisted(() => vi.fn(async () => 'JVBERi0xLjM='));
vi.mock('./chargeurPdf', async (original) => ({ ...(await original<object>()), definitionEnPdfBase64: fabriquerPdf }));

const g = globalThis as unknown as Record<string, unknown>;

const certificat = (s: Partial<TitreFormation> = {}): TitreFormation => ({
  typeTitre: 'certificat',
  apprenant: 'Adèle Nkounkou',
  moduleNom: 'Membres',
  note: 16,
  reference: 'CERT-VLN-0007',
  dateReussite: '14/03/2026',
  dateDelivrance: '15/03/2026',
  ...s,
});
const diplome = (s: Partial<TitreFormation> = {}) => certificat({ typeTitre: 'diplome', reference: 'DIPL-VLN-1234', ...s });

/** All texts of a definition, depth first. */
function textes(racine: unknown): string[] {
  const vus: string[] = [];
  const visiter = (v: unknown) => {
    if (Array.isArray(v)) v.forEach(visiter);
    else if (typeof v === 'object' && v !== null) {
      const t = (v as { text?: unknown }).text;
      if (typeof t === 'string') vus.push(t);
      Object.values(v).forEach(visiter);
    }
  };
  visiter(racine);
  return vus;
}

const pied = (d: TDocumentDefinitions, page: number, total: number) =>
  textes((d.footer as (p: number, t: number) => Content)(page, total));

beforeEach(() => fabriquerPdf.mockClear());
afterEach(() => {
  delete g[nomsPontBureau.global];
  delete g.Capacitor;
  document.body.replaceChildren();
  vi.useRealTimers();
});

describe('textes', () => {
  it('certificat : la note et le seuil dans le PDF, la note seule sur la page imprimée', () => {
    expect(corpsTitreFormation(certificat())).toBe(
      'ZORVEL certifie que Adèle Nkounkou a réussi avec succès le module « Membres » de la formation officielle à ' +
        "l'utilisation de ZORVEL Farnolt Pro, avec la note vérifiée de 16/20 (seuil requis : 14/20).",
    );
    expect(corpsTitreFormation(certificat(), true)).toMatch(/avec la note vérifiée de 16\/20\.$/);
  });

  it('diplôme : les 5 modules, le nom et la version de l’application', () => {
    expect(corpsTitreFormation(diplome())).toBe(
      "ZORVEL certifie que Adèle Nkounkou a complété et réussi avec succès l'ensemble des 5 modules de la formation " +
        "officielle à l'utilisation de l'application métier ZORVEL Farnolt Pro (v2.2.0).",
    );
  });

  it.each([
    [16, '16'],
    [15.5, '15,5'],
    ['17', '17'],
    [undefined, '0'],
    ['', '0'],
    ['abc', '0'],
  ])('note %j → %s', (note, attendu) => expect(texteNote(note)).toBe(attendu));

  it('sans module ni note : « » vides et « Note 0/20 »', () => {
    const d = definitionTitreFormation(certificat({ moduleNom: undefined, note: undefined }));
    const t = textes(d.content);
    expect(t.some((x) => x.includes('le module «  » de la formation'))).toBe(true);
    expect(t).toContain(' — Note 0/20');
  });
});

describe('définition PDF', () => {
  it.each([
    ['portrait', [387, 136]],
    ['landscape', [570, 200]],
  ] as const)('%s : page, marges, bandeau sur la largeur utile', (orientation, bandeau) => {
    const d = definitionTitreFormation(certificat({ orientation }));
    expect(d).toMatchObject({ pageSize: 'A4', pageOrientation: orientation, pageMargins: [36, 32, 36, 40] });
    expect(d).toMatchObject({ info: { title: 'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE' }, displayTitle: true });
    expect(d.defaultStyle).toMatchObject({ fontSize: 10, color: '#111318' });
    // The first page's stack opens with the stripe.
    const rects = (((d.content as unknown[])[0] as { stack: unknown[] }).stack[0] as { canvas: Array<{ w: number; h: number }> }).canvas;
    expect(rects.map((r) => r.w)).toEqual(bandeau);
    expect(rects[0]!.h).toBe(8);
  });

  it('titres, détails et signature du fabricant', () => {
    const t = textes(definitionTitreFormation(diplome()).content);
    expect(t).toEqual(
      expect.arrayContaining([
        'DIPLÔME OFFICIEL ZORVEL DE FIN DE FORMATION',
        'Décerné à',
        'Adèle Nkounkou',
        'Application métier',
        'ZORVEL Farnolt Pro (v2.2.0)',
        'Parcours validé',
        'Intégralité des 5 modules métier',
        'Date de réussite / Date de délivrance',
        '14/03/2026 / 15/03/2026',
        'Fait à Brazzaville, le 15/03/2026',
        'POUR ZORVEL',
        'Réf. : DIPL-VLN-1234',
      ]),
    );
    expect(textes(definitionTitreFormation(certificat()).content)).toEqual(
      expect.arrayContaining(['CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE', 'Module validé', 'Membres — Note 16/20']),
    );
  });

  it('le pied prend le numéro et le compte de pdfmake', () => {
    const d = definitionTitreFormation(certificat());
    expect(pied(d, 1, 1)[1]).toBe('Réf. CERT-VLN-0007 · Page 1 sur 1');
    expect(pied(d, 2, 2)[1]).toBe('Réf. CERT-VLN-0007 · Page 2 sur 2');
    expect(pied(d, 1, 1)[0]).toMatch(/^ZORVEL — .+ · \+242/);
  });
});

describe('page imprimée', () => {
  it('apprenant, module et référence échappés ; images sûres ; ni « Décerné à », ni tableau, ni pied', () => {
    const hostile = '<img src=x onerror=alert(1)>';
    const html = pageTitreFormationHtml(certificat({ apprenant: hostile, moduleNom: `"${hostile}`, reference: `R"><script>x</script>` }));
    const page = new DOMParser().parseFromString(html, 'text/html');
    expect(page.querySelector('.apprenant')!.textContent).toBe(hostile);
    expect(page.querySelector('.corps')!.textContent).toContain(`le module « "${hostile} »`);
    expect(page.querySelector('.refs')!.textContent).toContain('R"><script>x</script>');
    expect(page.querySelectorAll('script')).toHaveLength(0);
    expect([...page.querySelectorAll('img')].map((i) => i.alt)).toEqual(['Logo officiel ZORVEL', 'Signature Manager ZORVEL', 'Cachet officiel ZORVEL']);
    expect([...page.querySelectorAll('img')].every((i) => /^data:image\/png;base64,/.test(i.getAttribute('src')!))).toBe(true);
    expect(page.body.textContent).not.toContain('Décerné à');
    expect(page.querySelectorAll('table')).toHaveLength(0);
    expect(page.title).toBe('CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE');
    expect(page.querySelector('style')!.textContent).toContain('@page { size: A4 portrait; margin: 12mm; }');
  });
});

describe('enregistrer et imprimer', () => {
  it.each([
    [diplome(), 'Diplome-ZORVEL-DIPL-VLN-1234.pdf', true],
    [certificat({ ouvrirExterne: false }), 'Certificat-ZORVEL-CERT-VLN-0007.pdf', false],
  ])('enregistré sous %#', async (titre, nom, ouvrir) => {
    expect(nomFichierTitreFormation(titre)).toBe(nom);
    const appels: Array<Record<string, unknown>> = [];
    g[nomsPontBureau.global] = {
      core: {
        invoke: async (_c: string, args: Record<string, unknown>) => {
          appels.push(args);
          return `/d/${String(args.nomFichier)}`;
        },
      },
    };
    const r = await enregistrerTitreFormation(titre);
    expect(r).toMatchObject({ ok: true, chemin: `/d/${nom}` });
    expect(appels[0]).toMatchObject({ nomFichier: nom, contenuBase64: 'JVBERi0xLjM=', ouvrirApres: ouvrir });
    expect(r.definition.pageOrientation).toBe('portrait');
  });

  it('bureau : impression sans PDF ; téléphone : le PDF au service d’impression', async () => {
    vi.useFakeTimers();
    const r = await imprimerTitreFormation(certificat({ orientation: 'landscape' }));
    expect(r.ok).toBe(true);
    expect(fabriquerPdf).not.toHaveBeenCalled();
    expect(document.querySelector('iframe')!.contentDocument!.querySelector('.corps')!.textContent).toMatch(/16\/20\.$/);
    vi.useRealTimers();

    const appels: Array<Record<string, unknown>> = [];
    g.Capacitor = { isNativePlatform: () => true, Plugins: { ZorvelNative: { printPdf: async (a: Record<string, unknown>) => void appels.push(a) } } };
    const mobile = await imprimerTitreFormation(diplome());
    expect(mobile).toMatchObject({ ok: true, message: "Service d'impression Android ouvert (Portrait)." });
    expect(appels[0]).toMatchObject({ base64: 'JVBERi0xLjM=', jobName: 'DIPLÔME OFFICIEL ZORVEL DE FIN DE FORMATION', orientation: 'portrait' });
  });
});
