// The settings screen: the tabs, the message box and the four cards. The root holds every piece of
// state (settings, tab, message, orientations, form metrics); this component renders it and wires
// the cards to the services that store it.
import { useCallback, useLayoutEffect, useRef, type ChangeEvent } from 'react';
import type { StructureOrganisation } from '../../documents/modele';
import { texteErreur } from '../../valeurs';
import type { PreferencesOrientation } from '../../documents/preferences';
import { effacerExemples, genererExemples } from '../../store/exemples';
import { utilisateurActeur } from '../../store/journal';
import type { AffichageFormulaire } from '../../ui/preferences';
import type { EcranId } from '../registre';
import type { OngletParametres } from '../useEtatParametres';
import { useTacheExclusive } from '../useTacheExclusive';
import { CarteAffichage } from './CarteAffichage';
import { CarteIdentite } from './CarteIdentite';
import { CarteOrientation } from './CarteOrientation';
import { CarteVisuels } from './CarteVisuels';
import { useFocusHorsDuMessage } from './useFocusHorsDuMessage';
import {
  enregistrerStructure,
  importerVisuel,
  MESSAGE_RETOUR_MANUSCRIT,
  type CleDrapeauImage,
  type ContexteEnregistrement,
} from './enregistrement';
import type { CleImage } from '../../documents/structure';

const ONGLETS: readonly { cle: Exclude<OngletParametres, 'tous'>; libelle: string }[] = [
  { cle: 'identite', libelle: 'Identité' },
  { cle: 'visuels', libelle: 'Visuels A4' },
  { cle: 'orientation', libelle: 'Orientation' },
  { cle: 'affichage', libelle: 'Affichage' },
];

export interface ProprietesEcranParametres {
  /** `structureCourante`. */
  structure: StructureOrganisation;
  /** Live editing: the settings the whole application shows, not yet stored. */
  onChangerStructure(structure: StructureOrganisation): void;
  /** The unlocked account's `identifiant`. */
  utilisateur: string | null | undefined;
  /** `ongletParametres`, set back to "tous" by the root whenever the screen is opened. */
  onglet: OngletParametres;
  onChangerOnglet(onglet: OngletParametres): void;
  /** `messageParametres` (also the backup dialog's outcome). */
  message: string;
  onChangerMessage(message: string): void;
  /** `orientationsCourantes`, read again by the root whenever the screen is opened. */
  orientations: PreferencesOrientation;
  onChangerOrientations(orientations: PreferencesOrientation): void;
  /** `affichageFormulaireCourant` and the layout, from the device preferences hook. */
  affichage: AffichageFormulaire;
  telephoneCompact: boolean;
  /** `changerAffichageFormulaire` of the device preferences hook. */
  onChangerAffichage(reglages: AffichageFormulaire, personnalise: boolean): void;
  /** `retablirAffichageFormulaire`: the layout's defaults, marked as not chosen. */
  onRetablirAffichage(): void;
  rappelMajVisible: boolean;
  ouvrirEcran(ecran: EcranId): void;
  /** `ouvrirExportSauvegarde` and `choisirFichierSauvegarde` of the backup hook. */
  onExporterSauvegarde(): void;
  onChoisirFichierSauvegarde(evenement: ChangeEvent<HTMLInputElement>): void;
  recompterFiches(): unknown;
  /** One pull-and-publish after a save, so collaborators get the settings; it returns at once unless the local-network host runs. */
  tirerEtAppliquerMutations?: () => Promise<unknown>;
}

