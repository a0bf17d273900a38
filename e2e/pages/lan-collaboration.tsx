// A collaborator's device as the root runs it: start-up, the join screen until a session opens, then
// the root's collaborator hook (working copy, queue, replay, four-second cycle), the frame's banner
// and the conflict dialog, with the meetings module and a bare edit form in place of the record
// screen (it hands each save to `onMutationExterne` as the record screen does). Tests read the
// stored queue through `window.collab`.
import { StrictMode, useEffect, useRef, useState, type FormEvent } from 'react';
import { createRoot } from 'react-dom/client';
import { EcranRejoindreEquipe } from '../../web/lan/EcranRejoindreEquipe';
import { lireFileHorsLigne, type MutationWifi } from '../../web/lan/file-hors-ligne';
import { ModaleConflitsSync } from '../../web/lan/ModaleConflitsSync';
import type { ChangementExterne, ResultatMutationExterne } from '../../web/lan/pilote-collaborateur';
import { MODULE_RENCONTRES } from '../../web/modules/definitions';
import { BanniereCollaborateur } from '../../web/shell/cadre/Bannieres';
import { demarrerApplication } from '../../web/shell/demarrage';
import { useModeCollaborateur } from '../../web/shell/useModeCollaborateur';
import { uuidV4 } from '../../web/store/aleatoire';
import type { ConflitSync } from '../../web/store/paquet-sync';
import type { CompteUtilisateur } from '../../web/team/roles';
import '../../web/assets/style.css';

const T = MODULE_RENCONTRES.table;
type Ligne = Record<string, unknown>;

interface Collab {
  file(): MutationWifi[];
  /** One snapshot read into the working copy (the queue laid on top). */
  rafraichir(): Promise<void>;
  /** Rows of the working copy per table. */
  tailles(): Record<string, number>;
}
declare global {
  interface Window {
    collab: Collab;
  }
}

const texte = (v: unknown) => (typeof v === 'string' ? v : '');

/** The record screen's write path on a collaborator's device, reduced to an edit of two fields. */
interface ProprietesFormulaire {
  ligne: Ligne | null;
  onMutationExterne(operation: ChangementExterne): Promise<ResultatMutationExterne>;
  onFini(message: string): void;
}

function Formulaire({ ligne, onMutationExterne, onFini }: ProprietesFormulaire) {
  const [titre, setTitre] = useState(texte(ligne?.titre_rencontre));
  const [lieu, setLieu] = useState(texte(ligne?.lieu_accueil));
  const base = ligne ? Number(ligne.version_enregistrement ?? 1) : undefined;
  const enregistrer = async (e: FormEvent) => {
    e.preventDefault();
    const maintenant = new Date().toISOString();
    const record = {
      ...(ligne ?? { code_rencontre: `VLN-${Date.now()}` }),
      titre_rencontre: titre,
      lieu_accueil: lieu,
      id: texte(ligne?.id) || uuidV4(),
      op_uuid: uuidV4(),
      version_enregistrement: (base ?? 0) + 1,
      cree_le: texte(ligne?.cree_le) || maintenant,
      modifie_le: maintenant,
      est_formation: false,
      est_exemple: false,
    };
    // The row the edit was made from, by identity, as the record screen names it.
    const base_op = ligne ? (typeof ligne.op_uuid === 'string' ? ligne.op_uuid : '') : null;
    const r = await onMutationExterne({ type: 'upsert', table: T, record, base_op, base_version: base });
    onFini(r.message ?? (r.ok ? 'Modifications enregistrées.' : 'Enregistrement refusé par l’appareil maître.'));
  };
  return (
    <form className="zorvel-card" data-testid="formulaire-fiche" onSubmit={(e) => void enregistrer(e)} style={{ display: 'grid', gap: 8 }}>
      <label className="zorvel-field">
        Thème de la rencontre
        <input className="zorvel-input" data-testid="champ-titre" value={titre} onChange={(e) => setTitre(e.currentTarget.value)} />
      </label>
      <label className="zorvel-field">
        Lieu ou entreprise hôte
        <input className="zorvel-input" data-testid="champ-lieu" value={lieu} onChange={(e) => setLieu(e.currentTarget.value)} />
      </label>
      <button type="submit" className="zorvel-btn primaire" data-testid="btn-enregistrer">
        Enregistrer
      </button>
    </form>
  );
}

