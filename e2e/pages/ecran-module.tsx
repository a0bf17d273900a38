// Mounts the record screen with the props the root component gives it, and lets browser tests and
// benchmarks change them (`window.ecranTest.afficher`) and write records (`window.magasin`) in the
// page. `verrouillerTable` holds a read-write transaction open on a module table, so that reads of
// that table wait until `relacher()` is called.
import { StrictMode, useSyncExternalStore } from 'react';
import { createRoot } from 'react-dom/client';
import { modulesMetier } from '../../web/modules/definitions';
import { EcranModule, type ProprietesEcranModule } from '../../web/modules/ecran/EcranModule';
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
      />
    </main>
  );
}

declare global {
  interface Window {
    magasin: typeof magasin;
    ecranTest: { afficher: typeof afficher; verrouillerTable: typeof verrouillerTable };
  }
}
window.magasin = magasin;
window.ecranTest = { afficher, verrouillerTable };

void magasin.baseLocale.open().then(() => {
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <Page />
    </StrictMode>,
  );
  document.body.dataset.pret = '1';
});
