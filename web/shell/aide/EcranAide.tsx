// The offline help: a getting-started page, one page per module built from its definition, and
// the same content as a printable A4 guide.
import { useMemo, useState, type ReactNode } from 'react';
import type { SectionDocument, StructureOrganisation } from '../../documents/modele';
import { dateDuJour } from '../../forms/dates';
import { identiteApplication, telephoneSupportAffiche } from '../../identite';
import type { ModuleCours } from '../formation/questions';
import { ApercuDocumentA4, useEtatApercu, type EtatApercu } from '../formation/VisualiseurDiffere';
import { imageIcone } from '../../ui/icones';
import { champsAIndiquer, documentAssocie, documentGuide, nomFichierGuide, sectionsGuide } from './guide';

interface ProprietesEcranAide {
  modules: readonly ModuleCours[];
  structure: StructureOrganisation;
  onOuvrirModule: (moduleId: string) => void;
  onOuvrirFormation: () => void;
  /** Absent on a collaborator's device: no way to the updates screen there. */
  onOuvrirMisesAJour?: () => void;
}

const LIGNE = { display: 'flex', flexWrap: 'wrap', gap: 8, alignItems: 'center' } as const;
const SUJET_DEMARRAGE = 'demarrage';

export function EcranAide({ modules, structure, onOuvrirModule, onOuvrirFormation, onOuvrirMisesAJour }: ProprietesEcranAide) {
  const [sujet, setSujet] = useState(SUJET_DEMARRAGE);
  const [guideOuvert, setGuideOuvert] = useState(false);
  const etatApercu = useEtatApercu();
  const moduleChoisi = modules.find((m) => m.id === sujet);
  const sections = useMemo(() => sectionsGuide(modules), [modules]);

  return (
    <section className="zorvel-card" data-testid="ecran-aide" style={{ display: 'grid', gap: 14 }}>
      <div style={{ ...LIGNE, justifyContent: 'space-between' }}>
        <div style={{ minWidth: 0 }}>
          <h2 style={{ margin: '0 0 4px' }}>Aide interactive hors ligne — {identiteApplication.nom}</h2>
          <p style={{ margin: 0, color: 'var(--zorvel-text-muted)' }}>
            Guide pas-à-pas disponible sans Internet · Assistance WhatsApp : <strong>{telephoneSupportAffiche}</strong>
          </p>
        </div>
        <div style={LIGNE}>
          <button
            type="button"
            className="zorvel-btn"
            data-testid="btn-pdf-aide"
            onClick={() => {
              etatApercu.setStatut('');
              setGuideOuvert(true);
            }}
          >
            {imageIcone('exporter', 16)} Guide PDF / Imprimer
          </button>
          <button type="button" className="zorvel-btn primaire" onClick={onOuvrirFormation}>
            {imageIcone('formation', 16)} Ouvrir la Formation
          </button>
        </div>
      </div>

      <div style={LIGNE} role="group" aria-label="Sujets d'aide">
        <BoutonSujet actif={sujet === SUJET_DEMARRAGE} onClick={() => setSujet(SUJET_DEMARRAGE)} testId="sujet-aide-demarrage">
          Prise en main
        </BoutonSujet>
        {modules.map((m) => (
          <BoutonSujet key={m.id} actif={sujet === m.id} onClick={() => setSujet(m.id)} testId={`sujet-aide-${m.id}`}>
            {imageIcone(m.icone, 15)} {m.nomCourt || m.nom}
          </BoutonSujet>
        ))}
      </div>

      {moduleChoisi ? (
        <PageModule module={moduleChoisi} onOuvrirModule={onOuvrirModule} />
      ) : (
        <PriseEnMain onOuvrirMisesAJour={onOuvrirMisesAJour} />
      )}

      {guideOuvert && (
        <Guide sections={sections} structure={structure} etat={etatApercu} onFermer={() => setGuideOuvert(false)} />
      )}
    </section>
  );
}

function BoutonSujet(p: { actif: boolean; onClick: () => void; testId: string; children: ReactNode }) {
  return (
    <button
      type="button"
      className={p.actif ? 'zorvel-btn primaire' : 'zorvel-btn'}
      aria-pressed={p.actif}
      data-testid={p.testId}
      onClick={p.onClick}
    >
      {p.children}
    </button>
  );
}

