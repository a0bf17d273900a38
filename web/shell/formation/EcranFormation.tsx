// The training screen: one card per module with practice, written test, quiz, answer sheet and
// certificate, and the diploma once every module is passed. Results stay on this device.
import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import type { StructureOrganisation } from '../../documents/modele';
import { definitionEnPdfBase64 } from '../../documents/chargeurPdf';
import {
  definitionTitreFormation,
  enregistrerTitreFormation,
  imprimerTitreFormation,
  nomFichierTitreFormation,
  texteTitreFormation,
  type TitreFormation,
} from '../../documents/titres';
import { texteErreur } from '../../valeurs';
import { dateDuJour } from '../../forms/dates';
import { identiteApplication } from '../../identite';
import {
  compterFichesFormation,
  enregistrerResultatFormation,
  lireResultatModule,
  lireResultatsFormation,
  type ResultatModuleFormation,
} from '../../store/formation';
import { focaliserRepere, rendreFocus } from '../../ui/focus';
import { imageIcone } from '../../ui/icones';
import { documentEvaluation, modeOfficielTitre, nomFichierEvaluation, titreCertificat, titreDiplome, type GenreEvaluation } from './documents';
import {
  corrigerQuiz,
  estReussi,
  etatCarte,
  MESSAGE_REPONSES_INCOMPLETES,
  messageTentative,
  resultatApresTentative,
  type ReponsesQuiz,
} from './notation';
import { noteMinimaleFormation, questionsEvaluation, type ModuleCours } from './questions';
import { actionsApercu, ApercuDocumentA4, useEtatApercu, VisualiseurDiffere, type EtatApercu } from './VisualiseurDiffere';

interface ProprietesEcranFormation {
  modules: readonly ModuleCours[];
  /** The account's full name. */
  apprenant: string;
  structure: StructureOrganisation;
  /** The root turns the training mode on and opens the module. */
  onDemarrerPratique: (moduleId: string) => void;
}

type Apercu = { genre: GenreEvaluation; moduleId: string } | { genre: 'titre'; titre: TitreFormation };

const LIGNE_BOUTONS = { display: 'flex', flexWrap: 'wrap', gap: 8, alignItems: 'center' } as const;

