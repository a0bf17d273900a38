import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nomsPontBureau } from '../identite';
import { modulesMetier } from '../modules/definitions';
import { catalogueModules } from '../modules/catalogue';
import {
  appliquerPaquetSync,
  BaseZorvel,
  baseLocale,
  enregistrerFiche,
  genererExemples,
  lirePaquetSync,
  restaurerSauvegarde,
  supprimerFiches,
  type ConflitSync,
  type LigneLibre,
} from '../store';
import { CLE_INVITATIONS_EQUIPE } from '../store/lecteurs-lan';
import { creerPiloteProprietaire, MESSAGES_PILOTE, type PortsProprietaire } from './pilote-proprietaire';
import { construireSnapshotWifi } from './snapshot';
import { etatWifiInactif, type EtatServeurWifi } from './types';

const TABLE = 'membres_farnolt';
const g = globalThis as unknown as Record<string, unknown>;

/** Reads of the owner's database for a snapshot, and the host's hand-overs and confirmations, in order. */
const suivi = vi.hoisted(() => ({ evenements: [] as string[] }));
vi.mock('./snapshot', async (importOriginal) => {
  const orig = await importOriginal<typeof import('./snapshot')>();
  return {
    ...orig,
    preparerPublication: async (...args: Parameters<typeof orig.preparerPublication>) => {
      suivi.evenements.push('lecture');
      try {
        return await orig.preparerPublication(...args);
      } finally {
        suivi.evenements.push('fin de lecture');
      }
    },
  };
});

/** Whether a snapshot was being read while the host had entries handed over and not yet confirmed. */
function lecturePendantUneRemise(evenements: readonly string[]): boolean {
  let lectures = 0;
  let remise = false;
  for (const e of evenements) {
    if (e === 'lecture') lectures++;
    else if (e === 'fin de lecture') lectures--;
    else if (e === 'remise') remise = true;
    else if (e === 'confirmation') remise = false;
    if (lectures > 0 && remise) return true;
  }
  return false;
}

/**
 * The LAN host as the bridge shows it, with its two-phase pull: the entries of each prepared answer
 * join its pending log (numbered), a pull hands over the oldest unconfirmed ones, and only a
 * confirmation removes them.
 */
class FauxHote {
  tirages: Record<string, unknown>[] = [];
  attente: Record<string, unknown>[] = [];
  confirmations: number[] = [];
  publications: Record<string, unknown>[] = [];
  appels: string[] = [];
  decision: (args: Record<string, unknown>) => string = () => JSON.stringify({ ...etatWifiInactif, actif: true });
  tirageEchoue = false;
  parTirage = 1000;
  /** The host's copy of the module tables, and the token given with each, as the real host keeps them. */
  copie: Record<string, unknown[]> = {};
  jetons: Record<string, string> = {};
  private numero = 0;

  /** A push as the host takes it: the tables sent, and those kept under the very token it holds. */
  private appliquer(snapshot: Record<string, unknown>) {
    const gardees = (snapshot.tables_gardees ?? {}) as Record<string, string>;
    const envoyees = (snapshot.tables ?? {}) as Record<string, unknown[]>;
    for (const [t, jeton] of Object.entries(gardees)) {
      if (!(t in envoyees) && this.jetons[t] !== jeton) throw `Snapshot partiel refusé : la table « ${t} » n'est plus celle que le poste du patron a envoyée.`;
    }
    const copie: Record<string, unknown[]> = {};
    const jetons: Record<string, string> = {};
    for (const [t, lignes] of Object.entries(envoyees)) {
      copie[t] = lignes;
      const jeton = (snapshot.jetons_tables as Record<string, string> | undefined)?.[t];
      if (jeton) jetons[t] = jeton;
    }
    for (const [t, jeton] of Object.entries(gardees)) {
      if (t in envoyees) continue;
      copie[t] = this.copie[t];
      jetons[t] = jeton;
    }
    this.copie = copie;
    this.jetons = jetons;
  }

  installer() {
    g[nomsPontBureau.global] = {
      core: {
        invoke: async (nom: string, args: Record<string, unknown>) => {
          this.appels.push(nom);
          switch (nom) {
            case 'tirer_mutations_wifi': {
              if (this.tirageEchoue) throw 'Enregistrement impossible sur le poste du patron : disque plein';
              const { mutations, ...t } = this.tirages.shift() ?? {};
              for (const m of (mutations ?? []) as Record<string, unknown>[]) this.attente.push({ ...m, numero: ++this.numero });
              const remises = this.attente.slice(0, this.parTirage);
              if (remises.length > 0) suivi.evenements.push('remise');
              return JSON.stringify({
                comptes_maj: null,
                comptes_gen: 0,
                demandes: [],
                invitations_maj: null,
                invitations_gen: 0,
                revision: 5,
                sessions: [],
                ...t,
                mutations: remises,
                jusqua: remises.at(-1)?.numero ?? 0,
                encore: this.attente.length > remises.length,
              });
            }
            case 'confirmer_mutations_wifi': {
              const jusqua = args.jusqua as number;
              this.confirmations.push(jusqua);
              suivi.evenements.push('confirmation');
              this.attente = this.attente.filter((e) => (e.numero as number) > jusqua);
              return JSON.stringify({ ok: true, reste: this.attente.length });
            }
            case 'maj_snapshot_wifi':
              this.publications.push(JSON.parse(args.snapshotJson as string));
              this.appliquer(this.publications.at(-1)!);
              return '{"ok":true,"revision":6}';
            case 'decider_demande_wifi':
              return this.decision(args);
            case 'arreter_serveur_wifi':
              return null;
            case 'demarrer_serveur_wifi':
              this.publications.push({ port: args.port, ...JSON.parse(args.snapshotJson as string) });
              this.appliquer(this.publications.at(-1)!);
              return JSON.stringify({ ...etatWifiInactif, actif: true, url_base: 'http://10.0.0.5:47820' });
            default:
              throw `commande inattendue : ${nom}`;
          }
        },
      },
    };
  }
}