function PriseEnMain({ onOuvrirMisesAJour }: { onOuvrirMisesAJour?: () => void }) {
  return (
    <div style={{ display: 'grid', gap: 12 }} data-testid="aide-prise-en-main">
      <article className="zorvel-card">
        <h3 style={{ marginTop: 0 }}>1. Travail 100 % hors ligne et données locales</h3>
        <p style={{ marginBottom: 0 }}>
          Toutes vos données sont enregistrées directement sur votre appareil. Aucune connexion Internet n'est requise pour saisir,
          rechercher, filtrer, imprimer ou exporter vos documents PDF et CSV.
        </p>
      </article>
      <article className="zorvel-card">
        <h3 style={{ marginTop: 0 }}>2. Mises à jour ponctuelles et journal des nouveautés</h3>
        <p>
          Dans <strong>Mises à jour & Nouveautés</strong>, consultez à tout moment sans Internet ce que chaque version apporte en français
          simple. Lorsque vous cliquez sur <strong>Vérifier les mises à jour</strong>, une sauvegarde locale automatique précède toute
          installation : vos données sont intégralement préservées.
        </p>
        {onOuvrirMisesAJour && (
          <button type="button" className="zorvel-btn" data-testid="btn-aide-mises-a-jour" onClick={onOuvrirMisesAJour}>
            {imageIcone('rafraichir', 16)} Ouvrir Mises à jour & Nouveautés
          </button>
        )}
      </article>
      <article className="zorvel-card">
        <h3 style={{ marginTop: 0 }}>3. Sauvegardes chiffrées et sécurité</h3>
        <p style={{ marginBottom: 0 }}>
          Dans <strong>Paramètres</strong>, exportez régulièrement une sauvegarde chiffrée protégée par votre phrase secrète. Verrouillez
          votre session en un clic avec le bouton cadenas dans la barre supérieure.
        </p>
      </article>
    </div>
  );
}

function PageModule({ module: m, onOuvrirModule }: { module: ModuleCours; onOuvrirModule: (id: string) => void }) {
  return (
    <article className="zorvel-card" data-testid={`aide-module-${m.id}`}>
      <h3 style={{ marginTop: 0 }}>Module : {m.nom}</h3>
      <p>
        Objet géré : <strong>{m.objetCentral}</strong> · Document associé : <strong>{documentAssocie(m, 'Document A4')}</strong>.
      </p>
      <ol style={{ paddingLeft: 22, display: 'grid', gap: 6 }}>
        <li>
          Touchez le bouton carré <strong>« + »</strong> en haut à droite de la liste pour ouvrir le formulaire de création.
        </li>
        <li>
          Renseignez les champs obligatoires : <strong>{champsAIndiquer(m)}</strong>.
        </li>
        <li>
          Ouvrez n'importe quelle ligne pour consulter la fiche complète, modifier, partager sur WhatsApp, afficher{' '}
          <strong>Aperçu & PDF A4</strong> ou <strong>Imprimer</strong>.
        </li>
        <li>
          Utilisez <strong>Fiche vierge</strong> en tête de liste pour imprimer un relevé papier à remplir sur le terrain puis reporter
          sans doublon, ou <strong>CSV</strong> pour exporter / importer vos tableaux.
        </li>
      </ol>
      <button type="button" className="zorvel-btn primaire" onClick={() => onOuvrirModule(m.id)}>
        {imageIcone(m.icone, 16)} Ouvrir {m.nom}
      </button>
    </article>
  );
}

interface ProprietesGuide {
  sections: SectionDocument[];
  structure: StructureOrganisation;
  etat: EtatApercu;
  onFermer: () => void;
}

function Guide({ sections, structure, etat, onFermer }: ProprietesGuide) {
  const doc = useMemo(() => documentGuide(sections, structure, etat.orientation, dateDuJour()), [sections, structure, etat.orientation]);
  return (
    <ApercuDocumentA4
      document={doc}
      nomFichier={nomFichierGuide()}
      etat={etat}
      succes={{ impression: 'Impression prête.', enregistre: 'Guide PDF enregistré.', ouvert: 'Guide PDF enregistré.' }}
      onFermer={onFermer}
    />
  );
}

export default EcranAide;