export function EcranParametres(p: ProprietesEcranParametres) {
  const enregistrement = useTacheExclusive();
  const exemples = useTacheExclusive();
  const { onChangerStructure, onChangerMessage, utilisateur, tirerEtAppliquerMutations, recompterFiches } = p;

  // The settings as last changed: an image finishes reading after other changes may have been made,
  // and must be stored with them, not with the record shown when it was chosen.
  const structureRef = useRef(p.structure);
  useLayoutEffect(() => {
    structureRef.current = p.structure;
  }, [p.structure]);

  const changer = useCallback(
    (structure: StructureOrganisation) => {
      structureRef.current = structure;
      onChangerStructure(structure);
    },
    [onChangerStructure],
  );

  const contexte: ContexteEnregistrement = {
    utilisateur,
    appliquerStructure: changer,
    afficherMessage: onChangerMessage,
    tirerEtAppliquerMutations,
  };

  const enregistrerIdentite = () => void enregistrement.lancer(() => enregistrerStructure(structureRef.current, contexte));
  const cocher = (drapeau: CleDrapeauImage, valeur: boolean) =>
    void enregistrerStructure({ ...structureRef.current, [drapeau]: valeur }, contexte);
  const retourManuscrit = () =>
    void enregistrerStructure({ ...structureRef.current, apposerSignature: false, apposerCachet: false }, contexte, {
      message: MESSAGE_RETOUR_MANUSCRIT,
    });
  const importer = (image: CleImage, drapeau: CleDrapeauImage, e: ChangeEvent<HTMLInputElement>) =>
    void importerVisuel(image, drapeau, e.currentTarget, () => structureRef.current, contexte);

  const acteur = utilisateurActeur(utilisateur);
  const genererLesExemples = () =>
    void exemples.lancer(async () => {
      try {
        const n = await genererExemples(acteur);
        await recompterFiches();
        onChangerMessage(`${n} exemples créés.`);
      } catch (e) {
        onChangerMessage(`Génération des exemples impossible : ${texteErreur(e)}`);
      }
    });
  const effacerLesExemples = () =>
    void exemples.lancer(async () => {
      try {
        const n = await effacerExemples(acteur);
        await recompterFiches();
        onChangerMessage(`${n} exemples supprimés (vos fiches réelles sont préservées).`);
      } catch (e) {
        onChangerMessage(`Effacement des exemples impossible : ${texteErreur(e)}`);
      }
    });

  const ecran = useRef<HTMLElement>(null);
  const zoneMessage = useRef<HTMLDivElement>(null);
  useFocusHorsDuMessage(ecran, zoneMessage, p.message);

  const visible = (cle: OngletParametres) => p.onglet === 'tous' || p.onglet === cle;

  return (
    <section ref={ecran} data-testid="ecran-parametres" style={{ display: 'grid', gap: 16 }}>
      <div className="zorvel-param-tabs" role="tablist" aria-label="Rubriques des paramètres" style={{ marginBottom: 0 }}>
        {ONGLETS.map((o) => {
          const actif = p.onglet === o.cle;
          return (
            <button
              key={o.cle}
              type="button"
              role="tab"
              aria-selected={actif}
              className={`zorvel-param-tab zorvel-btn zorvel-btn-compact${actif ? ' actif' : ''}`}
              data-testid={`param-tab-${o.cle}`}
              onClick={() => p.onChangerOnglet(actif ? 'tous' : o.cle)}
            >
              {o.libelle}
            </button>
          );
        })}
        {p.onglet !== 'tous' && (
          <button
            type="button"
            role="tab"
            aria-selected={false}
            className="zorvel-param-tab zorvel-btn zorvel-btn-compact"
            data-testid="param-tab-tous"
            onClick={() => p.onChangerOnglet('tous')}
          >
            Tout afficher
          </button>
        )}
      </div>

      {/* The live region is there before its message (a region that appears with its text is not
          read), so the outcome is said wherever the focus is; the style sheet keeps it in sight. */}
      <div ref={zoneMessage} className="zorvel-param-message" role="status">
        {p.message !== '' && (
          <div className="zorvel-card zorvel-alert-info" data-testid="message-parametres">
            <span style={{ minWidth: 0, overflowWrap: 'anywhere' }}>{p.message}</span>
            <button type="button" className="zorvel-btn zorvel-btn-compact" onClick={() => onChangerMessage('')}>
              Fermer
            </button>
          </div>
        )}
      </div>

      {visible('identite') && (
        <CarteIdentite
          structure={p.structure}
          onChanger={changer}
          onEnregistrer={enregistrerIdentite}
          enregistrementEnCours={enregistrement.enCours}
        />
      )}
      {visible('visuels') && (
        <CarteVisuels structure={p.structure} onImporter={importer} onCocher={cocher} onRetourManuscrit={retourManuscrit} />
      )}
      {visible('orientation') && (
        <CarteOrientation orientations={p.orientations} onChangerOrientations={p.onChangerOrientations} afficherMessage={onChangerMessage} />
      )}
      {visible('affichage') && (
        <CarteAffichage
          affichage={p.affichage}
          telephoneCompact={p.telephoneCompact}
          onChangerAffichage={(reglages) => p.onChangerAffichage(reglages, true)}
          onRetablirAffichage={p.onRetablirAffichage}
          rappelMajVisible={p.rappelMajVisible}
          onOuvrirMisesAJour={() => p.ouvrirEcran('mises_a_jour')}
          onExporterSauvegarde={p.onExporterSauvegarde}
          onChoisirFichierSauvegarde={p.onChoisirFichierSauvegarde}
          onGenererExemples={genererLesExemples}
          onEffacerExemples={effacerLesExemples}
          exemplesEnCours={exemples.enCours}
        />
      )}
    </section>
  );
}