export function EcranFormation({ modules, apprenant, structure, onDemarrerPratique }: ProprietesEcranFormation) {
  // Tagged with the learner they belong to: another learner's results never show, even while loading.
  const [charges, setCharges] = useState<{ apprenant: string; resultats: Record<string, ResultatModuleFormation> }>({
    apprenant: '',
    resultats: {},
  });
  const [comptes, setComptes] = useState<Record<string, number>>({});
  const [message, setMessage] = useState('');
  const [quiz, setQuiz] = useState<{ moduleId: string; reponses: ReponsesQuiz } | null>(null);
  const [enregistrement, setEnregistrement] = useState(false);
  const enCours = useRef(false);
  const [apercu, setApercu] = useState<Apercu | null>(null);
  const etatApercu = useEtatApercu();

  const resultats = charges.apprenant === apprenant ? charges.resultats : {};
  const boiteMessage = useRef<HTMLDivElement>(null);
  const formulaireQuiz = useRef<HTMLFormElement>(null);
  const titre = useRef<HTMLHeadingElement>(null);
  // Where the keyboard goes once the quiz or the message is drawn or gone: the quiz's first question,
  // the mark's message, or back to the button that opened the quiz.
  const [focusApres, setFocusApres] = useState<{ cible: 'quiz' | 'message' | 'ouvreur'; moduleId?: string } | null>(null);

  // The message sits above the quiz, whose submit button is usually far below on a phone.
  useEffect(() => {
    if (message !== '') boiteMessage.current?.scrollIntoView?.({ block: 'nearest' });
  }, [message]);

  useEffect(() => {
    let actif = true;
    Promise.all([lireResultatsFormation(apprenant), compterFichesFormation(modules.map((m) => m.table))]).then(
      ([lus, comptes]) => {
        if (!actif) return;
        setCharges({ apprenant, resultats: lus });
        setComptes(comptes);
      },
      (e) => actif && setMessage(`Lecture des résultats de formation impossible : ${texteErreur(e)}`),
    );
    return () => {
      actif = false;
    };
  }, [apprenant, modules]);

  const reussis = modules.filter((m) => estReussi(resultats[m.id])).length;
  const moduleQuiz = quiz ? modules.find((m) => m.id === quiz.moduleId) : undefined;
  const questionsQuiz = useMemo(() => (moduleQuiz ? questionsEvaluation(moduleQuiz) : []), [moduleQuiz]);

  function ouvrirQuiz(moduleId: string) {
    setQuiz({ moduleId, reponses: {} });
    setMessage('');
    setFocusApres({ cible: 'quiz' });
  }

  function fermerQuiz() {
    const moduleId = quiz?.moduleId;
    setQuiz(null);
    setFocusApres({ cible: 'ouvreur', moduleId });
  }

  useEffect(() => {
    if (focusApres === null) return;
    setFocusApres(null);
    if (focusApres.cible === 'quiz' && formulaireQuiz.current) {
      // The quiz is drawn above the cards: on a phone the button that opened it is a screen or more
      // below, so the questions are brought into view, and the first one takes the keyboard.
      formulaireQuiz.current.scrollIntoView?.({ block: 'start' });
      formulaireQuiz.current.querySelector<HTMLInputElement>('input[type="radio"]')?.focus({ preventScroll: true });
    } else if (focusApres.cible === 'message' && boiteMessage.current) {
      focaliserRepere(boiteMessage.current);
    } else if (focusApres.cible === 'ouvreur') {
      rendreFocus(document.querySelector(`[data-testid="evaluer-${focusApres.moduleId}"]`), titre.current);
    }
  }, [focusApres]);

  function ouvrirApercu(a: Apercu) {
    setApercu(a);
    etatApercu.setStatut('');
    // A title always opens in portrait; a test keeps the orientation last chosen in the viewer.
    if (a.genre === 'titre') etatApercu.setOrientation('portrait');
  }

  async function soumettre(e: FormEvent) {
    e.preventDefault();
    if (!quiz || !moduleQuiz || enCours.current) return;
    const correction = corrigerQuiz(questionsQuiz, quiz.reponses);
    if (correction === null) {
      setMessage(MESSAGE_REPONSES_INCOMPLETES);
      return;
    }
    enCours.current = true;
    setEnregistrement(true);
    try {
      const tentative = {
        apprenant,
        moduleId: moduleQuiz.id,
        note: correction.note,
        prefixe: identiteApplication.prefixeHwid,
        maintenantMs: Date.now(),
        aujourdhui: dateDuJour(),
      };
      const ligne = await enregistrerResultatFormation(apprenant, moduleQuiz.id, (precedent) =>
        resultatApresTentative(precedent, tentative),
      );
      setCharges((c) =>
        c.apprenant === apprenant ? { apprenant, resultats: { ...c.resultats, [ligne.module_id]: lireResultatModule(ligne) } } : c,
      );
      setMessage(messageTentative(moduleQuiz.nom, correction));
      setQuiz(null);
      setFocusApres({ cible: 'message' });
    } catch (err) {
      // The answers stay: the learner can try to submit again.
      setMessage(`Enregistrement du résultat impossible : ${texteErreur(err)} Vos réponses sont conservées.`);
    } finally {
      enCours.current = false;
      setEnregistrement(false);
    }
  }

  return (
    <section data-testid="ecran-formation" style={{ display: 'grid', gap: 12 }}>
      <div>
        <h2 ref={titre} style={{ margin: '0 0 4px' }}>Formation officielle — {identiteApplication.nom}</h2>
        <p style={{ margin: 0, color: 'var(--zorvel-text-muted)' }}>
          Apprenant : <strong>{apprenant}</strong> · Progression :{' '}
          <strong>
            {reussis} module(s) réussi(s) sur {modules.length}
          </strong>{' '}
          (seuil de réussite : {noteMinimaleFormation}/20).
        </p>
      </div>

      {message !== '' && (
        <div ref={boiteMessage} className="zorvel-card zorvel-alert-info" role="status" data-testid="message-formation">
          <span>{message}</span>
          <button
            type="button"
            className="zorvel-btn"
            onClick={() => {
              setMessage('');
              if (titre.current) focaliserRepere(titre.current);
            }}
          >
            Fermer
          </button>
        </div>
      )}

      {moduleQuiz && quiz && (
        <form
          ref={formulaireQuiz}
          className="zorvel-card zorvel-sous-entete"
          data-testid="quiz-formation"
          onSubmit={(e) => void soumettre(e)}
          style={{ display: 'grid', gap: 12 }}
        >
          <div style={{ ...LIGNE_BOUTONS, justifyContent: 'space-between' }}>
            <h3 style={{ margin: 0 }}>Évaluation vérifiée — {moduleQuiz.nom} (notée sur 20)</h3>
            <button type="button" className="zorvel-btn" onClick={() => ouvrirApercu({ genre: 'sujet', moduleId: moduleQuiz.id })}>
              {imageIcone('exporter', 15)} Sujet PDF / Imprimer
            </button>
          </div>
          {questionsQuiz.map((q, i) => (
            <fieldset key={q.id} style={{ border: '1px solid var(--zorvel-border)', borderRadius: 10, padding: 12, margin: 0, minWidth: 0 }}>
              <legend style={{ fontWeight: 600, padding: '0 4px' }}>
                Question {i + 1}/5 — {q.enonce}
              </legend>
              {q.options.map((option, j) => (
                <label key={j} style={{ display: 'flex', gap: 8, alignItems: 'flex-start', padding: '6px 0', cursor: 'pointer' }}>
                  <input
                    type="radio"
                    name={`${moduleQuiz.id}-${q.id}`}
                    checked={quiz.reponses[q.id] === j}
                    onChange={() => setQuiz({ ...quiz, reponses: { ...quiz.reponses, [q.id]: j } })}
                    style={{ marginTop: 4, flex: 'none' }}
                  />
                  <span>{option}</span>
                </label>
              ))}
            </fieldset>
          ))}
          <div style={{ ...LIGNE_BOUTONS, justifyContent: 'flex-end' }}>
            <button type="button" className="zorvel-btn" onClick={fermerQuiz}>
              Annuler
            </button>
            <button type="submit" className="zorvel-btn primaire" data-testid="soumettre-quiz-formation" disabled={enregistrement}>
              Corriger et noter (/20)
            </button>
          </div>
        </form>
      )}

      {modules.map((m) => {
        const r = resultats[m.id];
        const etat = etatCarte(r?.note);
        const reussi = estReussi(r);
        // Every card has the same buttons: each is described by its module's name, so a screen
        // reader's list of buttons tells the five apart.
        const idNom = `nom-formation-${m.id}`;
        return (
          <article
            key={m.id}
            className="zorvel-card"
            data-testid={`carte-formation-${m.id}`}
            aria-labelledby={idNom}
            style={{ display: 'grid', gap: 10 }}
          >
            <div style={{ ...LIGNE_BOUTONS, justifyContent: 'space-between' }}>
              <strong id={idNom}>{m.nom}</strong>
              <span className={`zorvel-badge ${etat.couleur}`} data-testid={`badge-formation-${m.id}`}>
                {etat.badge}
              </span>
            </div>
            <p style={{ margin: 0, color: 'var(--zorvel-text-muted)' }}>
              Exercice guidé sur « {m.objetCentral} » · Fiches d'entraînement créées : <strong>{comptes[m.table] ?? 0}</strong> · Note :{' '}
              <strong data-testid={`note-formation-${m.id}`}>{r?.note !== undefined ? `${r.note}/20` : 'À évaluer'}</strong>
            </p>
            <div style={LIGNE_BOUTONS}>
              <button type="button" aria-describedby={idNom} className="zorvel-btn primaire" onClick={() => onDemarrerPratique(m.id)}>
                {imageIcone('formation', 16)} S'entraîner en mode formation
              </button>
              <button type="button" aria-describedby={idNom} className="zorvel-btn" data-testid={`evaluer-${m.id}`} onClick={() => ouvrirQuiz(m.id)}>
                Passer l'évaluation (/20)
              </button>
              <button
                type="button"
                aria-describedby={idNom}
                className="zorvel-btn"
                data-testid={`sujet-pdf-${m.id}`}
                onClick={() => ouvrirApercu({ genre: 'sujet', moduleId: m.id })}
              >
                {imageIcone('document', 16)} Sujet PDF
              </button>
              {reussi && r && (
                <>
                  <button
                    type="button"
                    aria-describedby={idNom}
                    className="zorvel-btn"
                    data-testid={`corrige-pdf-${m.id}`}
                    onClick={() => ouvrirApercu({ genre: 'corrige', moduleId: m.id })}
                  >
                    {imageIcone('apercu', 16)} Corrigé PDF
                  </button>
                  <button
                    type="button"
                    aria-describedby={idNom}
                    className="zorvel-btn"
                    data-testid={`certificat-${m.id}`}
                    onClick={() => ouvrirApercu({ genre: 'titre', titre: titreCertificat(m, r, apprenant) })}
                  >
                    {imageIcone('certificat', 16)} Certificat officiel
                  </button>
                </>
              )}
            </div>
          </article>
        );
      })}

      {modules.length > 0 && reussis === modules.length && (
        <article className="zorvel-card" data-testid="carte-diplome" style={{ border: '2px solid var(--zorvel-gold)', display: 'grid', gap: 10 }}>
          <strong>Diplôme officiel ZORVEL de fin de formation acquis</strong>
          <p style={{ margin: 0 }}>Tous les 5 modules ont atteint le seuil de {noteMinimaleFormation}/20.</p>
          <div style={LIGNE_BOUTONS}>
            <button
              type="button"
              className="zorvel-btn primaire"
              data-testid="ouvrir-diplome-officiel"
              onClick={() => ouvrirApercu({ genre: 'titre', titre: titreDiplome(apprenant, Date.now(), dateDuJour()) })}
            >
              {imageIcone('diplome', 16)} Ouvrir le diplôme officiel ZORVEL
            </button>
          </div>
        </article>
      )}

      {apercu?.genre === 'titre' ? (
        <ApercuTitre titre={apercu.titre} structure={structure} etat={etatApercu} onFermer={() => setApercu(null)} />
      ) : apercu ? (
        <ApercuEvaluation
          genre={apercu.genre}
          module={modules.find((m) => m.id === apercu.moduleId)}
          apprenant={apprenant}
          noteStockee={resultats[apercu.moduleId]?.note}
          structure={structure}
          etat={etatApercu}
          onFermer={() => setApercu(null)}
        />
      ) : null}
    </section>
  );
}

