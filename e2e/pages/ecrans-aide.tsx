// Mounts the help or about screen inside the frame's main area, wired as the frame wires them, with
// module definitions the catalogue does not hold. Query: ecran=aide|apropos, secondaire=1 (a
// collaborator's device: no way to the updates screen), module-nu=1 (a first module without
// required fields or documents).
import '../../web/assets/style.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { structureEssai } from '../../web/testing/documentsEssai';
import { modulesMetier } from '../../web/modules/definitions';
import { EcranAide } from '../../web/shell/aide/EcranAide';
import { EcranAPropos } from '../../web/shell/aide/EcranAPropos';
import type { ModuleCours } from '../../web/shell/formation/questions';

const q = new URLSearchParams(location.search);

const rien = () => undefined;
const MODULE_NU: ModuleCours = {
  ...modulesMetier[0],
  nom: 'Carnet libre',
  champs: ['Titre', 'Auteur', 'Lieu', 'Date', 'Texte'].map((libelle) => ({ libelle })),
  documents: [],
};
const modules: readonly ModuleCours[] = q.get('module-nu') === '1' ? [MODULE_NU, ...modulesMetier.slice(1)] : modulesMetier;
const misesAJour = q.get('secondaire') === '1' ? undefined : rien;

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <div className="zorvel-shell" style={{ paddingBottom: 0 }}>
      <main className="zorvel-main">
        {q.get('ecran') === 'apropos' ? (
          <EcranAPropos onOuvrirMisesAJour={misesAJour} />
        ) : (
          <EcranAide
            modules={modules}
            structure={structureEssai()}
            onOuvrirModule={rien}
            onOuvrirFormation={rien}
            onOuvrirMisesAJour={misesAJour}
          />
        )}
      </main>
    </div>
  </StrictMode>,
);
document.body.dataset.pret = '1';
