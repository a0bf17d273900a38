// The record form: the fields packed into lines, each with its label, help and error, then the
// actions. Dates are the French date field; amounts and counts follow the typed-number rules.
import { useEffect, useMemo, useState, type CSSProperties, type FormEvent } from 'react';
import { ChampDateFr } from '../forms/ChampDateFr';
import { agencerChamps, repartirColonnesMobile, type ColonneMobile, type LigneAgencement } from '../forms/agencement';
import { optimiserLibelleChamp, optimiserLibellesChamps, type EtiquetteChamp } from '../forms/etiquettes';
import { formaterValeur } from '../forms/valeurs';
import { imageIcone } from '../ui/icones';
import type { DefinitionChamp, DefinitionModule } from '../modules/types';
import { afficherNombreSaisi, genreSaisie, type ErreursFormulaire, type ValeursFormulaire } from './formulaire';

interface Proprietes {
  config: DefinitionModule;
  /** The values with the computed fields set. */
  valeurs: ValeursFormulaire;
  erreurs: ErreursFormulaire;
  nouvelle: boolean;
  devise: string;
  /** Offered on a new record outside training mode. */
  onEntrainer?: () => void;
  onChamp: (cle: string, valeur: unknown) => void;
  onEnregistrer: () => void;
  onAnnuler: () => void;
}

interface Placement {
  ligne: LigneAgencement | undefined;
  mobCol: ColonneMobile;
  etiquette: EtiquetteChamp;
}

export function VueFormulaire(p: Proprietes) {
  const { config, devise } = p;
  const placements = useMemo(() => {
    const lignes = agencerChamps(config.champs);
    const colonnes = repartirColonnesMobile(config.champs, devise);
    const etiquettes = optimiserLibellesChamps(config.champs, devise);
    const resultat: Record<string, Placement> = {};
    for (const c of config.champs) {
      resultat[c.cle] = {
        ligne: lignes[c.cle],
        mobCol: colonnes[c.cle] ?? 'full',
        etiquette: etiquettes[c.cle] ?? optimiserLibelleChamp(c, devise),
      };
    }
    return resultat;
  }, [config.champs, devise]);

  // Each refused save draws the summary anew, so that it is announced once per save, not at every
  // change of the form.
  const [tentative, setTentative] = useState(0);
  useEffect(() => {
    if (Object.keys(p.erreurs).length > 0) setTentative((t) => t + 1);
  }, [p.erreurs]);

  const soumettre = (e: FormEvent) => {
    e.preventDefault();
    p.onEnregistrer();
  };

  return (
    <div className="zorvel-card">
      <form noValidate onSubmit={soumettre} aria-label={`${p.nouvelle ? 'Enregistrer' : 'Modifier'} — ${config.objetCentral}`}>
        <div className="zorvel-form-titre">
          <h3>
            {p.nouvelle ? 'Enregistrer — ' : 'Modifier — '}
            {config.objetCentral}
          </h3>
          {p.onEntrainer && (
            <button type="button" className="zorvel-btn" onClick={p.onEntrainer}>
              {imageIcone('formation', 18)}
              S&apos;entraîner sur ce formulaire
            </button>
          )}
        </div>
        <ResumeErreurs key={tentative} config={config} erreurs={p.erreurs} />
        <div className="zorvel-form-grid" data-agencement-adaptatif="1">
          {config.champs.map((c) => (
            <Champ
              key={c.cle}
              champ={c}
              placement={placements[c.cle]}
              valeur={p.valeurs[c.cle]}
              erreur={p.erreurs[c.cle]}
              devise={devise}
              onChamp={p.onChamp}
            />
          ))}
        </div>
        <div className="zorvel-form-actions">
          <button type="button" className="zorvel-btn" onClick={p.onAnnuler}>
            Annuler
          </button>
          <button type="submit" className="zorvel-btn primaire" data-testid="bouton-enregistrer">
            {p.nouvelle ? 'Enregistrer' : 'Mettre à jour'}
          </button>
        </div>
      </form>
    </div>
  );
}

/**
 * A refused save, said once: how many fields to correct and their errors, in the fields' order.
 * Each field names its own error besides (`aria-describedby`), where the focus lands.
 */
function ResumeErreurs({ config, erreurs }: { config: DefinitionModule; erreurs: Readonly<Record<string, string>> }) {
  const messages = config.champs.flatMap((c) => (erreurs[c.cle] ? [{ cle: c.cle, texte: erreurs[c.cle] }] : []));
  if (messages.length === 0) return null;
  return (
    <div className="zorvel-error zorvel-resume-erreurs" role="alert" data-testid="resume-erreurs-formulaire">
      <p>
        Enregistrement impossible : {messages.length} {messages.length === 1 ? 'champ à corriger' : 'champs à corriger'}.
      </p>
      <ul>
        {messages.map((m) => (
          <li key={m.cle}>{m.texte}</li>
        ))}
      </ul>
    </div>
  );
}

const texteDe = (v: unknown): string => (v === undefined || v === null ? '' : String(v));

