import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { modulesMetier } from '../modules/definitions';
import { baseLocale } from '../store/base';
import type { ConflitSync } from '../store/paquet-sync';
import type { TablesTravail } from './copie-travail';
import { ecrireFileHorsLigne, lireFileHorsLigne, type MutationWifi } from './file-hors-ligne';
import { TEXTES_CONFLITS } from './conflits-regles';
import { creerPiloteCollaborateur, TEXTES_COLLABORATEUR, type PiloteCollaborateur, type PortsCollaborateur } from './pilote-collaborateur';
import { lireJetonWifi, memoriserJetonWifi, memoriserReconnexion } from './stockage-collaborateur';
import { attendre } from '../testing/attente';

const T = 'rencontres_club_entrepreneurs';
type Ligne = Record<string, unknown>;

/**
 * The owner's host as the collaborator's page meets it: snapshot, mutate (the host's rules on roles,
 * sequence numbers, identities, deleted records and force, the number rule without `base_op`) and
 * reconnection. `coupe` makes it unreachable; `retenir` holds the next mutate requests until
 * released; `perdreReponses` applies a change and then drops the answer (a tab closed mid-send).
 */
class HoteFactice {
  tables: Record<string, Ligne[]> = {};
  sessions = new Map<string, { identifiant: string; role: string; nom_complet: string }>();
  appliquees: { op_uuid: string; utilisateur: string; id: unknown; force: boolean }[] = [];
  recues: Record<string, unknown>[] = [];
  coupe = false;
  /** Mutate requests fail from this index on (0-based count of mutate requests). */
  coupureAPartirDe = Infinity;
  retenues: (() => void)[] = [];
  retenir = 0;
  perdreReponses = 0;
  tombstones = new Map<string, Ligne>();
  /** Raised by every change applied, and answered with the data it goes with. */
  revision = 1;
  private op_uuids = new Set<string>();
  private seqMax = new Map<string, number>();
  /** Per account: the op_uuid applied under each number. */
  private parNumero = new Map<string, Map<number, string>>();
  private numero = 0;

  constructor() {
    for (const m of modulesMetier) this.tables[m.table] = [];
  }

  ouvrir(jeton: string, identifiant: string, role = 'operateur') {
    this.sessions.set(jeton, { identifiant, role, nom_complet: `Nom ${identifiant}` });
  }

  repondre = async (url: string, init: RequestInit = {}): Promise<Response> => {
    if (this.coupe) throw new TypeError('Failed to fetch');
    const jeton = String((init.headers as Record<string, string> | undefined)?.Authorization ?? '').replace('Bearer ', '');
    if (url.endsWith('/api/wifi/reconnexion')) {
      const { identifiant } = JSON.parse(String(init.body));
      const nouveau = `renouvele-${++this.numero}`;
      this.ouvrir(nouveau, identifiant);
      return json({ ok: true, token: nouveau });
    }
    const session = this.sessions.get(jeton);
    if (url.endsWith('/api/wifi/snapshot')) {
      if (!session) return json({ ok: false, erreur: 'Session inconnue.' }, 401);
      return json({
        ok: true,
        compte: session,
        structure: { nomOrganisme: 'Club' },
        tables: structuredClone(this.tables),
        revision: this.revision,
        seq_appareil: this.seqMax.get(session.identifiant) ?? 0,
      });
    }
    if (url.endsWith('/api/wifi/mutate')) {
      const corps = JSON.parse(String(init.body)) as Ligne;
      const rang = this.recues.length;
      this.recues.push(corps);
      if (rang >= this.coupureAPartirDe) throw new TypeError('Failed to fetch');
      if (this.retenir > 0) {
        this.retenir--;
        await new Promise<void>((r) => this.retenues.push(r));
      }
      if (!session) return json({ ok: false, erreur: 'Session expirée.' }, 401);
      const reponse = this.muter(corps, session.identifiant, session.role);
      if (this.perdreReponses > 0) {
        this.perdreReponses--;
        throw new TypeError('Failed to fetch');
      }
      return reponse;
    }
    throw new Error(`route inattendue : ${url}`);
  };

  private muter(c: Ligne, utilisateur: string, role: string): Response {
    if (role === 'lecteur') return json({ ok: false, erreur: 'Rôle Lecteur : accès strictement en lecture seule.' }, 403);
    if (c.type === 'delete' && role === 'operateur') {
      return json({ ok: false, erreur: 'Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.' }, 403);
    }
    const op = String(c.op_uuid);
    const seq = typeof c.seq === 'number' ? c.seq : null;
    const max = this.seqMax.get(utilisateur) ?? 0;
    if (seq !== null && seq <= max) {
      if (this.parNumero.get(utilisateur)?.get(seq) === op) return json({ ok: true, idempotent: true });
      return json({ ok: false, renumeroter: true, seq_appareil: max, erreur: 'Numéro de modification déjà utilisé.' }, 409);
    }
    if (this.op_uuids.has(op)) return json({ ok: true, idempotent: true });
    const lignes = this.tables[String(c.table)];
    const id = String(c.type === 'delete' ? c.id : (c.record as Ligne).id);
    const i = lignes.findIndex((l) => l.id === id);
    const ligne = i >= 0 ? lignes[i] : undefined;
    const conflit = (current: Ligne | null) =>
      json(
        { ok: false, conflict: true, current, ...(current === null && { supprime: this.tombstones.get(id) }), erreur: 'Conflit de version : cette fiche a été modifiée ailleurs.' },
        409,
      );
    if (c.type === 'delete') {
      if (ligne && typeof c.base_op === 'string' && ligne.op_uuid !== c.base_op) return conflit(ligne);
      this.tables[String(c.table)] = lignes.filter((l) => l.id !== id);
      this.tombstones.set(id, { deleted_at: '2026-03-02T09:30:00.000Z', deleted_by: utilisateur, op_uuid: op });
    } else {
      const record = c.record as Ligne;
      const stockee = ligne ? Number(ligne.version_enregistrement ?? 1) : 0;
      const base = typeof c.base_version === 'number' ? c.base_version : undefined;
      if (ligne && ligne.op_uuid === op) return json({ ok: true, idempotent: true });
      if ('base_op' in c) {
        if (ligne && (c.base_op === null || ligne.op_uuid !== c.base_op)) return conflit(ligne);
        const tombe = this.tombstones.get(id);
        const suppression = typeof tombe?.op_uuid === 'string' ? tombe.op_uuid : '';
        if (!ligne && (c.base_op !== null || tombe) && !(c.force === true && c.base_op === suppression)) return conflit(null);
      } else if (ligne && base !== undefined && c.force !== true && base < stockee) {
        return conflit(ligne);
      }
      const copie = { ...record, version_enregistrement: Math.max(stockee, base ?? 0) + 1, op_uuid: op };
      if (i >= 0) lignes[i] = copie;
      else lignes.push(copie);
      this.tombstones.delete(id);
    }
    this.op_uuids.add(op);
    if (seq !== null) {
      this.seqMax.set(utilisateur, seq);
      (this.parNumero.get(utilisateur) ?? this.parNumero.set(utilisateur, new Map()).get(utilisateur)!).set(seq, op);
    }
    this.appliquees.push({ op_uuid: op, utilisateur, id, force: c.force === true });
    return json({ ok: true, revision: ++this.revision, record: c.type === 'upsert' ? this.tables[String(c.table)].find((l) => l.id === id) : undefined });
  }