function PageCollaboration() {
  const [utilisateurCourant, setUtilisateurCourant] = useState<CompteUtilisateur | null>(null);
  const [conflitsEnAttente, setConflitsEnAttente] = useState<ConflitSync[]>([]);
  const [message, setMessage] = useState('');
  const [edition, setEdition] = useState<{ ligne: Ligne | null } | null>(null);

  const collab = useModeCollaborateur({
    utilisateurCourant,
    setUtilisateurCourant,
    setStructureCourante: () => {},
    setComptagesModules: () => {},
    marquerActivite: () => {},
    afficherAccueil: () => {},
    setConflitsEnAttente,
    recompterFiches: async () => {},
    setMessageEquipe: setMessage,
  });
  const { initialiser, rafraichirSnapshot } = collab;
  const tables = useRef(collab.tablesSnapshot);
  tables.current = collab.tablesSnapshot;

  useEffect(() => {
    let vivant = true;
    void demarrerApplication().then((r) => {
      if (!vivant || r.mode !== 'collaborateur') return;
      initialiser(r);
      setUtilisateurCourant(r.utilisateur);
    });
    window.collab = {
      file: lireFileHorsLigne,
      rafraichir: () => rafraichirSnapshot(),
      tailles: () => Object.fromEntries(Object.entries(tables.current).map(([t, l]) => [t, l.length])),
    };
    return () => {
      vivant = false;
    };
  }, [initialiser, rafraichirSnapshot]);

  if (!collab.modeSecondaire) return <p>Chargement...</p>;
  if (!utilisateurCourant) {
    const detection = collab.detectionSecondaire;
    return (
      <EcranRejoindreEquipe
        structureNom={texte(detection?.structure_nom)}
        inviteParam={detection?.inviteParam ?? ''}
        messageInitial={collab.messageRejoindre}
        onConnecteWifi={collab.onConnecteWifi}
      />
    );
  }

  const lignes = (collab.tablesSnapshot[T] ?? []) as Ligne[];
  return (
    <div className="zorvel-shell" style={{ display: 'block' }}>
      <BanniereCollaborateur
        synchroEnCours={collab.synchroWifiEnCours}
        joignable={collab.wifiJoignable}
        nomComplet={utilisateurCourant.nom_complet}
        role={utilisateurCourant.role}
        enAttente={collab.fileHorsLigneCourante.length}
        onSynchroniser={() => void collab.synchroniser()}
        onDeconnexion={() => void collab.deconnecterCollaborateur('')}
      />
      <main style={{ padding: 16, display: 'grid', gap: 12 }}>
        <h2 style={{ margin: 0 }}>{MODULE_RENCONTRES.nom}</h2>
        {message && (
          <p className="zorvel-alert-info" data-testid="message-module">
            {message}
          </p>
        )}
        {edition ? (
          <Formulaire
            ligne={edition.ligne}
            onMutationExterne={collab.soumettreMutationExterne}
            onFini={(m) => {
              setMessage(m);
              setEdition(null);
            }}
          />
        ) : (
          <button type="button" className="zorvel-btn" data-testid="btn-nouvelle-fiche" onClick={() => setEdition({ ligne: null })}>
            Nouvelle rencontre
          </button>
        )}
        <div className="zorvel-table-wrap">
          <table className="zorvel-table" data-testid="liste-fiches">
            <thead>
              <tr>
                <th>N° rencontre</th>
                <th>Thème</th>
                <th>Version</th>
                <th>Action</th>
              </tr>
            </thead>
            <tbody>
              {lignes.map((l) => (
                <tr key={texte(l.id)} data-id={texte(l.id)}>
                  <td>{texte(l.code_rencontre)}</td>
                  <td>{texte(l.titre_rencontre)}</td>
                  <td>{String(l.version_enregistrement ?? '')}</td>
                  <td>
                    <button type="button" className="zorvel-btn zorvel-btn-compact" onClick={() => setEdition({ ligne: l })}>
                      Modifier
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </main>
      <ModaleConflitsSync conflits={conflitsEnAttente} onResoudre={collab.resoudreConflit} onFermer={() => setConflitsEnAttente([])} />
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <PageCollaboration />
  </StrictMode>,
);