interface Racine {
  etat: EtatServeurWifi;
  comptes: LigneLibre[] | null;
  invitations: unknown[] | null;
  message: string;
  recomptes: number;
  identifiant: string | null;
  conflits: ConflitSync[];
}

let hote: FauxHote;
let racine: Racine;

const SOURCES = {
  structureParDefaut: { nomOrganisme: 'Mon Entreprise', devise: 'XAF' },
  structureCourante: { nomOrganisme: 'Courante' },
  listeInvitations: [],
};

function ports(): PortsProprietaire {
  return {
    etatServeur: () => racine.etat,
    majEtatServeur: (maj) => (racine.etat = maj(racine.etat)),
    sourcesSnapshot: () => SOURCES,
    comptesCharges: (c) => (racine.comptes = c),
    invitationsChargees: (l) => (racine.invitations = l),
    recompterFiches: () => void racine.recomptes++,
    majMessageEquipe: (maj) => (racine.message = maj(racine.message)),
    identifiantCourant: () => racine.identifiant,
    conflitsRecus: (c) => (racine.conflits = [...racine.conflits, ...c]),
  };
}

const upsert = (id: string, plus: Record<string, unknown> = {}) => ({
  type: 'upsert',
  table: TABLE,
  op_uuid: `op-${id}`,
  record: { id, nom_entrepreneur: `Nom ${id}`, op_uuid: `op-${id}`, version_enregistrement: 4 },
  utilisateur: 'awa',
  ...plus,
});
const journal = () => baseLocale.journal.orderBy('horodatage').toArray();

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  localStorage.clear();
  hote = new FauxHote();
  hote.installer();
  suivi.evenements = [];
  racine = { etat: { ...etatWifiInactif, actif: true }, comptes: null, invitations: null, message: '', recomptes: 0, identifiant: 'patron', conflits: [] };
});
afterEach(() => {
  delete g[nomsPontBureau.global];
  vi.restoreAllMocks();
});

describe('une publication demandée hors du cycle (nouvelle invitation)', () => {
  it.each([['avant'], ['pendant']])('%s un cycle qui tire une modification : jamais lue pendant une remise, la dernière publication la porte', async (quand) => {
    hote.tirages.push({ mutations: [upsert('m9')] });
    const pilote = creerPiloteProprietaire(ports());
    const appels =
      quand === 'avant' ? [pilote.publierSnapshot(), pilote.tirerEtAppliquerMutations()] : [pilote.tirerEtAppliquerMutations(), pilote.publierSnapshot()];
    await Promise.all(appels);
    expect(suivi.evenements).toContain('confirmation');
    expect(lecturePendantUneRemise(suivi.evenements), suivi.evenements.join(', ')).toBe(false);
    expect(hote.copie[TABLE]).toContainEqual(expect.objectContaining({ id: 'm9' }));
  });
});

