// The sending and reading code comes from the owner's host: when the host stopped answering before
// the page fetched it, a change is kept in the offline queue like any change that meets the host
// gone, and a read says "out of reach", never a refusal or a rejection.
import { beforeEach, expect, it, vi } from 'vitest';
import { lireFileHorsLigne, type MutationWifi } from './file-hors-ligne';
import { creerPiloteCollaborateur, TEXTES_COLLABORATEUR, type PortsCollaborateur } from './pilote-collaborateur';

const CODE_PERDU = 'Failed to fetch dynamically imported module';
vi.mock('./envoi-mutation', () => Promise.reject(new TypeError(CODE_PERDU)));
vi.mock('./connexion-collaborateur', () => Promise.reject(new TypeError(CODE_PERDU)));

const T = 'rencontres_club_entrepreneurs';

beforeEach(() => localStorage.clear());

it('sans le code d’envoi : la saisie va en file et se voit ; sans le code de lecture : hors du réseau', async () => {
  const e = { joignable: true, file: [] as readonly MutationWifi[], tables: { [T]: [] as Record<string, unknown>[] } };
  const ports = {
    modeSecondaire: () => true,
    jeton: () => 'jeton',
    changerJeton: () => undefined,
    session: () => 1,
    identifiantCourant: () => 'kadi',
    terminerSession: () => expect.fail('la session reste ouverte'),
    setWifiJoignable: (v: boolean) => (e.joignable = v),
    setSynchroWifiEnCours: () => undefined,
    tablesSnapshot: () => e.tables,
    majTablesSnapshot: (t: typeof e.tables) => (e.tables = t),
    setFileHorsLigneCourante: (f: readonly MutationWifi[]) => (e.file = f),
  } as unknown as PortsCollaborateur;
  const pilote = creerPiloteCollaborateur(ports);

  const fiche = { id: 'r-1', titre_rencontre: 'Atelier', op_uuid: '00000000-0000-4000-8000-000000000001' };
  const r = await pilote.soumettreMutationExterne({ type: 'upsert', table: T, record: fiche, base_version: 0 });
  expect(r).toMatchObject({ ok: true, horsLigne: true, message: TEXTES_COLLABORATEUR.horsLigne });
  expect(lireFileHorsLigne().map((op) => op.op_uuid)).toEqual([fiche.op_uuid]);
  expect(e.file).toHaveLength(1);
  expect(e.tables[T]).toEqual([fiche]);
  expect(e.joignable).toBe(false);

  e.joignable = true;
  await expect(pilote.rafraichirSnapshot()).resolves.toBeUndefined();
  expect(e.joignable).toBe(false);
  // The replay meets the same missing code: the change stays queued.
  await pilote.viderFileHorsLigne();
  expect(lireFileHorsLigne()).toHaveLength(1);
});