  liberer() {
    this.retenues.splice(0).forEach((r) => r());
  }
}

const json = (corps: unknown, statut = 200) =>
  new Response(JSON.stringify(corps), { status: statut, headers: { 'Content-Type': 'application/json' } });

/** The root's state as the pilot sees it. */
function racine() {
  const e = {
    mode: true,
    jeton: 'jeton-kadi',
    session: 0,
    identifiant: 'kadi' as string | null,
    tables: {} as TablesTravail,
    file: [] as readonly MutationWifi[],
    joignable: false,
    synchro: false,
    synchros: 0,
    conflits: [] as ConflitSync[],
    messageEquipe: '',
    messageRejoindre: '',
    activites: 0,
    structure: null as Ligne | null,
    recomptes: 0,
  };
  const ports: PortsCollaborateur = {
    modeSecondaire: () => e.mode,
    jeton: () => e.jeton,
    changerJeton: (j) => (e.jeton = j),
    session: () => e.session,
    identifiantCourant: () => e.identifiant,
    terminerSession: (m) => {
      memoriserJetonWifi(null);
      e.jeton = '';
      e.identifiant = null;
      e.tables = {};
      e.messageRejoindre = m;
      e.session++;
    },
    setWifiJoignable: (v) => (e.joignable = v),
    setSynchroWifiEnCours: (v) => {
      if (v) e.synchros++;
      e.synchro = v;
    },
    tablesSnapshot: () => e.tables,
    majTablesSnapshot: (t) => (e.tables = t),
    setFileHorsLigneCourante: (f) => (e.file = f),
    appliquerStructure: (s) => (e.structure = s),
    appliquerCompte: (c) => (e.identifiant = String(c.identifiant)),
    montrerConflitsFile: (c) => (e.conflits = [...e.conflits.filter((x) => x.source !== 'wifi' || x.enBase), ...c]),
    retirerConflit: (c) => (e.conflits = e.conflits.filter((x) => x !== c)),
    remplacerConflit: (a, n) => (e.conflits = e.conflits.map((x) => (x === a ? n : x))),
    recompterFiches: () => void e.recomptes++,
    setMessageEquipe: (m) => (e.messageEquipe = m),
    marquerActivite: () => void e.activites++,
  };
  return { e, ports };
}

let hote: HoteFactice;
let e: ReturnType<typeof racine>['e'];
let pilote: PiloteCollaborateur;

const fiche = (id: string, version: number, plus: Ligne = {}): Ligne => ({
  id,
  code_rencontre: `VLN-${id}`,
  titre_rencontre: `Rencontre ${id}`,
  version_enregistrement: version,
  ...plus,
});
const edition = (id: string, version: number, titre: string, base_op: string | null = `h-${id}`) => ({
  type: 'upsert' as const,
  table: T,
  record: { ...fiche(id, version + 1, { titre_rencontre: titre }), op_uuid: `op-${id}-${titre}` },
  base_op,
  base_version: version,
});
const operation = (n: number, plus: Partial<MutationWifi> = {}): MutationWifi => ({
  op_uuid: `op-${n}`,
  type: 'upsert',
  table: T,
  record: fiche(`r${n}`, 2, { titre_rencontre: `Hors ligne ${n}` }),
  base_version: 1,
  cree_le: '2026-03-01T10:00:00.000Z',
  auteur: 'kadi',
  ...plus,
});
const uuids = (file: readonly MutationWifi[]) => file.map((o) => o.op_uuid);
const lignesCopie = () => e.tables[T] as Ligne[];

beforeEach(() => {
  hote = new HoteFactice();
  hote.ouvrir('jeton-kadi', 'kadi');
  hote.tables[T] = [1, 2, 3, 4, 5].map((n) => fiche(`r${n}`, 1, { op_uuid: `h-r${n}` }));
  hote.tables.comptes = [{ id: 'proprio', pin_hash_hex: 'secret' }];
  vi.stubGlobal('fetch', hote.repondre);
  // A page the host served: every request goes to its own origin.
  document.head.innerHTML = '<meta name="zorvel-wifi-host" content="1" />';
  const r = racine();
  e = r.e;
  pilote = creerPiloteCollaborateur(r.ports);
});
afterEach(() => {
  vi.unstubAllGlobals();
  document.head.innerHTML = '';
  localStorage.clear();
  sessionStorage.clear();
});

describe('rafraichirSnapshot', () => {
  it('garde les cinq tables des modules, réapplique la file du compte, reprend réglages et compte', async () => {
    ecrireFileHorsLigne([operation(9), operation(8, { auteur: 'moussa' })]);
    await pilote.rafraichirSnapshot();
    expect(Object.keys(e.tables)).toEqual(modulesMetier.map((m) => m.table));
    expect(e.tables).not.toHaveProperty('comptes');
    expect(lignesCopie().map((l) => l.id)).toEqual(['r9', 'r1', 'r2', 'r3', 'r4', 'r5']);
    expect(uuids(e.file)).toEqual(['op-9']);
    expect([e.joignable, e.synchro, e.structure]).toEqual([true, false, { nomOrganisme: 'Club' }]);
  });

  it('hôte injoignable : « Hors du réseau », copie de travail inchangée ; session refusée : fin de session', async () => {
    await pilote.rafraichirSnapshot();
    const avant = e.tables;
    hote.coupe = true;
    await pilote.rafraichirSnapshot();
    expect([e.joignable, e.tables]).toEqual([false, avant]);

    hote.coupe = false;
    hote.sessions.clear();
    await pilote.rafraichirSnapshot();
    expect([e.jeton, e.identifiant, e.tables, e.messageRejoindre]).toEqual(['', null, {}, 'Session inconnue.']);
  });

  it('deux lectures qui se croisent : la plus ancienne arrivée après la plus récente ne s’affiche pas', async () => {
    let liberer: () => void = () => undefined;
    const lente = new Promise<void>((r) => (liberer = r));
    const repondre = hote.repondre;
    let premiere = true;
    vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
      const r = await repondre(url, init);
      if (premiere) {
        premiere = false;
        await lente;
      }
      return r;
    });
    const ancienne = pilote.rafraichirSnapshot();
    hote.tables[T] = [fiche('neuve', 1)];
    await pilote.rafraichirSnapshot();
    liberer();
    await ancienne;
    expect(lignesCopie().map((l) => l.id)).toEqual(['neuve']);
  });
  it('instantané inchangé (304) : la copie de travail reste la même tant que la file et la copie ne changent pas', async () => {
    const repondre = hote.repondre;
    let inchange = false;
    vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
      if (inchange) return new Response(null, { status: 304 });
      const r = await repondre(url, init);
      return new Response(await r.text(), { status: r.status, headers: { 'Content-Type': 'application/json', ETag: '"v1"' } });
    });
    await pilote.rafraichirSnapshot();
    const premiere = e.tables;
    inchange = true;
    await pilote.rafraichirSnapshot();
    expect(e.tables).toBe(premiere);

    ecrireFileHorsLigne([operation(9)]);
    await pilote.rafraichirSnapshot();
    expect(lignesCopie().map((l) => l.id)).toEqual(['r9', 'r1', 'r2', 'r3', 'r4', 'r5']);
    expect(uuids(e.file)).toEqual(['op-9']);

    // Something else replaced the working copy meanwhile: the read lays the host's reply again.
    e.tables = {};
    await pilote.rafraichirSnapshot();
    expect(lignesCopie().map((l) => l.id)).toEqual(['r9', 'r1', 'r2', 'r3', 'r4', 'r5']);
  });
});