describe('tirerEtAppliquerMutations', () => {
  it('écrit un upsert sous « collab_wifi » quand l’utilisateur est vide, recompte puis publie', async () => {
    hote.tirages.push({ mutations: [upsert('m1', { utilisateur: '' })], sessions: [{ token: 't' }], revision: 9 });
    await creerPiloteProprietaire(ports()).tirerEtAppliquerMutations();

    expect(await baseLocale.table(TABLE).get('m1')).toMatchObject({ nom_entrepreneur: 'Nom m1', version_enregistrement: 1 });
    expect((await journal()).map((e) => [e.utilisateur, e.action])).toEqual([['collab_wifi', 'CREATION']]);
    expect(racine.recomptes).toBe(1);
    expect(hote.appels).toEqual(['tirer_mutations_wifi', 'confirmer_mutations_wifi', 'maj_snapshot_wifi']);
    expect(hote.attente).toEqual([]);
    expect(hote.copie[TABLE]).toHaveLength(1);
    // Status keys from the pull; a pull without `demandes` keeps the list shown.
    expect(racine.etat).toMatchObject({ actif: true, revision: 9, sessions: [{ token: 't' }], demandes: [] });
  });

  it('le même op_uuid déjà en base : aucune entrée de journal, mais recompte et publication', async () => {
    await baseLocale.table(TABLE).put({ id: 'm1', op_uuid: 'op-m1', version_enregistrement: 4, nom_entrepreneur: 'Déjà' });
    hote.tirages.push({ mutations: [upsert('m1')] });
    await creerPiloteProprietaire(ports()).tirerEtAppliquerMutations();

    expect(await journal()).toEqual([]);
    expect(await baseLocale.table(TABLE).get('m1')).toMatchObject({ nom_entrepreneur: 'Déjà', version_enregistrement: 4 });
    expect(racine.recomptes).toBe(1);
    expect(hote.publications).toHaveLength(1);
  });

  it('une suppression laisse une pierre tombale et une entrée au nom du collaborateur', async () => {
    await baseLocale.table(TABLE).put({ id: 'm1', op_uuid: 'x', version_enregistrement: 3 });
    hote.tirages.push({ mutations: [{ type: 'delete', table: TABLE, id: 'm1', op_uuid: 'op-d', utilisateur: 'gest', base_version: 3 }] });
    await creerPiloteProprietaire(ports()).tirerEtAppliquerMutations();

    expect(await baseLocale.table(TABLE).get('m1')).toBeUndefined();
    expect((hote.publications[0].tombstones as unknown[])[0]).toMatchObject({ table: TABLE, id: 'm1', deleted_by: 'gest' });
    expect((await journal()).map((e) => [e.utilisateur, e.action, e.cible])).toEqual([['gest', 'SUPPRESSION_GROUPEE', TABLE]]);
    expect(racine.conflits).toEqual([]);
  });

  it.each([
    ['faite sur une version plus ancienne', 2],
    ['sans version connue (hôte ou page plus anciens)', undefined],
  ])('une suppression %s d’une fiche modifiée depuis par le patron attend en conflit ; la fiche reste publiée', async (_cas, base) => {
    const ligne = { id: 'm1', op_uuid: 'op-patron', version_enregistrement: 3, nom_entrepreneur: 'Patron' };
    await baseLocale.table(TABLE).put(ligne);
    hote.tirages.push({ mutations: [{ type: 'delete', table: TABLE, id: 'm1', op_uuid: 'op-d', utilisateur: 'gest', base_version: base }] });
    await creerPiloteProprietaire(ports()).tirerEtAppliquerMutations();

    expect(await baseLocale.table(TABLE).get('m1')).toEqual(ligne);
    expect(await journal()).toEqual([]);
    const conflit = { table: TABLE, id: 'm1', local: ligne, distant: { id: 'm1', op_uuid: 'op-d' }, source: 'wifi', enBase: true, supprime: { deleted_by: 'gest' } };
    expect(racine.conflits).toEqual([conflit]);
    expect((await baseLocale.meta.get('conflits_en_attente'))?.valeur).toEqual([conflit]);
    expect(hote.publications[0].tombstones).toEqual([]);
    expect((hote.publications[0].tables as Record<string, unknown[]>)[TABLE]).toEqual([expect.objectContaining({ id: 'm1', nom_entrepreneur: 'Patron' })]);
  });

  it('un changement venu d’un collaborateur ne fait ni exemple ni fiche de formation', async () => {
    await baseLocale.table(TABLE).put({ id: 'm1', op_uuid: 'x', version_enregistrement: 2, est_exemple: false, est_formation: false });
    hote.tirages.push({
      mutations: [
        upsert('m1', { record: { id: 'm1', op_uuid: 'op-a', est_exemple: true, est_formation: true } }),
        upsert('m2', { record: { id: 'm2', op_uuid: 'op-b', est_exemple: true, est_formation: true } }),
      ],
    });
    await creerPiloteProprietaire(ports()).tirerEtAppliquerMutations();
    expect(await baseLocale.table(TABLE).get('m1')).toMatchObject({ version_enregistrement: 3, est_exemple: false, est_formation: false });
    expect(await baseLocale.table(TABLE).get('m2')).toMatchObject({ version_enregistrement: 1, est_exemple: false, est_formation: false });
  });

  it('une entrée visant une autre table est écartée pour de bon, les autres passent', async () => {
    hote.tirages.push({
      mutations: [
        { type: 'upsert', table: 'comptes', record: { id: 'c9', role: 'proprietaire', actif: true } },
        upsert('m1'),
        { type: 'delete', table: 'journal', id: 'x' },
      ],
    });
    await creerPiloteProprietaire(ports()).tirerEtAppliquerMutations();

    expect(await baseLocale.comptes.count()).toBe(0);
    expect(await baseLocale.table(TABLE).count()).toBe(1);
    expect(hote.attente).toEqual([]);
    expect(hote.publications).toHaveLength(1);
  });

  it('comptes_maj vide ne change rien ; non vide, seulement les champs de connexion des comptes actifs', async () => {
    await baseLocale.comptes.bulkPut([
      { id: 'c1', identifiant: 'awa', role: 'operateur', actif: true, sel_hex: 'aa', pin_hash_hex: 'p0', premier_acces: true },
      { id: 'c2', identifiant: 'ibra', role: 'lecteur', actif: false, reconnect_secret: '' },
    ]);
    const pilote = creerPiloteProprietaire(ports());
    hote.tirages.push({ comptes_maj: [] });
    await pilote.tirerEtAppliquerMutations();
    expect(racine.comptes).toBeNull();

    hote.tirages.push({
      comptes_maj: [
        { id: 'c1', role: 'gestionnaire', sel_hex: 'bb', pin_hash_hex: 'p1', mot_de_passe_hash_hex: 'm1', premier_acces: false },
        { id: 'c2', actif: true, reconnect_secret: 'ancien' },
        { id: 'c3', identifiant: 'intrus', role: 'proprietaire', actif: true },
      ],
    });
    await pilote.tirerEtAppliquerMutations();
    expect(await baseLocale.comptes.toArray()).toEqual([
      { id: 'c1', identifiant: 'awa', role: 'operateur', actif: true, sel_hex: 'bb', pin_hash_hex: 'p1', mot_de_passe_hash_hex: 'm1', premier_acces: false },
      { id: 'c2', identifiant: 'ibra', role: 'lecteur', actif: false, reconnect_secret: '' },
    ]);
    expect(racine.comptes).toHaveLength(2);
  });

  it('invitations : statut de l’hôte, nouvelle invitation gardée, liste vide de l’hôte vide ce qu’il avait', async () => {
    const inv = (code: string, statut = 'active') => ({ code, collaborateur_id: 'c1', statut, expire_le: '2026-01-01T10:15:00.000Z' });
    await baseLocale.meta.put({ cle: CLE_INVITATIONS_EQUIPE, valeur: [inv('222222'), inv('111111')] });
    const pilote = creerPiloteProprietaire(ports());

    await pilote.tirerEtAppliquerMutations(); // pushes both invitations
    expect((hote.publications[0].invitations as Array<Record<string, unknown>>).map((i) => i.expire_le_ms)).toEqual([
      Date.UTC(2026, 0, 1, 10, 15),
      Date.UTC(2026, 0, 1, 10, 15),
    ]);
    await pilote.tirerEtAppliquerMutations(); // nothing changed on the host: it holds both

    // Made by the owner after the host's copy, then the host reports its own changes.
    await baseLocale.meta.put({ cle: CLE_INVITATIONS_EQUIPE, valeur: [inv('333333'), inv('222222'), inv('111111')] });
    hote.tirages.push({ invitations_maj: [inv('222222'), inv('111111', 'consommee')] });
    await pilote.tirerEtAppliquerMutations();
    expect(racine.invitations).toEqual([inv('333333'), inv('222222'), inv('111111', 'consommee')]);

    // The next pull shows the host took that list; then it reports it holds none.
    hote.tirages.push({}, { invitations_maj: [] });
    await pilote.tirerEtAppliquerMutations();
    await pilote.tirerEtAppliquerMutations();
    expect((await baseLocale.meta.get(CLE_INVITATIONS_EQUIPE))?.valeur).toEqual([]);
    expect(racine.invitations).toEqual([]);
  });

  it('dans un navigateur sans hôte natif, aucun cycle', async () => {
    delete g[nomsPontBureau.global];
    const appel = vi.fn();
    g.fetch = appel;
    await creerPiloteProprietaire(ports()).tirerEtAppliquerMutations();
    expect(appel).not.toHaveBeenCalled();
    expect(await baseLocale.journal.count()).toBe(0);
  });

  it('un appel pendant un cycle reçoit la promesse de ce cycle', async () => {
    const pilote = creerPiloteProprietaire(ports());
    const a = pilote.tirerEtAppliquerMutations();
    const b = pilote.tirerEtAppliquerMutations();
    expect(b).toBe(a);
    await a;
    expect(hote.appels.filter((n) => n === 'tirer_mutations_wifi')).toHaveLength(1);
  });

  it('cycleApresAppel attend le cycle en cours, puis en tire un nouveau', async () => {
    const pilote = creerPiloteProprietaire(ports());
    const enCours = pilote.tirerEtAppliquerMutations();
    // A change the host takes after the running cycle's pull: only a later pull brings it back.
    hote.tirages.push({ invitations_maj: [] });
    await pilote.cycleApresAppel();
    await enCours;
    expect(hote.appels.filter((n) => n === 'tirer_mutations_wifi')).toHaveLength(2);
    expect(racine.invitations).toEqual([]);
  });

  it('un tirage refusé (503) ne publie rien et ne touche pas la base', async () => {
    hote.tirageEchoue = true;
    await creerPiloteProprietaire(ports()).tirerEtAppliquerMutations();
    expect(hote.appels).toEqual(['tirer_mutations_wifi']);
    expect(racine.message).toBe('');
  });
});