interface ProprietesApercu {
  structure: StructureOrganisation;
  etat: EtatApercu;
  onFermer: () => void;
}

function ApercuEvaluation(
  p: ProprietesApercu & { genre: GenreEvaluation; module: ModuleCours | undefined; apprenant: string; noteStockee?: number },
) {
  const { genre, module, apprenant, noteStockee, structure, etat } = p;
  const { orientation } = etat;
  const doc = useMemo(
    () =>
      module
        ? documentEvaluation(genre, module, { apprenant, noteStockee, structure, orientation, aujourdhui: dateDuJour() })
        : null,
    [genre, module, apprenant, noteStockee, structure, orientation],
  );
  if (!doc || !module) return null;
  return (
    <ApercuDocumentA4
      document={doc}
      nomFichier={nomFichierEvaluation(genre, module.id)}
      etat={etat}
      succes={{ impression: 'Impression prête.', enregistre: 'Document PDF enregistré.', ouvert: 'Document PDF ouvert.' }}
      onFermer={p.onFermer}
    />
  );
}

function ApercuTitre(p: ProprietesApercu & { titre: TitreFormation }) {
  const { titre, etat } = p;
  const { orientation } = etat;
  const complet = useMemo(() => ({ ...titre, orientation }), [titre, orientation]);
  const genererPdfBase64 = useCallback(
    async () => ({ ok: true, base64: await definitionEnPdfBase64(definitionTitreFormation(complet)) }),
    [complet],
  );
  return (
    <VisualiseurDiffere
      titre={texteTitreFormation(titre)}
      reference={titre.reference}
      dateDocument={titre.dateDelivrance}
      structure={p.structure}
      orientation={orientation}
      typeDocument="fiche"
      entetes={[]}
      lignes={[]}
      signable
      modeOfficielZorvel={modeOfficielTitre(titre)}
      genererPdfBase64={genererPdfBase64}
      nomFichierPdf={nomFichierTitreFormation(titre)}
      {...actionsApercu(etat, {
        imprimer: () => imprimerTitreFormation(complet),
        enregistrer: (ouvrir) => enregistrerTitreFormation({ ...complet, ouvrirExterne: ouvrir }),
        succes: { impression: 'Impression du titre officiel prête.', enregistre: 'Titre PDF enregistré.', ouvert: 'Titre PDF ouvert.' },
      })}
      onFermer={p.onFermer}
    />
  );
}

export default EcranFormation;