describe('une lecture partie avant un changement acquitté et arrivée après', () => {
  /**
   * The host's snapshot replies held on their way: each held read is answered by the host when it
   * leaves (`depart`: the data of that moment) or when it is let go (`arrivee`), and reaches the page
   * only when let go. While `couper` holds, reads fail as a read the host resets does.
   */
  function lecturesRetenues(quand: 'depart' | 'arrivee') {
    const repondre = hote.repondre;
    const portes: (() => void)[] = [];
    const etat = { retenir: true, couper: false };
    vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
      if (!url.endsWith('/api/wifi/snapshot') || !etat.retenir) return repondre(url, init);
      if (etat.couper) throw new TypeError('Failed to fetch');
      const porte = new Promise<void>((r) => portes.push(r));
      if (quand === 'arrivee') await porte;
      const reponse = await repondre(url, init);
      if (quand === 'depart') await porte;
      return reponse;
    });
    return {
      etat,
      enVol: () => portes.length,
      lacher() {
        etat.retenir = false;
        portes.splice(0).forEach((r) => r());
      },
    };
  }
  const ligneCopie = (id: string) => lignesCopie().find((l) => l.id === id);
  /** The next edit of a record as the record screen makes it: from the row the working copy shows. */
  const editionDepuisCopie = (id: string, titre: string) => {
    const ligne = ligneCopie(id)!;
    const version = Number(ligne.version_enregistrement);
    return {
      type: 'upsert' as const,
      table: T,
      record: { ...ligne, titre_rencontre: titre, version_enregistrement: version + 1, op_uuid: `op-${id}-${titre}` },
      base_op: String(ligne.op_uuid),
      base_version: version,
    };
  };

  beforeEach(async () => {
    await pilote.rafraichirSnapshot();
  });

  it('la modification enregistrée reste affichée, et la suivante part d’elle : appliquée, sans conflit', async () => {
    const lectures = lecturesRetenues('depart');
    const ancienne = pilote.rafraichirSnapshot();
    await attendre(() => expect(lectures.enVol()).toBe(1));
    // The read the save starts is reset on the slow link.
    lectures.etat.couper = true;
    expect(await pilote.soumettreMutationExterne(edition('r1', 1, 'Kadi premier'))).toMatchObject({ ok: true });
    expect(ligneCopie('r1')).toMatchObject({ titre_rencontre: 'Kadi premier' });

    lectures.lacher();
    await ancienne;
    expect(ligneCopie('r1')).toMatchObject({ titre_rencontre: 'Kadi premier', version_enregistrement: 2, op_uuid: 'op-r1-Kadi premier' });

    expect(await pilote.soumettreMutationExterne(editionDepuisCopie('r1', 'Kadi second'))).toMatchObject({ ok: true });
    expect(e.conflits).toEqual([]);
    expect(hote.tables[T].find((l) => l.id === 'r1')).toMatchObject({ titre_rencontre: 'Kadi second', version_enregistrement: 3 });
    expect(ligneCopie('r1')).toMatchObject({ titre_rencontre: 'Kadi second' });
  });

  it('une suppression acquittée ne revient pas avec la lecture plus ancienne', async () => {
    hote.ouvrir('jeton-kadi', 'kadi', 'gestionnaire');
    const lectures = lecturesRetenues('depart');
    const ancienne = pilote.rafraichirSnapshot();
    await attendre(() => expect(lectures.enVol()).toBe(1));
    lectures.etat.couper = true;
    expect(await pilote.soumettreMutationExterne({ type: 'delete', table: T, id: 'r3', base_op: 'h-r3', base_version: 1 })).toMatchObject({ ok: true });
    lectures.lacher();
    await ancienne;
    expect(ligneCopie('r3')).toBeUndefined();
  });

  it('une lecture qui tient le changement le remplace : celle servie après lui (même partie avant), et toute lecture partie après', async () => {
    // Served once the change is applied, and the owner's newer version of the record pushed since:
    // the host's reply holds both, and shows the owner's.
    const servieApres = lecturesRetenues('arrivee');
    const lecture = pilote.rafraichirSnapshot();
    await attendre(() => expect(servieApres.enVol()).toBe(1));
    servieApres.etat.couper = true;
    expect(await pilote.soumettreMutationExterne(edition('r2', 1, 'Kadi premier'))).toMatchObject({ ok: true });
    const r2 = hote.tables[T].find((l) => l.id === 'r2')!;
    Object.assign(r2, { titre_rencontre: 'Version du patron', op_uuid: 'op-patron', version_enregistrement: 3 });
    hote.revision++;
    servieApres.lacher();
    await lecture;
    expect(ligneCopie('r2')).toMatchObject({ titre_rencontre: 'Version du patron' });

    // A host that lost its revision (a state file gone): a read that left after the answer still
    // holds the change, and the changes after it.
    const lectures = lecturesRetenues('depart');
    const ancienne = pilote.rafraichirSnapshot();
    await attendre(() => expect(lectures.enVol()).toBe(1));
    lectures.etat.couper = true;
    expect(await pilote.soumettreMutationExterne(editionDepuisCopie('r4', 'Kadi premier'))).toMatchObject({ ok: true });
    lectures.lacher();
    await ancienne;
    expect(ligneCopie('r4')).toMatchObject({ titre_rencontre: 'Kadi premier' });
    const r4 = hote.tables[T].find((l) => l.id === 'r4')!;
    Object.assign(r4, { titre_rencontre: 'Version du patron', op_uuid: 'op-patron-4' });
    hote.revision = 1;
    await pilote.rafraichirSnapshot();
    expect(ligneCopie('r4')).toMatchObject({ titre_rencontre: 'Version du patron' });
  });
});

