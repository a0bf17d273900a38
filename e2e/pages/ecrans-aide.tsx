// Mounts the journal, training, help or about screen inside the frame's main area, wired as the
// root wires them: the journal's report in a shell document viewer, practice and navigation
// recorded. Query: ecran=journal|formation|aide|apropos, theme=clair|sombre, apprenant=<full name>,
// secondaire=1 (a collaborator's device: no way to the updates screen), module-nu=1 (a first
// module without required fields or documents).
import '../../web/assets/style.css';
import Dexie from 'dexie';
import { StrictMode, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { structureEssai } from '../../web/documents/documentsEssai';
import { modulesMetier } from '../../web/modules/definitions';
import { estTelephoneCompact } from '../../web/shell/preferences';
import { EcranAide } from '../../web/shell/aide/EcranAide';
import { EcranAPropos } from '../../web/shell/aide/EcranAPropos';
import { EcranFormation } from '../../web/shell/formation/EcranFormation';
import type { ModuleCours } from '../../web/shell/formation/questions';
import { EcranJournal } from '../../web/shell/journal/EcranJournal';
import { useDocumentShell } from '../../web/shell/useDocumentShell';
import VisualiseurShell from '../../web/shell/VisualiseurShell';
import * as magasin from '../../web/store';

Dexie.debug = false;
const q = new URLSearchParams(location.search);
document.documentElement.dataset.theme = q.get('theme') ?? 'clair';

type Action = [string, ...unknown[]];
declare global {
  interface Window {
    magasin: typeof magasin;
    __actions: Action[];
  }
}
window.magasin = magasin;
window.__actions = [];
const noter = (...a: Action) => window.__actions.push(a);

const MODULE_NU: ModuleCours = {
  ...modulesMetier[0],
  nom: 'Carnet libre',
  champs: ['Titre', 'Auteur', 'Lieu', 'Date', 'Texte'].map((libelle) => ({ libelle })),
  documents: [],
};
const modules: readonly ModuleCours[] = q.get('module-nu') === '1' ? [MODULE_NU, ...modulesMetier.slice(1)] : modulesMetier;
const structure = structureEssai();
const misesAJour = q.get('secondaire') === '1' ? undefined : () => noter('mises_a_jour');

function Page() {
  const [resultat, setResultat] = useState('');
  const d = useDocumentShell();
  const ecran = q.get('ecran') ?? 'journal';
  return (
    <div className="zorvel-shell" style={{ paddingBottom: 0 }}>
      <main className="zorvel-main">
        {ecran === 'journal' && (
          <EcranJournal
            structure={structure}
            telephoneCompact={estTelephoneCompact()}
            resultatVerification={resultat}
            onResultatVerification={setResultat}
            onAfficherDocument={d.ouvrirDocumentShell}
          />
        )}
        {ecran === 'formation' && (
          <EcranFormation
            modules={modules}
            apprenant={q.get('apprenant') ?? 'Awa Kouba'}
            structure={structure}
            onDemarrerPratique={(id) => noter('pratique', id)}
          />
        )}
        {ecran === 'aide' && (
          <EcranAide
            modules={modules}
            structure={structure}
            onOuvrirModule={(id) => noter('module', id)}
            onOuvrirFormation={() => noter('formation')}
            onOuvrirMisesAJour={misesAJour}
          />
        )}
        {ecran === 'apropos' && <EcranAPropos onOuvrirMisesAJour={misesAJour} />}
      </main>
      {d.documentShell && (
        <VisualiseurShell
          document={d.documentShell}
          numero={d.numero}
          structure={structure}
          statut={d.statutDocumentShell}
          onChangerOrientation={d.changerOrientationDocumentShell}
          onFermer={d.fermerDocumentShell}
          onStatut={d.signalerStatutDocumentShell}
        />
      )}
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Page />
  </StrictMode>,
);
document.body.dataset.pret = '1';
