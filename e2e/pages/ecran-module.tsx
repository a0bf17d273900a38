// Mounts the record screen with the props the root component gives it, and lets browser tests and
// benchmarks change them (`window.ecranTest.afficher`) and write records (`window.magasin`) in the
// page. `verrouillerTable` holds a read-write transaction open on a module table, so that reads of
// that table wait until `relacher()` is called. With `collaborateur`, the screen's outside writer is
// a fake of the collaborator's client: it records each operation, answers from `collab.reponses`
// (else `{ ok: true }`) and, like the root, lays an accepted or queued change over the working copy.
import { StrictMode, useSyncExternalStore } from 'react';
import { createRoot } from 'react-dom/client';
import { modulesMetier } from '../../web/modules/definitions';
import { EcranModule, type ProprietesEcranModule } from '../../web/records/EcranModule';
import type { OperationExterne, ResultatMutationExterne } from '../../web/records/ecriture';
import * as magasin from '../../web/store';
import '../../web/assets/style.css';

export interface ReglagesPage {
  moduleId: string;
  role?: string | null;
  devise?: string;
  modeFormation?: boolean;
  tablesExternes?: ProprietesEcranModule['tablesExternes'];
  /** Points the module at a table that is not a module table: every read fails. */
  tableCassee?: boolean;
  theme?: 'clair' | 'sombre';
  /** A collaborator's device: changes go to `onMutationExterne`. */
  collaborateur?: boolean;
  /** The root offers "S'entraîner sur ce formulaire". */
  entrainement?: boolean;
}

/** What the fake client and the root's callbacks saw. */
const collab = {
  operations: [] as OperationExterne[],
  reponses: [] as ResultatMutationExterne[],
  /** Each answer waits until the test calls `liberer()`, when set. */
  retenir: false,
  enAttente: [] as (() => void)[],
  liberer() {
    collab.enAttente.splice(0).forEach((f) => f());
  },
  donneesModifiees: 0,
  vues: [] as [string, string][],
  modifie: [] as boolean[],
  entrainements: [] as string[],
};

function appliquer(op: OperationExterne) {
  const tables = { ...(reglages.tablesExternes ?? {}) } as Record<string, unknown[]>;
  const lignes = [...(tables[op.table] ?? [])] as Record<string, unknown>[];
  if (op.type === 'upsert') {
    const i = lignes.findIndex((l) => l.id === op.record.id);
    if (i >= 0) lignes[i] = op.record;
    else lignes.unshift(op.record);
  } else {
    tables[op.table] = lignes.filter((l) => l.id !== op.id);
    return afficher({ tablesExternes: tables });
  }
  tables[op.table] = lignes;
  afficher({ tablesExternes: tables });
}

async function onMutationExterne(op: OperationExterne): Promise<ResultatMutationExterne> {
  collab.operations.push(JSON.parse(JSON.stringify(op)));
  if (collab.retenir) await new Promise<void>((fin) => collab.enAttente.push(fin));
  const reponse = collab.reponses.shift() ?? { ok: true };
  if (reponse.ok || reponse.horsLigne) appliquer(op);
  return reponse;
}

const rappels = {
  onDonneesModifiees: () => void collab.donneesModifiees++,
  onVueChange: (vue: string, titre: string) => void collab.vues.push([vue, titre]),
  onDirtyChange: (m: boolean) => void collab.modifie.push(m),
  onEntrainerFormulaire: (id: string) => void collab.entrainements.push(id),
}

let reglages: ReglagesPage = { moduleId: new URLSearchParams(location.search).get('module') ?? 'module1', role: 'proprietaire' };
const abonnes = new Set<() => void>();

function afficher(nouveaux: Partial<ReglagesPage>) {
  reglages = { ...reglages, ...nouveaux };
  document.documentElement.dataset.theme = reglages.theme ?? 'clair';
  abonnes.forEach((f) => f());
}

function verrouillerTable(nom: string): { relacher(): void } {
  const tx = magasin.baseLocale.backendDB().transaction([nom], 'readwrite');
  const store = tx.objectStore(nom);
  let relache = false;
  // A transaction lives while it has requests: keep asking until released.
  const tourner = () => {
    if (!relache) store.count().onsuccess = tourner;
  };
  tourner();
  return { relacher: () => (relache = true) };
}

function Page() {
  const r = useSyncExternalStore(
    (f) => (abonnes.add(f), () => abonnes.delete(f)),
    () => reglages,
  );
  // Any other id stands for another screen of the root: the record screen goes away.
  const module = modulesMetier.find((m) => m.id === r.moduleId);
  if (!module) return null;
  const config = r.tableCassee ? { ...module, table: 'comptes' } : module;
  return (
    <main className="zorvel-main">
      <EcranModule
        config={config}
        role={r.role}
        devise={r.devise ?? 'FCFA'}
        modeFormation={r.modeFormation ?? false}
        tablesExternes={r.tablesExternes}
        utilisateur="proprietaire"
        onMutationExterne={r.collaborateur ? onMutationExterne : undefined}
        onDonneesModifiees={rappels.onDonneesModifiees}
        onVueChange={rappels.onVueChange}
        onDirtyChange={rappels.onDirtyChange}
        onEntrainerFormulaire={r.entrainement ? rappels.onEntrainerFormulaire : undefined}
      />
    </main>
  );
}

declare global {
  interface Window {
    magasin: typeof magasin;
    ecranTest: { afficher: typeof afficher; verrouillerTable: typeof verrouillerTable; collab: typeof collab };
  }
}
window.magasin = magasin;
// No frame header on this page: bars that stick under it stick to the top here.
document.documentElement.style.setProperty('--zorvel-header-h', '0px');
window.ecranTest = { afficher, verrouillerTable, collab };

void magasin.baseLocale.open().then(() => {
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <Page />
    </StrictMode>,
  );
  document.body.dataset.pret = '1';
});