describe('soumettreMutationExterne', () => {
  it('hôte joignable : mise en file avec son numéro, envoyée, retirée, puis la copie de travail relue chez l’hôte', async () => {
    const r = await pilote.soumettreMutationExterne(edition('r2', 1, 'Assemblée'));
    expect(r).toEqual({ ok: true, record: expect.objectContaining({ id: 'r2', titre_rencontre: 'Assemblée', version_enregistrement: 2 }) });
    expect(hote.recues).toEqual([expect.objectContaining({ op_uuid: 'op-r2-Assemblée', base_op: 'h-r2', seq: 1, force: false })]);
    expect(hote.recues[0]).not.toHaveProperty('auteur');
    expect(lignesCopie().find((l) => l.id === 'r2')).toMatchObject({ titre_rencontre: 'Assemblée' });
    expect(lireFileHorsLigne()).toEqual([]);
  });

  it('hors ligne : en file avec son auteur et son numéro, montrée aussitôt en tête de liste, comptée comme enregistrée', async () => {
    await pilote.rafraichirSnapshot();
    hote.coupe = true;
    const r = await pilote.soumettreMutationExterne({ type: 'upsert', table: T, record: fiche('nouvelle', 1), base_op: null });
    const record = { ...fiche('nouvelle', 1), op_uuid: expect.stringMatching(/^[0-9a-f-]{36}$/) };
    expect(r).toEqual({ ok: true, horsLigne: true, record, message: TEXTES_COLLABORATEUR.horsLigne });
    expect(r.message).toBe('Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.');
    const file = lireFileHorsLigne();
    expect(file).toEqual([expect.objectContaining({ type: 'upsert', table: T, auteur: 'kadi', seq: 1, base_op: null, record })]);
    // The working copy shows the record under its change's op_uuid: a second edit names it.
    expect(file[0].record?.op_uuid).toBe(file[0].op_uuid);
    expect(e.file).toEqual(file);
    expect(lignesCopie()[0]).toEqual(file[0].record);
    expect(e.joignable).toBe(false);
  });

  it('stockage plein : refusée avec son texte, rien dans la copie de travail ni envoyé', async () => {
    await pilote.rafraichirSnapshot();
    const avant = e.tables;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('plein', 'QuotaExceededError');
    });
    try {
      expect(await pilote.soumettreMutationExterne(edition('r1', 1, 'X'))).toEqual({ ok: false, message: TEXTES_COLLABORATEUR.fileNonGardee });
    } finally {
      vi.restoreAllMocks();
    }
    expect(e.tables).toBe(avant);
    expect(hote.recues).toEqual([]);
  });

  it('409 : le changement reste en file, retenu avec la ligne de l’hôte ; le dialogue le montre ; une suite de la fiche attend avec lui', async () => {
    hote.tables[T][0] = fiche('r1', 4, { titre_rencontre: 'Chez le patron', op_uuid: 'h-patron' });
    const r = await pilote.soumettreMutationExterne(edition('r1', 3, 'Chez moi'));
    expect(r).toEqual({ ok: false, conflit: true, message: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.' });
    expect(lireFileHorsLigne()).toEqual([expect.objectContaining({ op_uuid: 'op-r1-Chez moi', attente: 'conflit', current: hote.tables[T][0] })]);
    expect(e.conflits).toEqual([
      { id: 'r1', table: T, local: expect.objectContaining({ titre_rencontre: 'Chez moi' }), distant: hote.tables[T][0], source: 'wifi' },
    ]);
    // A second edit of the record, from the row the working copy shows: held too, shown as the latest.
    const suite = await pilote.soumettreMutationExterne(edition('r1', 4, 'Chez moi, encore', 'op-r1-Chez moi'));
    expect(suite.conflit).toBe(true);
    expect(hote.recues).toHaveLength(1);
    expect(e.conflits).toHaveLength(1);
    expect(e.conflits[0].local).toMatchObject({ titre_rencontre: 'Chez moi, encore' });
  });

  it.each([
    ['sans jeton ni registre', () => (e.jeton = ''), TEXTES_COLLABORATEUR.sessionInactive, 0],
    ['rôle refusé', () => hote.ouvrir('jeton-kadi', 'kadi', 'lecteur'), 'Rôle Lecteur : accès strictement en lecture seule.', 0],
  ])('%s : refusée avec le texte', async (_nom, preparer, message) => {
    preparer();
    expect(await pilote.soumettreMutationExterne(edition('r1', 1, 'X'))).toEqual({ ok: false, message });
    expect(lireFileHorsLigne()).toEqual([]);
  });

  it('session révoquée : fin de session sur l’appareil, file intacte, changement compris', async () => {
    hote.sessions.clear();
    const r = await pilote.soumettreMutationExterne(edition('r1', 1, 'X'));
    expect(r).toEqual({ ok: false, message: 'Session expirée.' });
    expect([e.jeton, e.identifiant, e.messageRejoindre]).toEqual(['', null, 'Session expirée.']);
    expect(uuids(lireFileHorsLigne())).toEqual(['op-r1-X']);
  });

  it('401 avec un registre de reconnexion : nouveau jeton, opération appliquée', async () => {
    memoriserJetonWifi('jeton-perime');
    e.jeton = 'jeton-perime';
    memoriserReconnexion({ identifiant: 'kadi', reconnect_secret: 'c'.repeat(64), master_url: '' });
    const r = await pilote.soumettreMutationExterne(edition('r3', 1, 'Renouvelée'));
    expect(r.ok).toBe(true);
    expect(e.jeton).toBe('renouvele-1');
    expect(lireJetonWifi()).toBe('renouvele-1');
    expect(hote.appliquees.map((a) => a.id)).toEqual(['r3']);
  });

  it('des changements attendent devant : celui-ci passe après eux, sans faire attendre le formulaire', async () => {
    ecrireFileHorsLigne([operation(1)]);
    hote.retenir = 1;
    const r = await pilote.soumettreMutationExterne(edition('r2', 1, 'Après'));
    expect(r).toMatchObject({ ok: true, horsLigne: true, message: TEXTES_COLLABORATEUR.enFile });
    await attendre(() => expect(hote.retenues).toHaveLength(1));
    hote.liberer();
    await pilote.viderFileHorsLigne();
    expect(hote.appliquees.map((a) => a.op_uuid)).toEqual(['op-1', 'op-r2-Après']);
  });
});