describe('publication au repos, base suivie', () => {
  it('un cycle sans rien de neuf ne pousse pas ; une écriture, un tirage, de nouvelles sources ou quinze cycles, si', async () => {
    const pilote = creerPiloteProprietaire(ports());
    const arreter = pilote.suivreModifications();
    const cycles = async (n: number) => {
      for (let i = 0; i < n; i++) await pilote.tirerEtAppliquerMutations();
    };
    await cycles(2);
    expect(hote.publications).toHaveLength(1);

    await baseLocale.table(TABLE).put({ id: 'x', op_uuid: 'o', version_enregistrement: 1 });
    await cycles(2);
    expect(hote.publications).toHaveLength(2);

    // Already applied (same op_uuid): nothing written, yet the host's copy must take the owner's row.
    hote.tirages.push({ mutations: [upsert('x', { record: { id: 'x', op_uuid: 'o' } })] });
    await cycles(1);
    expect(hote.publications).toHaveLength(3);

    SOURCES.listeInvitations = [];
    await cycles(1);
    expect(hote.publications).toHaveLength(4);

    await cycles(14);
    expect(hote.publications).toHaveLength(4);
    await cycles(1);
    expect(hote.publications).toHaveLength(5);

    arreter();
    await cycles(1);
    expect(hote.publications).toHaveLength(6);
  });
});

