// Form-line packing: each field gets a width profile, fields are packed into lines of at most four,
// and each field gets an integer share of its line; on phones, neighbouring narrow fields share a row.
import { optimiserLibellesChamps, type ChampLibelle } from './etiquettes';
import { DEVISE_PAR_DEFAUT } from './monnaie';

export type ProfilLargeur = 'pleine_largeur' | 'etendu' | 'genereux' | 'modere' | 'compact';

export interface LigneAgencement {
  cle: string;
  profil: ProfilLargeur;
  poidsBase: number;
  pourcentage: number;
  ligneIndex: number;
}

export type ColonneMobile = 'full' | 'half' | 'third';

const maxChampsParLigne = 4;
/** Weight limit of a line while packing, and after a lone field has been pulled up. */
const POIDS_MAX_LIGNE = 100;
const POIDS_MAX_APRES_REMONTEE = 115;
const PART_MIN = 10;

const POIDS: Readonly<Record<ProfilLargeur, number>> = {
  pleine_largeur: 100,
  etendu: 40,
  genereux: 30,
  modere: 20,
  compact: 10,
};

/** Whether `mot` occurs in `texte` as a whole word (accented letters count as letters). */
function contientMot(texte: string, mot: string): boolean {
  return new RegExp(`(?<![\\p{L}\\p{N}_])${mot}(?![\\p{L}\\p{N}_])`, 'iu').test(texte);
}

const contientUn = (texte: string, mots: readonly string[]) => mots.some((m) => texte.includes(m));

const MOTS_PLEINE_LARGEUR = ['observation', 'commentaire', 'remarque', 'protocole', 'consignes', 'bibliographie'];
const CLES_COMPACTES = [
  'age',
  'quantite',
  'qte',
  'effectif',
  'duree',
  'heures',
  'note',
  'taux',
  'pourcent',
  'pourcentage',
  'rang',
  'places',
  'score',
  'code_postal',
];
const MOTS_NOMBRE_NON_COMPACT = [
  'kilometr',
  'compteur',
  'annee',
  'surface',
  'superficie',
  'montant',
  'prix',
  'cout',
  'valeur',
  'budget',
  'solde',
  'reste',
  'verse',
  'attendu',
  'salaire',
  'loyer',
  'taxe',
];
const MOTS_ETENDUS = [
  'nom_complet',
  'nom_prenom',
  'nom_organisme',
  'nom_structure',
  'signataire_nom',
  'beneficiaire',
  'employe',
  'salarie',
  'responsable',
  'designation',
  'intitule',
  'libelle',
  'motif',
  'sujet',
  'theme',
  'objet',
  'formation',
  'article',
  'prestation',
  'evenement',
  'email',
  'courriel',
];
const MOTS_LIEU_ORGANISATION = [
  'adresse',
  'rue',
  'avenue',
  'boulevard',
  'voie',
  'lieu',
  'emplacement',
  'etablissement',
  'centre',
  'organisme',
  'prestataire',
  'fournisseur',
  'compagnie',
  'destination',
  'departement',
  'categorie',
  'rubrique',
  'poste',
  'service',
  'guichet',
  'chapitre',
  'procedure',
  'itineraire',
  'trajet',
  'fonction',
  'entite',
];
const MOTS_MODERES = [
  'ville',
  'commune',
  'localite',
  'quartier',
  'pays',
  'zone',
  'telephone',
  'tel',
  'whatsapp',
  'date',
  'statut',
  'etat',
  'mode_',
  'type_',
  'session',
  'serie',
  'niveau',
  'salle',
  'creneau',
  'code',
  'ref',
  'reference',
  'numero',
  'num',
  'matricule',
  'civilite',
  'sexe',
  'genre',
  'pin',
  'identifiant',
];

function lieuOuOrganisation(cle: string, libelle: string): boolean {
  return contientUn(cle, MOTS_LIEU_ORGANISATION) || contientMot(libelle, 'adresse');
}

