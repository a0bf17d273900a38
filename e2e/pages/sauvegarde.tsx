// Stands in for the root component around the encrypted backup and the sync packages: it holds
// the settings, the two message lines and the waiting conflicts, draws the buttons the settings and
// Équipe screens will carry, and mounts the passphrase dialog as the root does. The store is exposed
// as window.magasin so that tests can seed and read each profile's database.
import { StrictMode, useCallback, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { modulesMetier } from '../../web/modules/definitions';
import { ModaleSauvegarde } from '../../web/shell/ModaleSauvegarde';
import { useSauvegardeChiffree } from '../../web/shell/useSauvegardeChiffree';
import * as magasin from '../../web/store';
import { exporterPaquetSync } from '../../web/team/paquet-fichier';
import '../../web/assets/style.css';

declare global {
  interface Window {
    magasin: typeof magasin;
  }
}

const STRUCTURE_DEFAUT = { nomOrganisme: 'Mon Entreprise', paysCode: 'CG', devise: 'FCFA' };

function Page() {
  const [structure, setStructure] = useState<Record<string, unknown>>(STRUCTURE_DEFAUT);
  const [messageParametres, setMessageParametres] = useState('');
  const [messageEquipe, setMessageEquipe] = useState('');
  const [conflits, setConflits] = useState<magasin.ConflitSync[]>([]);
  const [comptages, setComptages] = useState<number[]>([]);

  const recompterFiches = useCallback(async () => {
    const listes = await Promise.all(modulesMetier.map((m) => magasin.baseLocale.tableModule(m.table).toArray()));
    setComptages(listes.map((l) => l.filter((f) => f.est_formation !== true).length));
  }, []);
  const appliquerStructure = useCallback((s: Record<string, unknown>) => setStructure({ ...STRUCTURE_DEFAUT, ...s }), []);

  const sauvegarde = useSauvegardeChiffree({
    structure,
    utilisateur: 'chef',
    appliquerStructure,
    recompterFiches,
    afficherMessage: setMessageParametres,
  });

  return (
    <main style={{ padding: 16, display: 'grid', gap: 12 }}>
      <label className="zorvel-field">
        Entreprise *
        <input
          className="zorvel-input"
          data-testid="param-nom-org"
          value={String(structure.nomOrganisme ?? '')}
          onChange={(e) => setStructure({ ...structure, nomOrganisme: e.currentTarget.value })}
        />
      </label>
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
        <button type="button" className="zorvel-btn primaire" data-testid="btn-exporter-sauvegarde" onClick={sauvegarde.ouvrirExportSauvegarde}>
          Exporter sauvegarde AES-256-GCM
        </button>
        <label className="zorvel-btn">
          Restaurer sauvegarde
          <input
            type="file"
            hidden
            accept="application/json,.json"
            data-testid="input-restaurer-sauvegarde"
            onChange={(e) => void sauvegarde.choisirFichierSauvegarde(e)}
          />
        </label>
      </div>
      <p data-testid="message-parametres">{messageParametres}</p>
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
        <button
          type="button"
          className="zorvel-btn"
          data-testid="btn-exporter-paquet-sync"
          onClick={async () => setMessageEquipe(await exporterPaquetSync())}
        >
          Exporter paquet sync (.json)
        </button>
        <label className="zorvel-btn" data-testid="label-importer-paquet-sync">
          Importer paquet sync (.json)
          <input
            type="file"
            hidden
            accept="application/json"
            data-testid="input-importer-paquet-sync"
            onChange={async (e) => {
              const issue = await magasin.importerPaquetSync(e, 'chef');
              if (issue === null) return;
              await recompterFiches();
              setConflits((c) => [...c, ...issue.conflits]);
              setMessageEquipe(issue.message);
            }}
          />
        </label>
      </div>
      <p data-testid="message-equipe">{messageEquipe}</p>
      <output data-testid="nom-structure">{String(structure.nomOrganisme ?? '')}</output>
      <output data-testid="comptages">{comptages.join(',')}</output>
      <output data-testid="conflits">{conflits.map((c) => `${c.table}:${c.id}`).join(' ')}</output>
      <ModaleSauvegarde
        modale={sauvegarde.modaleSauvegarde}
        enCours={sauvegarde.enCours}
        onChangerPhrase={sauvegarde.modifierPhraseSauvegarde}
        onSoumettre={() => void sauvegarde.traiterModaleSauvegarde()}
        onFermer={sauvegarde.fermerModaleSauvegarde}
      />
    </main>
  );
}

window.magasin = magasin;
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Page />
  </StrictMode>,
);
document.body.dataset.pret = '1';