describe('publication par tables : la copie de l’hôte reste celle de la base du patron', () => {
  const T2 = modulesMetier[3].table;
  /** The owner's module rows as a snapshot carries them: training records left out. */
  async function tablesDuPatron() {
    const tables: Record<string, unknown[]> = {};
    for (const m of modulesMetier) tables[m.table] = (await baseLocale.table(m.table).toArray()).filter((l) => l.est_formation !== true);
    return tables;
  }
  const envoyees = () => Object.keys((hote.publications.at(-1)?.tables ?? {}) as object).sort();
  const toutes = modulesMetier.map((m) => m.table).sort();

  /** A followed pilot whose host holds the owner's two rows, both tables pushed once. */
  async function depart() {
    await baseLocale.table(TABLE).bulkPut([
      { id: 'a', op_uuid: 'op-a', version_enregistrement: 1, nom_entrepreneur: 'Awa' },
      { id: 'b', op_uuid: 'op-b', version_enregistrement: 1, nom_entrepreneur: 'Bakary' },
    ]);
    await baseLocale.table(T2).put({ id: 'r', op_uuid: 'op-r', version_enregistrement: 1, titre_rencontre: 'Rencontre' });
    const pilote = creerPiloteProprietaire(ports());
    pilote.suivreModifications();
    await pilote.tirerEtAppliquerMutations();
    expect(envoyees()).toEqual(toutes);
    return pilote;
  }

  it.each<[string, () => Promise<unknown>, string[]]>([
    ['une fiche enregistrée par le patron', () => enregistrerFiche(T2, { id: 'r2', titre_rencontre: 'Nouvelle' }, 'patron'), [T2]],
    ['une suppression du patron', () => supprimerFiches(TABLE, ['a'], 'patron'), [TABLE]],
    ['une fiche de formation, laissée hors de la copie', () => enregistrerFiche(TABLE, { id: 'f', nom_entrepreneur: 'Exercice' }, 'patron', true), [TABLE]],
    ['les exemples chargés', () => genererExemples('patron'), toutes],
    ['une restauration', () => restaurerSauvegarde({ [TABLE]: [{ id: 'z', op_uuid: 'op-z', nom_entrepreneur: 'Restaurée' }] }, 'patron'), [TABLE]],
    [
      'un paquet importé',
      () => appliquerPaquetSync(lirePaquetSync(JSON.stringify({ tables: { [T2]: [{ id: 'p', version_enregistrement: 1 }] } })), 'patron'),
      [T2],
    ],
    [
      'une écriture d’une autre fenêtre',
      async () => {
        const autre = new BaseZorvel(baseLocale.name, catalogueModules);
        await autre.table(T2).put({ id: 'r', op_uuid: 'op-r2', version_enregistrement: 2, titre_rencontre: 'Autre fenêtre' });
        autre.close();
      },
      [T2],
    ],
  ])('%s : la publication suivante porte les tables changées, garde les autres', async (_cas, faire, attendues) => {
    const pilote = await depart();
    await faire();
    await pilote.tirerEtAppliquerMutations();
    expect(envoyees()).toEqual([...attendues].sort());
    expect(hote.copie).toEqual(await tablesDuPatron());
  });

  it('un tirage : ses tables partent, écrites ou non (déjà en base, en conflit), les autres restent chez l’hôte', async () => {
    const pilote = await depart();
    // Already stored: nothing written, yet the host's copy took the collaborator's row.
    hote.tirages.push({ mutations: [upsert('b', { op_uuid: 'op-b', record: { id: 'b', op_uuid: 'op-b', nom_entrepreneur: 'Bakary (hôte)' } })] });
    await pilote.tirerEtAppliquerMutations();
    expect(envoyees()).toEqual([TABLE]);
    expect(hote.copie).toEqual(await tablesDuPatron());
    // A deletion pulled for the other table: gone from the copy, the first table kept as it was.
    hote.tirages.push({ mutations: [{ type: 'delete', table: T2, id: 'r', op_uuid: 'op-d', utilisateur: 'gest', base_op: 'op-r' }] });
    await pilote.tirerEtAppliquerMutations();
    expect(envoyees()).toEqual([T2]);
    expect(hote.copie[T2]).toEqual([]);
    expect(hote.copie).toEqual(await tablesDuPatron());
  });

  it('l’hôte ne détient plus ce que la fenêtre croit (une autre a publié) : tout part aussitôt ; après un échec aussi', async () => {
    const pilote = await depart();
    hote.jetons[TABLE] = 'publiée par une autre fenêtre';
    await enregistrerFiche(T2, { id: 'r3', titre_rencontre: 'Encore' }, 'patron');
    await pilote.tirerEtAppliquerMutations();
    expect(hote.publications.at(-2)?.tables_gardees).toBeDefined();
    expect(hote.publications.at(-1)?.tables_gardees).toBeUndefined();
    expect(envoyees()).toEqual(toutes);
    expect(hote.copie).toEqual(await tablesDuPatron());

    // A push lost on the way: the next one sends every table.
    const invoke = (g[nomsPontBureau.global] as { core: { invoke: (n: string, a: Record<string, unknown>) => Promise<unknown> } }).core.invoke;
    g[nomsPontBureau.global] = { core: { invoke: (n: string, a: Record<string, unknown>) => (n === 'maj_snapshot_wifi' ? Promise.reject('coupure') : invoke(n, a)) } };
    await enregistrerFiche(T2, { id: 'r4', titre_rencontre: 'Perdue' }, 'patron');
    await pilote.tirerEtAppliquerMutations();
    g[nomsPontBureau.global] = { core: { invoke } };
    await pilote.tirerEtAppliquerMutations();
    expect(envoyees()).toEqual(toutes);
    expect(hote.copie).toEqual(await tablesDuPatron());
  });

  it('sans suivi, chaque publication relit et envoie tout ; suivie, d’abord tout, puis ce qui change', async () => {
    await baseLocale.table(TABLE).put({ id: 'a', op_uuid: 'op-a', version_enregistrement: 1 });
    const pilote = creerPiloteProprietaire(ports());
    for (const id of ['b', 'c']) {
      // Unseen: nothing follows the database.
      await baseLocale.table(TABLE).put({ id, op_uuid: `op-${id}`, version_enregistrement: 1 });
      await pilote.tirerEtAppliquerMutations();
      expect(envoyees()).toEqual(toutes);
      expect(hote.copie).toEqual(await tablesDuPatron());
    }
    // Followed again: what was written in between was not seen, so the next cycle pushes everything.
    const publiees = hote.publications.length;
    const arreter = pilote.suivreModifications();
    await pilote.tirerEtAppliquerMutations();
    expect(hote.publications.length).toBe(publiees + 1);
    expect(envoyees()).toEqual(toutes);
    await baseLocale.table(T2).put({ id: 'r', op_uuid: 'op-r', version_enregistrement: 1 });
    await pilote.tirerEtAppliquerMutations();
    expect(envoyees()).toEqual([T2]);
    expect(hote.copie).toEqual(await tablesDuPatron());
    arreter();
  });
});