describe('viderFileHorsLigne', () => {
  it('cinq en file, la deuxième trouve l’hôte hors ligne : la première part, les quatre autres restent dans l’ordre', async () => {
    ecrireFileHorsLigne([1, 2, 3, 4, 5].map((n) => operation(n)));
    hote.coupureAPartirDe = 1;
    await pilote.viderFileHorsLigne();
    expect(hote.appliquees.map((a) => a.op_uuid)).toEqual(['op-1']);
    expect(uuids(lireFileHorsLigne())).toEqual(['op-2', 'op-3', 'op-4', 'op-5']);
    expect(uuids(e.file)).toEqual(['op-2', 'op-3', 'op-4', 'op-5']);
    expect([e.joignable, e.synchros]).toEqual([false, 0]);
  });

  it('trois en file, l’hôte revenu : envoyées dans l’ordre, file vide, puis une lecture', async () => {
    ecrireFileHorsLigne([3, 1, 2].map((n) => operation(n)));
    await pilote.viderFileHorsLigne();
    expect(hote.appliquees.map((a) => a.op_uuid)).toEqual(['op-3', 'op-1', 'op-2']);
    expect([lireFileHorsLigne(), e.file, e.synchros, e.joignable]).toEqual([[], [], 1, true]);
    expect(lignesCopie().find((l) => l.id === 'r1')).toMatchObject({ titre_rencontre: 'Hors ligne 1', version_enregistrement: 2 });
  });

  it('deux modifications d’une fiche hors ligne, puis une suppression : aucun faux conflit, chacune une fois', async () => {
    hote.coupe = true;
    await pilote.soumettreMutationExterne(edition('r2', 1, 'Première'));
    const copie = lignesCopie().find((l) => l.id === 'r2')!;
    await pilote.soumettreMutationExterne(edition('r2', 2, 'Seconde', String(copie.op_uuid)));
    await pilote.soumettreMutationExterne({ type: 'delete', table: T, id: 'r2', base_op: 'op-r2-Seconde' });
    expect(lireFileHorsLigne().map((o) => [o.seq, o.base_op])).toEqual([
      [1, 'h-r2'],
      [2, 'op-r2-Première'],
      [3, 'op-r2-Seconde'],
    ]);
    hote.coupe = false;
    hote.ouvrir('jeton-kadi', 'kadi', 'gestionnaire');
    await pilote.viderFileHorsLigne();
    expect(hote.appliquees.map((a) => a.op_uuid)).toHaveLength(3);
    expect(hote.tables[T].find((l) => l.id === 'r2')).toBeUndefined();
    expect([lireFileHorsLigne(), e.conflits]).toEqual([[], []]);
  });

  it('une réponse perdue (onglet fermé pendant l’envoi) : renvoyée avec son numéro, l’hôte la reconnaît, rien d’appliqué deux fois', async () => {
    hote.coupe = true;
    let base = 'h-r3';
    for (const titre of ['A', 'B', 'C']) {
      await pilote.soumettreMutationExterne(edition('r3', 1, titre, base));
      base = `op-r3-${titre}`;
    }
    hote.coupe = false;
    hote.perdreReponses = 1;
    await pilote.viderFileHorsLigne();
    expect(uuids(lireFileHorsLigne())).toEqual(['op-r3-A', 'op-r3-B', 'op-r3-C']);
    // Another page takes over the queue: the first change is a resend.
    const autre = creerPiloteCollaborateur(racine().ports);
    await autre.viderFileHorsLigne();
    expect(hote.appliquees.filter((a) => a.op_uuid === 'op-r3-A')).toHaveLength(1);
    expect(lireFileHorsLigne()).toEqual([]);
  });

  it('une file de 1 200 changements de 3 ko : chacun retiré dès sa réponse, sans réécrire la file à chaque fois', async () => {
    const texte = 'x'.repeat(3000);
    ecrireFileHorsLigne(Array.from({ length: 1200 }, (_, i) => operation(i, { seq: i + 1, base_op: undefined, record: fiche(`n${i}`, 1, { texte }) })));
    const ecrit = vi.spyOn(Storage.prototype, 'setItem');
    const lu = vi.spyOn(Storage.prototype, 'getItem');
    await pilote.viderFileHorsLigne();
    expect(hote.appliquees).toHaveLength(1200);
    expect(lireFileHorsLigne()).toEqual([]);
    const octets = ecrit.mock.calls.reduce((n, [, v]) => n + String(v).length, 0);
    expect(octets).toBeLessThan(100_000);
    // The queue is read at the run's start and end, not at each answer.
    expect(lu.mock.calls.filter(([cle]) => cle === 'zorvel-wifi-offline-queue').length).toBeLessThan(20);
  });

  it('une suppression en file d’un compte devenu « operateur » : 403 au rejeu, abandonnée', async () => {
    ecrireFileHorsLigne([{ op_uuid: 'op-sup', type: 'delete', table: T, id: 'r4', cree_le: '', auteur: 'kadi' }, operation(1)]);
    await pilote.viderFileHorsLigne();
    expect(hote.appliquees.map((a) => a.op_uuid)).toEqual(['op-1']);
    expect(lireFileHorsLigne()).toEqual([]);
    expect(lignesCopie().map((l) => l.id)).toContain('r4');
  });

  it('401 au rejeu avec un registre de reconnexion : la suite part avec le nouveau jeton', async () => {
    memoriserReconnexion({ identifiant: 'kadi', reconnect_secret: 'c'.repeat(64), master_url: '' });
    e.jeton = 'jeton-perime';
    ecrireFileHorsLigne([operation(1), operation(2)]);
    await pilote.viderFileHorsLigne();
    expect(hote.appliquees.map((a) => a.op_uuid)).toEqual(['op-1', 'op-2']);
    // One reconnection only: the second operation went with the renewed token.
    expect(hote.sessions.has('renouvele-2')).toBe(false);
    expect(e.jeton).toBe('renouvele-1');
  });

  it('une session gardée sans jeton (fenêtre démarrée hôte absent) se reconnecte d’elle-même, puis envoie', async () => {
    memoriserReconnexion({ identifiant: 'kadi', reconnect_secret: 'c'.repeat(64), master_url: '' });
    e.jeton = '';
    ecrireFileHorsLigne([operation(1)]);
    hote.coupe = true;
    await pilote.synchroniser();
    expect([e.joignable, uuids(lireFileHorsLigne())]).toEqual([false, ['op-1']]);
    hote.coupe = false;
    await pilote.synchroniser();
    expect(e.jeton).toBe('renouvele-1');
    expect(hote.appliquees.map((a) => a.op_uuid)).toEqual(['op-1']);
    expect(lignesCopie().find((l) => l.id === 'r1')).toMatchObject({ titre_rencontre: 'Hors ligne 1' });
  });

  it('révocation au rejeu : arrêt, fin de session, file réécrite telle quelle', async () => {
    ecrireFileHorsLigne([operation(1), operation(2)]);
    hote.sessions.clear();
    await pilote.viderFileHorsLigne();
    expect(uuids(lireFileHorsLigne())).toEqual(['op-1', 'op-2']);
    expect([e.jeton, e.messageRejoindre]).toEqual(['', 'Session expirée.']);
  });

  it('seules les opérations du compte connecté partent ; celles d’un autre attendent sa session', async () => {
    ecrireFileHorsLigne([operation(1, { auteur: 'moussa' }), operation(2), operation(3, { auteur: undefined }), operation(4)]);
    await pilote.synchroniser();
    expect(hote.appliquees.map((a) => [a.op_uuid, a.utilisateur])).toEqual([
      ['op-2', 'kadi'],
      ['op-4', 'kadi'],
    ]);
    expect(uuids(lireFileHorsLigne())).toEqual(['op-1', 'op-3']);
    expect(e.file).toEqual([]);
    // Nothing of kadi's waits any more: the next beat reads the snapshot instead of sending.
    const avant = hote.recues.length;
    await pilote.synchroniser();
    expect(hote.recues.length).toBe(avant);
  });
});