function Champ(p: {
  champ: DefinitionChamp;
  placement: Placement;
  valeur: unknown;
  erreur: string | undefined;
  devise: string;
  onChamp: (cle: string, valeur: unknown) => void;
}) {
  const { champ: c, placement, erreur } = p;
  const pourcentage = placement.ligne?.pourcentage ?? 25;
  const profil = placement.ligne?.profil ?? 'modere';
  const ligne = placement.ligne?.ligneIndex ?? 0;
  const { etiquette } = placement;

  if (c.type === 'date') {
    return (
      <ChampDateFr
        id={c.cle}
        libelle={c.libelle}
        libelleOptimise={etiquette.label}
        obligatoire={c.obligatoire}
        erreurExterne={erreur ?? null}
        ratioPct={pourcentage}
        profilLargeur={profil}
        ligneIndex={ligne}
        mobCol={placement.mobCol}
        valeur={texteDe(p.valeur)}
        onChange={(v) => p.onChamp(c.cle, v)}
      />
    );
  }

  const idControle = `f-${c.cle}`;
  const idAide = `hint-${c.cle}`;
  const idErreur = `erreur-${c.cle}`;
  const commun = {
    id: idControle,
    'data-testid': `champ-${c.cle}`,
    title: etiquette.hint,
    // The error first: it is what the user needs to hear on reaching the field.
    'aria-describedby': erreur ? `${idErreur} ${idAide}` : idAide,
    'aria-invalid': erreur ? true : undefined,
    // The field's error, for a screen reader that reaches the field in error.
    'aria-errormessage': erreur ? idErreur : undefined,
  } as const;

  let controle;
  if (c.type === 'select' || c.type === 'statut') {
    controle = (
      <select {...commun} className="zorvel-select" value={texteDe(p.valeur)} onChange={(e) => p.onChamp(c.cle, e.target.value)}>
        <option value="">Sélectionner...</option>
        {(c.options ?? []).map((o) => (
          <option key={o} value={o}>
            {o}
          </option>
        ))}
        {/* A stored value outside the options (an import, an older catalogue) stays chosen. */}
        {texteDe(p.valeur) !== '' && !(c.options ?? []).includes(texteDe(p.valeur)) && (
          <option value={texteDe(p.valeur)}>{texteDe(p.valeur)}</option>
        )}
      </select>
    );
  } else if (c.type === 'textarea') {
    controle = (
      <textarea
        {...commun}
        className="zorvel-textarea"
        placeholder={etiquette.placeholder}
        value={texteDe(p.valeur)}
        onChange={(e) => p.onChamp(c.cle, e.target.value)}
      />
    );
  } else if (c.type === 'calcule') {
    controle = <input {...commun} className="zorvel-input zorvel-input-calcule" readOnly value={formaterValeur(c, p.valeur, p.devise)} />;
  } else if (c.type === 'montant' || c.type === 'entier') {
    controle = (
      <ChampNombre
        commun={commun}
        classe={c.auto ? 'zorvel-input zorvel-input-auto' : 'zorvel-input'}
        placeholder={etiquette.placeholder}
        valeur={p.valeur}
        onChange={(v) => p.onChamp(c.cle, v)}
      />
    );
  } else {
    const genre = genreSaisie(c);
    controle = (
      <input
        {...commun}
        type={genre === 'tel' ? 'tel' : 'text'}
        inputMode={genre === 'tel' ? 'tel' : undefined}
        className={c.auto ? 'zorvel-input zorvel-input-auto' : 'zorvel-input'}
        placeholder={etiquette.placeholder}
        value={texteDe(p.valeur)}
        onChange={(e) => p.onChamp(c.cle, e.target.value)}
      />
    );
  }

  return (
    <div
      className={c.court ? 'zorvel-field court' : 'zorvel-field'}
      data-ratio-pct={pourcentage}
      data-profil-largeur={profil}
      data-ligne-form={ligne}
      data-mob-col={placement.mobCol}
      style={{ '--zorvel-ratio': pourcentage } as CSSProperties}
    >
      <label htmlFor={idControle} title={etiquette.tooltip}>
        {etiquette.label}
        {c.obligatoire ? ' *' : ''}
        <span className="zorvel-help-dot" title={etiquette.hint} aria-hidden="true">
          ?
        </span>
      </label>
      {controle}
      <div className="zorvel-field-hint" id={idAide}>
        {etiquette.hint}
      </div>
      {erreur && (
        <div className="zorvel-error" id={idErreur}>
          {erreur}
        </div>
      )}
    </div>
  );
}

/**
 * An amount or a count: grouped digits at rest, the text as typed while it has the focus. Taking the
 * focus changes nothing in the box: a Tab or a label selects the whole text, and a value typed then
 * replaces it. Rewriting the text on focus collapsed that selection, so a typed value was appended
 * to the old one.
 */
function ChampNombre(p: {
  commun: Record<string, unknown>;
  classe: string;
  placeholder: string;
  valeur: unknown;
  onChange: (texte: string) => void;
}) {
  // What the user typed since the field took the focus; null while nothing was typed.
  const [saisie, setSaisie] = useState<string | null>(null);
  return (
    <input
      {...p.commun}
      type="text"
      inputMode="numeric"
      className={p.classe}
      placeholder={p.placeholder}
      value={saisie ?? afficherNombreSaisi(p.valeur)}
      onBlur={() => setSaisie(null)}
      onChange={(e) => {
        setSaisie(e.target.value);
        p.onChange(e.target.value);
      }}
    />
  );
}