describe('tirage en deux temps', () => {
  it('par lots d’une transaction, chacun confirmé après son écriture ; tant que l’hôte en a encore, il tire encore ; publie après', async () => {
    hote.parTirage = 400;
    hote.tirages.push({ mutations: Array.from({ length: 900 }, (_, i) => upsert(`m${i}`)) });
    await creerPiloteProprietaire(ports()).tirerEtAppliquerMutations();

    expect(await baseLocale.table(TABLE).count()).toBe(900);
    expect(hote.attente).toEqual([]);
    // 400 pulled: 250 + 150; 400 more: 250 + 150; the last 100.
    expect(hote.confirmations).toEqual([250, 400, 650, 800, 900]);
    expect(hote.appels.filter((n) => n === 'tirer_mutations_wifi')).toHaveLength(3);
    expect(hote.appels.at(-1)).toBe('maj_snapshot_wifi');
    expect(hote.publications).toHaveLength(1);
    expect(await baseLocale.journal.count()).toBe(900);
    expect(localStorage.length).toBe(0);
  });

  it('une confirmation perdue : les mêmes entrées reviennent et ne s’écrivent pas deux fois, deux modifications de suite comprises', async () => {
    await baseLocale.table(TABLE).put({ id: 'm1', op_uuid: 'op-0', version_enregistrement: 1 });
    const deux = [
      upsert('m1', { op_uuid: 'op-1', record: { id: 'm1', op_uuid: 'op-1', nom_entrepreneur: 'première' }, base_op: 'op-0' }),
      upsert('m1', { op_uuid: 'op-2', record: { id: 'm1', op_uuid: 'op-2', nom_entrepreneur: 'seconde' }, base_op: 'op-1' }),
    ];
    hote.tirages.push({ mutations: deux });
    const perdre = { actif: true };
    const invoke = (g[nomsPontBureau.global] as { core: { invoke: (n: string, a: Record<string, unknown>) => Promise<unknown> } }).core.invoke;
    g[nomsPontBureau.global] = {
      core: { invoke: (n: string, a: Record<string, unknown>) => (n === 'confirmer_mutations_wifi' && perdre.actif ? Promise.reject('coupure') : invoke(n, a)) },
    };
    await creerPiloteProprietaire(ports()).tirerEtAppliquerMutations();
    expect(hote.attente).toHaveLength(2);

    perdre.actif = false;
    await creerPiloteProprietaire(ports()).tirerEtAppliquerMutations(); // a new page: memory is gone
    expect(await baseLocale.table(TABLE).get('m1')).toMatchObject({ nom_entrepreneur: 'seconde', version_enregistrement: 3 });
    expect((await journal()).map((e) => e.details)).toEqual(['version=2', 'version=3']);
    expect(racine.conflits).toEqual([]);
    expect(await baseLocale.meta.get('conflits_en_attente')).toBeUndefined();
    expect(hote.attente).toEqual([]);
  });
});