describe('numéros de l’appareil', () => {
  const CLES = ['zorvel-wifi-sequence', 'zorvel-wifi-offline-queue', 'zorvel-wifi-file-traitee'];
  const copier = () => Object.fromEntries(CLES.map((c) => [c, localStorage.getItem(c)]));
  const remettre = (copie: Record<string, string | null>) => {
    for (const [c, v] of Object.entries(copie)) {
      if (v === null) localStorage.removeItem(c);
      else localStorage.setItem(c, v);
    }
  };
  const appliquee = (op: string) => hote.appliquees.filter((a) => a.op_uuid === op);

  it('stockage remis à une copie plus ancienne, session gardée : la modification suivante n’est jamais tenue pour déjà appliquée', async () => {
    await pilote.soumettreMutationExterne(edition('r1', 1, 'A'));
    const ancienne = copier();
    await pilote.soumettreMutationExterne(edition('r2', 1, 'B'));
    await pilote.soumettreMutationExterne(edition('r3', 1, 'C'));
    remettre(ancienne);
    const r = await pilote.soumettreMutationExterne(edition('r4', 1, 'D'));
    expect(r).toMatchObject({ ok: true, record: { titre_rencontre: 'D' } });
    expect(r).not.toHaveProperty('horsLigne');
    expect(appliquee('op-r4-D')).toHaveLength(1);
    // Refused once under the number the host had applied for B, then sent above its number.
    expect(hote.recues.filter((c) => c.op_uuid === 'op-r4-D').map((c) => c.seq)).toEqual([2, 4]);
    expect(lireFileHorsLigne()).toEqual([]);
  });

  it('la lecture suivante dit où en sont les numéros : la modification part au-dessus, du premier coup', async () => {
    await pilote.soumettreMutationExterne(edition('r1', 1, 'A'));
    const ancienne = copier();
    await pilote.soumettreMutationExterne(edition('r2', 1, 'B'));
    remettre(ancienne);
    await pilote.rafraichirSnapshot();
    await pilote.soumettreMutationExterne(edition('r4', 1, 'D'));
    expect(hote.recues.filter((c) => c.op_uuid === 'op-r4-D').map((c) => c.seq)).toEqual([3]);
  });

  it('un 400 sur le numéro lui-même : la modification repart sans numéro, jamais abandonnée', async () => {
    const repondre = hote.repondre;
    vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
      const corps = url.endsWith('/mutate') ? (JSON.parse(String(init?.body)) as Ligne) : {};
      if (typeof corps.seq === 'number') return json({ ok: false, erreur: 'Paramètres de mutation invalides (seq).', invalide: 'seq' }, 400);
      return repondre(url, init);
    });
    const r = await pilote.soumettreMutationExterne(edition('r1', 1, 'A'));
    expect(r).toMatchObject({ ok: true });
    expect(appliquee('op-r1-A')).toHaveLength(1);
  });

  it('une file d’une page d’avant, sans numéros : numérotée une fois ; chaque réponse ne déplace qu’une marque', async () => {
    ecrireFileHorsLigne(Array.from({ length: 300 }, (_, i) => operation(i, { record: fiche(`n${i}`, 1, { texte: 'x'.repeat(3000) }) })));
    const ecrit = vi.spyOn(Storage.prototype, 'setItem');
    await pilote.viderFileHorsLigne();
    expect(hote.appliquees).toHaveLength(300);
    expect(hote.recues.map((c) => c.seq)).toEqual(Array.from({ length: 300 }, (_, i) => i + 1));
    expect(ecrit.mock.calls.filter(([cle]) => cle === 'zorvel-wifi-offline-queue').length).toBeLessThan(4);
    expect(lireFileHorsLigne()).toEqual([]);
  });

  it('chaque modification que l’hôte prend compte comme une activité : une longue file n’est pas une session inactive', async () => {
    ecrireFileHorsLigne([operation(1), operation(2), operation(3)]);
    await pilote.viderFileHorsLigne();
    expect(e.activites).toBe(3);
    // A host out of reach is no activity.
    ecrireFileHorsLigne([operation(4)]);
    hote.coupe = true;
    await pilote.viderFileHorsLigne();
    expect(e.activites).toBe(3);
  });
});

describe('passages qui se chevauchent', () => {
  it('un battement pendant un passage rend ce passage : chaque opération n’est envoyée qu’une fois', async () => {
    ecrireFileHorsLigne([operation(1), operation(2)]);
    hote.retenir = 1;
    const premier = pilote.synchroniser();
    const second = pilote.synchroniser();
    expect(second).toBe(premier);
    expect(pilote.viderFileHorsLigne()).toBe(pilote.viderFileHorsLigne());
    await attendre(() => expect(hote.retenues).toHaveLength(1));
    hote.liberer();
    await premier;
    expect(hote.recues.map((c) => c.op_uuid)).toEqual(['op-1', 'op-2']);
  });

  it('une saisie mise en file pendant un rejeu part avec lui, après les autres, et n’est jamais effacée', async () => {
    ecrireFileHorsLigne([operation(1), operation(2), operation(3)]);
    hote.retenir = 1;
    const rejeu = pilote.viderFileHorsLigne();
    await attendre(() => expect(hote.retenues).toHaveLength(1));
    expect((await pilote.soumettreMutationExterne(edition('r4', 1, 'Quatrième'))).horsLigne).toBe(true);
    hote.liberer();
    await rejeu;
    expect(hote.appliquees.map((a) => a.op_uuid)).toEqual(['op-1', 'op-2', 'op-3', 'op-r4-Quatrième']);
    expect(lireFileHorsLigne()).toEqual([]);
  });
});