function profil(p: ProfilLargeur): { profil: ProfilLargeur; poidsBase: number } {
  return { profil: p, poidsBase: POIDS[p] };
}

export function profilLargeurChamp(champ: ChampLibelle): { profil: ProfilLargeur; poidsBase: number } {
  const type = champ.type || 'texte';
  const cle = (champ.cle ?? '').trim().toLowerCase();
  const libelle = (champ.libelle ?? '').toLowerCase();

  if (
    type === 'textarea' ||
    contientUn(cle, MOTS_PLEINE_LARGEUR) ||
    /(?:note|description)_?long/.test(cle) ||
    /programme_?detail/.test(cle)
  ) {
    return profil('pleine_largeur');
  }
  if (/^(?:nb_|nombre_)[\p{L}\p{N}_]+$/u.test(cle) || CLES_COMPACTES.includes(cle)) return profil('compact');
  if ((type === 'entier' || type === 'decimal') && !contientUn(cle, MOTS_NOMBRE_NON_COMPACT)) return profil('compact');
  if (['date', 'montant', 'calcule', 'statut', 'booleen'].includes(type)) return profil('modere');
  if (/^(?:code|ref|reference|numero|num|matricule)(?:_|$)/.test(cle) || type === 'reference') return profil('modere');
  if (type === 'select') {
    const longue = (champ.options ?? []).some((o) => o.length > 24);
    return profil(longue || lieuOuOrganisation(cle, libelle) ? 'genereux' : 'modere');
  }
  if (contientUn(cle, MOTS_ETENDUS) || /(?<![\p{L}\p{N}_])nom\s+complet(?![\p{L}\p{N}_])/iu.test(libelle)) {
    return profil('etendu');
  }
  if (lieuOuOrganisation(cle, libelle)) return profil('genereux');
  if (
    contientUn(cle, MOTS_MODERES) ||
    ['ville', 'commune', 't[eé]l[eé]phone', 'localit[eé]'].some((m) => contientMot(libelle, m))
  ) {
    return profil('modere');
  }
  if (champ.court) return profil('modere');
  return profil('genereux');
}

/** Integer shares of one line, adding up to 100, each at least 10 and following the weights. */
export function repartirPourcentages(poids: readonly number[]): number[] {
  const n = poids.length;
  if (n === 0) return [];
  if (n === 1) return [100];
  const somme = poids.reduce((a, b) => a + b, 0);
  if (somme <= 0) {
    const part = Math.floor(100 / n);
    const parts = new Array<number>(n).fill(part);
    parts[0] += 100 - part * n;
    return parts;
  }
  if (somme === 100) return [...poids];

  // Multiplying before dividing keeps whole results whole (20 × 100 / 80 is exactly 25).
  const exactes = poids.map((p) => (p * 100) / somme);
  const parts = exactes.map((e) => Math.max(PART_MIN, Math.floor(e)));
  let d = 100 - parts.reduce((a, b) => a + b, 0);
  const indices = poids.map((_, i) => i);
  if (d > 0) {
    const fraction = (i: number) => exactes[i] - Math.floor(exactes[i]);
    const ordre = indices.sort((a, b) => fraction(b) - fraction(a) || poids[b] - poids[a] || a - b);
    for (let k = 0; k < d; k++) parts[ordre[k % n]] += 1;
  } else if (d < 0) {
    // Keeps walking until the line adds up to 100 again, however many rounds that takes; it stops
    // only when every share is down to the minimum (more than ten fields), where 100 cannot be met.
    const ordre = indices.sort((a, b) => parts[b] - parts[a] || a - b);
    let retraitsDuTour = 0;
    for (let visites = 0; d < 0; visites++) {
      if (visites > 0 && visites % n === 0) {
        if (retraitsDuTour === 0) break;
        retraitsDuTour = 0;
      }
      const i = ordre[visites % n];
      if (parts[i] > PART_MIN) {
        parts[i] -= 1;
        d += 1;
        retraitsDuTour++;
      }
    }
  }
  return parts;
}