describe('modifications en attente quand une écriture échoue', () => {
  /** Makes IndexedDB refuse the put of one record id while `actif` holds. */
  function refuserEcriture(id: string) {
    const etat = { actif: true };
    const original = IDBObjectStore.prototype.put;
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function (this: IDBObjectStore, valeur: unknown, cle?: IDBValidKey) {
      if (etat.actif && (valeur as { id?: unknown })?.id === id) throw new DOMException('Quota dépassé', 'QuotaExceededError');
      return original.call(this, valeur, cle);
    });
    return etat;
  }

  it('le lot refusé reste chez l’hôte, non confirmé, rien publié ; après trois cycles le message ; puis tout, dans l’ordre', async () => {
    const refus = refuserEcriture('m2');
    const pilote = creerPiloteProprietaire(ports());
    hote.tirages.push({
      mutations: [upsert('m1'), upsert('m2'), upsert('m3')],
      invitations_maj: [{ code: '111111', collaborateur_id: 'c1', statut: 'consommee' }],
    });
    await pilote.tirerEtAppliquerMutations();

    // The whole transaction is undone: the host still holds the three entries.
    expect(await baseLocale.table(TABLE).count()).toBe(0);
    expect(hote.attente.map((m) => m.op_uuid)).toEqual(['op-m1', 'op-m2', 'op-m3']);
    expect(hote.confirmations).toEqual([]);
    expect(hote.publications).toHaveLength(0);
    expect(racine.invitations).toEqual([]); // merged first, in their own transaction

    hote.tirages.push({ mutations: [upsert('m4')] });
    await pilote.tirerEtAppliquerMutations();
    expect(racine.message).toBe('');
    await pilote.tirerEtAppliquerMutations();
    expect(racine.message.startsWith(MESSAGES_PILOTE.prefixeEnAttente)).toBe(true);
    expect(racine.message).toContain('Quota dépassé');
    expect(hote.publications).toHaveLength(0);

    refus.actif = false;
    await creerPiloteProprietaire(ports()).tirerEtAppliquerMutations(); // also after a reload
    const lignes = await baseLocale.table(TABLE).orderBy('cree_le').toArray();
    expect(lignes.map((l) => l.id)).toEqual(['m1', 'm2', 'm3', 'm4']);
    expect(hote.attente).toEqual([]);
    expect(hote.publications).toHaveLength(1);
    expect(localStorage.length).toBe(0);
  });
});

describe('deciderDemande', () => {
  it('accepte : statut de l’hôte, cycle, journal et message', async () => {
    hote.decision = (args) => JSON.stringify({ ...etatWifiInactif, actif: true, revision: 11, args });
    await creerPiloteProprietaire(ports()).deciderDemande('dem-0123456789abcdef', true, 'Awa Kouba');

    expect(hote.appels).toEqual(['decider_demande_wifi', 'tirer_mutations_wifi', 'maj_snapshot_wifi']);
    expect((await journal()).map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ['patron', 'APPROBATION_WIFI', 'Awa Kouba', 'dem-01234567'],
    ]);
    expect(racine.message).toBe("Awa Kouba est connecté à l'équipe : données et droits synchronisés.");
  });

  it('refuse, sans compte déverrouillé : « proprietaire »', async () => {
    racine.identifiant = null;
    await creerPiloteProprietaire(ports()).deciderDemande('dem-1', false, 'Awa');
    expect((await journal()).map((e) => [e.utilisateur, e.action, e.details])).toEqual([['proprietaire', 'REFUS_WIFI', 'dem-1']]);
    expect(racine.message).toBe('Demande de Awa refusée.');
  });

  it('un échec de l’hôte : le message d’échec, rien au journal ; un double clic ne décide qu’une fois', async () => {
    let n = 0;
    hote.decision = () => {
      n++;
      throw 'hôte indisponible';
    };
    const pilote = creerPiloteProprietaire(ports());
    await Promise.all([pilote.deciderDemande('dem-1', true, 'Awa'), pilote.deciderDemande('dem-1', true, 'Awa')]);
    expect(n).toBe(1);
    expect(racine.message).toBe('Impossible de traiter cette demande pour le moment.');
    expect(await journal()).toEqual([]);
  });
});