describe('resoudreConflit : conflit « wifi » sur l’appareil d’un collaborateur', () => {
  const patron = () => fiche('r1', 4, { titre_rencontre: 'Chez le patron', op_uuid: 'h-patron' });
  /** Two offline edits of r1 made from the row kadi read, and one of r2; the owner changed r1 meanwhile. */
  async function enAttente() {
    hote.coupe = true;
    await pilote.soumettreMutationExterne(edition('r1', 1, 'Chez moi'));
    await pilote.soumettreMutationExterne(edition('r1', 2, 'Chez moi, encore', 'op-r1-Chez moi'));
    await pilote.soumettreMutationExterne(edition('r2', 1, 'Autre fiche'));
    hote.coupe = false;
    hote.tables[T][0] = patron();
    await pilote.viderFileHorsLigne();
    expect(e.conflits).toHaveLength(1);
    return e.conflits[0];
  }

  it('une seule fenêtre pour la fiche : la dernière version du collaborateur face à la ligne de l’hôte ; les autres fiches sont parties', async () => {
    const c = await enAttente();
    expect(c).toEqual({ id: 'r1', table: T, local: expect.objectContaining({ titre_rencontre: 'Chez moi, encore' }), distant: patron(), source: 'wifi' });
    expect(hote.appliquees.map((a) => a.op_uuid)).toEqual(['op-r2-Autre fiche']);
    expect(uuids(lireFileHorsLigne())).toEqual(['op-r1-Chez moi', 'op-r1-Chez moi, encore']);
  });

  it('« Garder ma version locale » : la dernière version envoyée une fois, depuis la ligne montrée ; les retenues partent', async () => {
    const c = await enAttente();
    await pilote.resoudreConflit(c, 'local');
    const envoye = hote.recues.at(-1) as Ligne;
    expect(envoye).toMatchObject({ type: 'upsert', table: T, base_op: 'h-patron', force: false, record: expect.objectContaining({ titre_rencontre: 'Chez moi, encore' }) });
    expect(envoye.op_uuid).toMatch(/^[0-9a-f-]{36}$/);
    expect(envoye.seq).toBe(4);
    expect(hote.tables[T][0]).toMatchObject({ titre_rencontre: 'Chez moi, encore', op_uuid: envoye.op_uuid });
    expect(lireFileHorsLigne()).toEqual([]);
    expect(e.conflits).toEqual([]);
  });

  it('la ligne a encore bougé : l’hôte refuse, le dialogue montre la ligne plus récente, rien n’est perdu', async () => {
    const c = await enAttente();
    hote.tables[T][0] = fiche('r1', 5, { titre_rencontre: 'Encore changée', op_uuid: 'h-encore' });
    await pilote.resoudreConflit(c, 'local');
    expect(e.conflits).toEqual([expect.objectContaining({ local: expect.objectContaining({ titre_rencontre: 'Chez moi, encore' }), distant: hote.tables[T][0] })]);
    expect(lireFileHorsLigne()).toHaveLength(1);
  });

  it('« Prendre la version distante » : rien n’est envoyé ; les retenues de la fiche partent, la copie montre l’hôte', async () => {
    const c = await enAttente();
    const avant = hote.recues.length;
    await pilote.resoudreConflit(c, 'distant');
    expect(hote.recues).toHaveLength(avant);
    expect(lireFileHorsLigne()).toEqual([]);
    expect(lignesCopie().find((l) => l.id === 'r1')).toMatchObject({ titre_rencontre: 'Chez le patron' });
  });

  it('sur une fiche supprimée chez le patron : le dialogue dit qui ; la garder la ramène par choix (création forcée)', async () => {
    hote.coupe = true;
    await pilote.soumettreMutationExterne(edition('r5', 1, 'Malgré tout'));
    hote.coupe = false;
    hote.tables[T] = hote.tables[T].filter((l) => l.id !== 'r5');
    hote.tombstones.set('r5', { deleted_at: '2026-03-02T09:30:00.000Z', deleted_by: 'patron', op_uuid: 'sup-r5' });
    await pilote.viderFileHorsLigne();
    const [c] = e.conflits;
    expect(c).toMatchObject({ distant: { id: 'r5' }, supprime: { deleted_at: '2026-03-02T09:30:00.000Z', deleted_by: 'patron' } });
    await pilote.resoudreConflit(c, 'local');
    // The choice names the deletion it undoes.
    expect(hote.recues.at(-1)).toMatchObject({ base_op: 'sup-r5', force: true });
    expect(hote.tables[T].find((l) => l.id === 'r5')).toMatchObject({ titre_rencontre: 'Malgré tout' });
  });

  it('une suppression retenue face à une modification du patron : le côté local est vide ; la garder supprime depuis la ligne montrée', async () => {
    hote.ouvrir('jeton-kadi', 'kadi', 'gestionnaire');
    hote.coupe = true;
    await pilote.soumettreMutationExterne({ type: 'delete', table: T, id: 'r1', base_op: 'h-r1' });
    hote.coupe = false;
    hote.tables[T][0] = patron();
    await pilote.viderFileHorsLigne();
    const [c] = e.conflits;
    expect(c).toMatchObject({ local: { id: 'r1' }, distant: patron(), supprime: { deleted_by: 'kadi' } });
    await pilote.resoudreConflit(c, 'local');
    expect(hote.recues.at(-1)).toMatchObject({ type: 'delete', id: 'r1', base_op: 'h-patron' });
    expect(hote.tables[T].find((l) => l.id === 'r1')).toBeUndefined();
  });

  it('une modification puis une suppression retenues face à une fiche supprimée : la garder n’envoie rien, et ne supprime pas la fiche ramenée depuis', async () => {
    hote.ouvrir('jeton-kadi', 'kadi', 'gestionnaire');
    hote.coupe = true;
    await pilote.soumettreMutationExterne(edition('r1', 1, 'Chez moi'));
    await pilote.soumettreMutationExterne({ type: 'delete', table: T, id: 'r1', base_op: 'op-r1-Chez moi' });
    hote.coupe = false;
    hote.tables[T] = hote.tables[T].filter((l) => l.id !== 'r1');
    hote.tombstones.set('r1', { deleted_at: '2026-03-02T09:30:00.000Z', deleted_by: 'patron' });
    await pilote.viderFileHorsLigne();
    const [c] = e.conflits;
    expect(c).toMatchObject({ local: { id: 'r1' }, distant: { id: 'r1' }, supprime: { deleted_by: 'patron' } });
    // The owner restores a backup meanwhile: the record is back, under its own identity.
    const restauree = fiche('r1', 1, { titre_rencontre: 'Restaurée', op_uuid: 'h-restauree' });
    hote.tables[T].push(restauree);
    const avant = hote.recues.length;
    await pilote.resoudreConflit(c, 'local');
    expect(hote.recues).toHaveLength(avant);
    expect(lireFileHorsLigne()).toEqual([]);
    expect(e.conflits).toEqual([]);
    expect(hote.tables[T].find((l) => l.id === 'r1')).toEqual(restauree);
  });

  it('hôte injoignable au choix : le choix est gardé dans la file et part au retour', async () => {
    const c = await enAttente();
    hote.coupe = true;
    await pilote.resoudreConflit(c, 'local');
    expect(e.conflits).toEqual([]);
    expect(lireFileHorsLigne()).toEqual([expect.objectContaining({ base_op: 'h-patron', seq: 4 })]);
    hote.coupe = false;
    await pilote.viderFileHorsLigne();
    expect(hote.tables[T][0]).toMatchObject({ titre_rencontre: 'Chez moi, encore' });
  });

  it('plus de session : refusé, le conflit et la file intacts, rien d’écrit sur l’appareil', async () => {
    const c = await enAttente();
    const file = lireFileHorsLigne();
    e.mode = false;
    await expect(pilote.resoudreConflit(c, 'local')).rejects.toThrow(TEXTES_COLLABORATEUR.sessionInactive);
    expect(e.conflits[0]).toBe(c);
    expect(lireFileHorsLigne()).toEqual(file);
    expect(await baseLocale.tableModule(T).count()).toBe(0);
  });
});

