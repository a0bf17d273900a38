// Mounts the updates screen as the root mounts it for an unlocked owner ("chef"), inside the
// application's main area; ?theme=sombre draws it dark. The journal and the meta rows are read by the
// test through `window.zorvelEssai`.
import { StrictMode, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { EcranMisesAJour } from '../../web/updates/EcranMisesAJour';
import { baseLocale } from '../../web/store';
import '../../web/assets/style.css';

const theme = new URLSearchParams(location.search).get('theme');
if (theme === 'sombre') document.documentElement.dataset.theme = 'sombre';

Object.assign(window, {
  zorvelEssai: {
    journal: async () => (await baseLocale.journal.orderBy('horodatage').toArray()).map((e) => [e.utilisateur, e.action, e.cible, e.details]),
    meta: async (cle: string) => (await baseLocale.meta.get(cle))?.valeur ?? null,
  },
});

function Page() {
  const [rappelsAcquittes, setRappels] = useState(0);
  return (
    <main className="zorvel-main">
      <EcranMisesAJour utilisateur="chef" onRappelAcquitte={() => setRappels((n) => n + 1)} />
      <output data-testid="rappels-acquittes" hidden>
        {rappelsAcquittes}
      </output>
    </main>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Page />
  </StrictMode>,
);