describe('demarrerPartageWifi', () => {
  it('démarre sur 47820 avec un instantané frais et rend le statut', async () => {
    await baseLocale.table(TABLE).put({ id: 'm1', op_uuid: 'o', version_enregistrement: 2 });
    const etat = await creerPiloteProprietaire(ports()).demarrerPartageWifi();
    expect(etat).toMatchObject({ actif: true, url_base: 'http://10.0.0.5:47820' });
    expect(hote.publications[0]).toMatchObject({ port: 47820, app_nom: 'ZORVEL Farnolt Pro', tables: { [TABLE]: [{ id: 'm1' }] } });
  });
});

describe('arreterPartageWifi', () => {
  it('arrête, puis tire une dernière fois même hôte arrêté, et laisse un statut inactif', async () => {
    hote.tirages.push({ mutations: [upsert('m1')] });
    await creerPiloteProprietaire(ports()).arreterPartageWifi();
    expect(hote.appels.slice(0, 2)).toEqual(['arreter_serveur_wifi', 'tirer_mutations_wifi']);
    expect(await baseLocale.table(TABLE).get('m1')).toBeDefined();
    expect(racine.etat).toEqual(etatWifiInactif);
  });

  it('un arrêt refusé rejette et ne tire rien', async () => {
    g[nomsPontBureau.global] = { core: { invoke: async () => Promise.reject('refus') } };
    await expect(creerPiloteProprietaire(ports()).arreterPartageWifi()).rejects.toThrow('refus');
    expect(racine.etat.actif).toBe(true);
  });
});

describe('construireSnapshotWifi', () => {
  it('les huit clés, les comptes entiers, expire_le_ms, sans les fiches de formation', async () => {
    await baseLocale.comptes.put({ id: 'c1', identifiant: 'awa', sel_hex: 'aa', pin_hash_hex: 'bb', reconnect_secret: 's' });
    await baseLocale.parametres.put({ cle: 'structure', valeur: { nomOrganisme: 'Club Ndiaye' } });
    await baseLocale.meta.put({
      cle: CLE_INVITATIONS_EQUIPE,
      valeur: [
        { code: '1', expire_le_ms: 42, expire_le: '2030-01-01T00:00:00.000Z' },
        { code: '2', expire_le: '2026-03-01T08:00:00.000Z' },
        { code: '3', expire_le: 'demain' },
        { code: '4' },
      ],
    });
    await baseLocale.table(TABLE).bulkPut([
      { id: 'r', est_formation: false },
      { id: 'f', est_formation: true },
    ]);
    const s = JSON.parse(await construireSnapshotWifi(ports().sourcesSnapshot()));

    // The eight keys, then the token of each table's text (a later push may keep a table by it).
    expect(Object.keys(s)).toEqual(['app_nom', 'app_version', 'identifiant_paquet', 'structure', 'comptes', 'invitations', 'tables', 'tombstones', 'jetons_tables']);
    expect(Object.keys(s.jetons_tables)).toEqual(modulesMetier.map((m) => m.table));
    expect(s).toMatchObject({ app_nom: 'ZORVEL Farnolt Pro', app_version: '2.2.0', identifiant_paquet: 'com.zorvel.farnolt' });
    expect(s.structure).toEqual({ nomOrganisme: 'Club Ndiaye', devise: 'XAF' });
    expect(s.comptes).toEqual([{ id: 'c1', identifiant: 'awa', sel_hex: 'aa', pin_hash_hex: 'bb', reconnect_secret: 's' }]);
    expect(s.invitations.map((i: { expire_le_ms: unknown }) => i.expire_le_ms)).toEqual([42, Date.UTC(2026, 2, 1, 8), null, null]);
    expect(Object.keys(s.tables)).toEqual(modulesMetier.map((m) => m.table));
    expect(s.tables[TABLE]).toEqual([{ id: 'r', est_formation: false }]);
    expect(s.tombstones).toEqual([]);
  });

  it('sans ligne de réglages, la structure courante ; sans liste stockée, celle de la racine', async () => {
    const s = JSON.parse(
      await construireSnapshotWifi({
        structureParDefaut: { a: 1 },
        structureCourante: { nomOrganisme: 'Courante' },
        listeInvitations: [{ code: '9', expire_le_ms: 5 }],
      }),
    );
    expect(s.structure).toEqual({ nomOrganisme: 'Courante' });
    expect(s.invitations).toEqual([{ code: '9', expire_le_ms: 5 }]);
  });
});