/** Packs the fields into lines, in form order; the map is keyed by field key. */
export function agencerChamps(champs: readonly ChampLibelle[]): Record<string, LigneAgencement> {
  type Element = { cle: string; profil: ProfilLargeur; poidsBase: number };
  const elements: Element[] = champs.map((c) => ({ cle: c.cle, ...profilLargeurChamp(c) }));
  const poidsDe = (ligne: Element[]) => ligne.reduce((s, e) => s + e.poidsBase, 0);

  const lignes: Element[][] = [];
  let courante: Element[] = [];
  for (const e of elements) {
    if (e.poidsBase >= POIDS_MAX_LIGNE) {
      if (courante.length) lignes.push(courante);
      lignes.push([e]);
      courante = [];
      continue;
    }
    if (
      courante.length &&
      (poidsDe(courante) + e.poidsBase > POIDS_MAX_LIGNE || courante.length >= maxChampsParLigne)
    ) {
      lignes.push(courante);
      courante = [];
    }
    courante.push(e);
  }
  if (courante.length) lignes.push(courante);

  // A narrow field left alone on its line either rises to the previous line, when that line has room,
  // or takes the previous line's last field as a partner.
  for (let i = 1; i < lignes.length; ) {
    const ligne = lignes[i];
    const precedente = lignes[i - 1];
    if (ligne.length === 1 && ligne[0].poidsBase <= 30 && precedente[0].poidsBase < POIDS_MAX_LIGNE) {
      if (
        precedente.length < maxChampsParLigne &&
        poidsDe(precedente) + ligne[0].poidsBase <= POIDS_MAX_APRES_REMONTEE
      ) {
        precedente.push(ligne[0]);
        lignes.splice(i, 1);
        continue;
      }
      if (precedente.length >= 2) ligne.unshift(precedente.pop()!);
    }
    i++;
  }

  const resultat: Record<string, LigneAgencement> = {};
  lignes.forEach((ligne, ligneIndex) => {
    const parts = repartirPourcentages(ligne.map((e) => e.poidsBase));
    ligne.forEach((e, k) => {
      resultat[e.cle] = { ...e, pourcentage: parts[k], ligneIndex };
    });
  });
  return resultat;
}

/** Phone column of each field: neighbours that fit share a row by halves, or by thirds when alike. */
export function repartirColonnesMobile(
  champs: readonly ChampLibelle[],
  devise: string = DEVISE_PAR_DEFAUT,
): Record<string, ColonneMobile> {
  const etiquettes = optimiserLibellesChamps(champs, devise);
  const demi = (c: ChampLibelle) => etiquettes[c.cle]?.compatibleDemiColonne ?? false;
  const tiers = (c: ChampLibelle) => etiquettes[c.cle]?.compatibleTiersColonne ?? false;
  const typeDe = (c: ChampLibelle) => c.type || 'texte';

  const resultat: Record<string, ColonneMobile> = {};
  let enAttente: ChampLibelle | null = null;
  for (let i = 0; i < champs.length; i++) {
    const c = champs[i];
    const trio = champs.slice(i, i + 3);
    if (!enAttente && trio.length === 3 && trio.every(tiers) && trio.every((t) => typeDe(t) === typeDe(c))) {
      for (const t of trio) resultat[t.cle] = 'third';
      i += 2;
      continue;
    }
    if (demi(c)) {
      if (!enAttente) {
        enAttente = c;
      } else {
        resultat[enAttente.cle] = 'half';
        resultat[c.cle] = 'half';
        enAttente = null;
      }
      continue;
    }
    if (enAttente) {
      resultat[enAttente.cle] = 'full';
      enAttente = null;
    }
    resultat[c.cle] = 'full';
  }
  if (enAttente) resultat[enAttente.cle] = 'full';
  return resultat;
}