describe('resoudreConflit : conflit de paquet', () => {
  beforeEach(async () => {
    await Promise.all(baseLocale.tables.map((t) => t.clear()));
    e.mode = false;
    e.identifiant = 'patron';
  });

  const local = fiche('r1-paquet-abcdef', 4, { titre_rencontre: 'Locale', op_uuid: 'op-local', modifie_le: '2026-01-01T00:00:00.000Z', est_formation: false });
  const paquet = (): ConflitSync => ({
    id: 'r1-paquet-abcdef',
    table: T,
    local,
    distant: fiche('r1-paquet-abcdef', 6, { titre_rencontre: 'Du paquet', op_uuid: 'op-paquet', est_formation: true }),
    source: 'paquet',
  });

  it('locale v4, paquet v6, « Garder ma version locale » : v7, nouvel op_uuid, journal CONFLIT_RESOLU_LOCAL version=7', async () => {
    await baseLocale.tableModule(T).put(local as never);
    const c = paquet();
    e.conflits = [c];
    await pilote.resoudreConflit(c, 'local');
    const ligne = await baseLocale.tableModule(T).get('r1-paquet-abcdef');
    expect(ligne).toMatchObject({ titre_rencontre: 'Locale', version_enregistrement: 7, est_formation: false });
    expect(ligne?.op_uuid).toMatch(/^[0-9a-f-]{36}$/);
    expect(ligne?.op_uuid).not.toBe('op-local');
    expect(ligne?.modifie_le).not.toBe('2026-01-01T00:00:00.000Z');
    const journal = await baseLocale.journal.toArray();
    expect(journal.map((j) => [j.utilisateur, j.action, j.cible, j.details])).toEqual([
      ['patron', 'CONFLIT_RESOLU_LOCAL', `${T}:r1-paquet-abcdef`, 'version=7'],
    ]);
    expect(e.conflits).toEqual([]);
    expect(e.recomptes).toBe(1);
    expect(e.messageEquipe).toBe('Conflit résolu sur r1-paquet- (version locale conservée).');
    expect(hote.recues).toEqual([]);
  });

  it('« Prendre la version distante » : ses champs en v7, les drapeaux de la ligne stockée gardés ; « proprietaire » sans compte', async () => {
    await baseLocale.tableModule(T).put(local as never);
    e.identifiant = null;
    const c = paquet();
    e.conflits = [c];
    await pilote.resoudreConflit(c, 'distant');
    expect(await baseLocale.tableModule(T).get('r1-paquet-abcdef')).toMatchObject({
      titre_rencontre: 'Du paquet',
      version_enregistrement: 7,
      est_formation: false,
    });
    expect((await baseLocale.journal.toArray()).map((j) => [j.utilisateur, j.action])).toEqual([['proprietaire', 'CONFLIT_RESOLU_DISTANT']]);
    expect(e.messageEquipe).toBe('Conflit résolu sur r1-paquet- (version distante appliquée).');
  });

  it('l’écriture du journal échoue : la ligne reste telle quelle et le conflit premier', async () => {
    await baseLocale.tableModule(T).put(local as never);
    const c = paquet();
    e.conflits = [c];
    const ajout = vi.spyOn(baseLocale.journal, 'add').mockRejectedValueOnce(new Error('Disque plein.'));
    try {
      await expect(pilote.resoudreConflit(c, 'local')).rejects.toThrow();
    } finally {
      ajout.mockRestore();
    }
    expect(await baseLocale.tableModule(T).get('r1-paquet-abcdef')).toEqual(local);
    expect(await baseLocale.journal.count()).toBe(0);
    expect(e.conflits).toEqual([c]);
    expect(e.messageEquipe).toBe('');
  });

  it('chez le patron, un conflit trouvé dans sa base se règle dans sa base ; une ligne qui a bougé est remontrée, rien écrit', async () => {
    const stockee = fiche('r1-paquet-abcdef', 5, { titre_rencontre: 'Arrivée pendant le choix', op_uuid: 'op-moussa' });
    await baseLocale.tableModule(T).put(stockee as never);
    const c: ConflitSync = { ...paquet(), source: 'wifi', enBase: true };
    e.conflits = [c];
    await expect(pilote.resoudreConflit(c, 'distant')).rejects.toThrow(TEXTES_CONFLITS.deplace);
    expect(await baseLocale.tableModule(T).get('r1-paquet-abcdef')).toEqual(stockee);
    expect(e.conflits).toEqual([{ ...c, local: stockee }]);
    await pilote.resoudreConflit(e.conflits[0], 'distant');
    expect(await baseLocale.tableModule(T).get('r1-paquet-abcdef')).toMatchObject({ titre_rencontre: 'Du paquet', version_enregistrement: 7 });
    expect(e.conflits).toEqual([]);
    expect(hote.recues).toEqual([]);
  });

  it('un conflit « wifi » sur un appareil qui n’est pas en mode collaborateur ne s’écrit pas dans sa base', async () => {
    const c: ConflitSync = { ...paquet(), source: 'wifi' };
    e.conflits = [c];
    await expect(pilote.resoudreConflit(c, 'local')).rejects.toThrow(TEXTES_COLLABORATEUR.sessionInactive);
    expect(await baseLocale.tableModule(T).count()).toBe(0);
  });
});
