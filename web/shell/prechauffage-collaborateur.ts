// A collaborator's page is served by the owner's computer, and the code of a screen, a dialog or a
// sync step loads from it the first time that piece is used: once that computer stops answering,
// whatever was never used would be missing. So, once a collaborator's session is open and the host
// answers, every piece a collaborator can reach is loaded in the background: each module then sits
// in the page's module map (no later import goes to the network), each style sheet in the page and
// a copy of each icon in the page's memory. The PDF library, the heaviest by far, follows once the
// rest is in.
// The owner's window never runs this: its start-up stays lazy.
import { fichierDIcone, nomsIcones, retenirIcone } from '../ui/icones';

/** The mark set once the page can work without the host (the benchmark reads it too). */
export const MARQUE_CODE_PRET = 'zorvel-collaborateur-hors-ligne-pret';
export const MARQUE_PDF_PRET = 'zorvel-collaborateur-pdf-pret';

/**
 * Every piece of code a collaborator's screens and cycle may load on first use, named as the code
 * that uses it imports it, so that each brings the same files (its style sheets included).
 */
export const CODE_COLLABORATEUR: readonly (() => Promise<unknown>)[] = [
  () => import('./CadreRacine'),
  () => import('./VisualiseurShell'),
  () => import('../lan/ModaleConflitsSync'),
  () => import('../lan/EcranRejoindreEquipe'),
  () => import('../lan/pilote-collaborateur'),
  () => import('../lan/envoi-mutation'),
  () => import('../lan/connexion-collaborateur'),
  () => import('../lan/file-session'),
  () => import('../lan/rejoindre-regles'),
  () => import('../lan/conflits-regles'),
  () => import('../store'),
  () => import('../store/empreinte-synchrone'),
  () => import('../store/pbkdf2-wasm'),
  () => import('@noble/hashes/sha2'),
  () => import('@noble/hashes/pbkdf2'),
  () => import('../records/EcranModule'),
  () => import('../documents/VisualiseurA4'),
  () => import('../documents/chargeurPdf'),
  () => import('./formation/EcranFormation'),
  () => import('./aide/EcranAide'),
  () => import('./aide/EcranAPropos'),
];

/**
 * Code that only the owner's device loads (first run, lock screen, owner's cycle, owner-only
 * screens, backups, updates): a collaborator's page never needs it.
 */
export const CODE_PROPRIETAIRE_SEUL = [
  './CycleProprietaireRacine',
  '../team/AssistantPremierDemarrage',
  '../team/EcranVerrouillage',
  '../team/proprietaire',
  '../team/equipe',
  '../team/EcranEquipe',
  './parametres/EcranParametres',
  './journal/EcranJournal',
  '../updates/EcranMisesAJour',
  'tweetnacl',
  '../store/sauvegarde',
  './sauvegarde-fichier',
  '../store/journal',
  '../lan/commandes',
  '../records/brouillons',
] as const;

/** What the PDF library's loader (`chargerPdfmake`) brings, in the second step. */
export const CODE_PDF = ['pdfmake/build/pdfmake', 'pdfmake/build/vfs_fonts'] as const;

/**
 * A copy of the icon held by the page, which the icons then show: the browser keeps no icon file of
 * its own (the host says "no-store"), and its memory cache is no promise across a reload.
 */
const iconesGardees = new Set<string>();

async function garderIcone(nom: string): Promise<void> {
  if (iconesGardees.has(nom)) return;
  const reponse = await fetch(fichierDIcone(nom));
  if (!reponse.ok) throw new Error(`Icône ${nom} : HTTP ${reponse.status}`);
  retenirIcone(nom, URL.createObjectURL(await reponse.blob()));
  iconesGardees.add(nom);
}

async function tout(taches: readonly Promise<unknown>[]): Promise<void> {
  const resultats = await Promise.allSettled(taches);
  const echec = resultats.find((r): r is PromiseRejectedResult => r.status === 'rejected');
  if (echec) throw echec.reason;
}

function marquer(nom: string): void {
  try {
    performance.mark(nom);
  } catch {
    // A page without the performance timeline works the same.
  }
}

let encours: Promise<void> | null = null;
let pret = false;

/**
 * Loads it all once per page; a run that meets an unreachable host is run again at the next call
 * (the frame calls again whenever the host answers again). Never rejects.
 */
export function prechaufferCodeCollaborateur(): Promise<void> {
  if (pret) return Promise.resolve();
  encours ??= (async () => {
    try {
      await tout(CODE_COLLABORATEUR.map((charger) => charger()));
      await tout(nomsIcones.map(garderIcone));
      marquer(MARQUE_CODE_PRET);
      const { chargerPdfmake } = await import('../documents/chargeurPdf');
      await chargerPdfmake();
      marquer(MARQUE_PDF_PRET);
      pret = true;
    } catch {
      // The host went away meanwhile: what did load stays loaded, the rest is asked again later.
    } finally {
      encours = null;
    }
  })();
  return encours;
}
