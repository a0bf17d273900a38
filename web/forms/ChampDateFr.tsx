// The French date field of record forms: a masked text box validated as the user types, segment
// selection, a calendar pop-over with month, year and ten-year steps, and the system date picker.
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import {
  ANNEE_LISTE_MAX,
  ANNEE_LISTE_MIN,
  dateDuJour,
  dateVersCalendrier,
  decalagePremierJour,
  formerDateFr,
  isoVersDateFr,
  joursDansMois,
  JOURS_SEMAINE,
  masquerSaisieDate,
  MESSAGE_OBLIGATOIRE,
  NOMS_MOIS,
  segmentDate,
  validerDateFr,
  validerDatePartielle,
} from './dates';
import { optimiserLibelleChamp } from './etiquettes';
import { imageIcone } from '../ui/icones';
import { useRenduFocus } from '../ui/useRenduFocus';

export type ColonneMobile = 'full' | 'half' | 'third';

export interface ProprietesChampDateFr {
  /** Field key: the input's id and the suffix of every test id. */
  id: string;
  libelle: string;
  libelleOptimise?: string;
  valeur: string;
  obligatoire?: boolean;
  erreurExterne?: string | null;
  ratioPct?: number;
  profilLargeur?: string;
  ligneIndex?: number;
  mobCol?: ColonneMobile;
  onChange: (valeur: string) => void;
}

/** Two touch ends closer than this count as a double tap. */
const DELAI_DOUBLE_TOUCHER_MS = 320;

const limiterAnneeListe = (annee: number) => Math.min(ANNEE_LISTE_MAX, Math.max(ANNEE_LISTE_MIN, annee));

/** The year list, with the shown year added when a valid date lies outside it (1900–1919, 2051–2100). */
function anneesProposees(anneeAffichee: number): number[] {
  const annees: number[] = [];
  for (let a = ANNEE_LISTE_MIN; a <= ANNEE_LISTE_MAX; a++) annees.push(a);
  if (anneeAffichee < ANNEE_LISTE_MIN) annees.unshift(anneeAffichee);
  if (anneeAffichee > ANNEE_LISTE_MAX) annees.push(anneeAffichee);
  return annees;
}

export function ChampDateFr({
  id,
  libelle,
  libelleOptimise,
  valeur,
  obligatoire = false,
  erreurExterne,
  ratioPct = 25,
  profilLargeur = 'modere',
  ligneIndex = 0,
  mobCol = 'full',
  onChange,
}: ProprietesChampDateFr) {
  const [erreur, setErreur] = useState<string | null>(null);
  const [ouvert, setOuvert] = useState(false);
  // A day chosen, Escape or "Fermer": the keyboard goes back to the calendar's button, not to the page.
  useRenduFocus(ouvert);
  const [affiche, setAffiche] = useState(() => {
    const { annee, mois } = dateVersCalendrier(valeur);
    return { annee, mois };
  });
  const dernierToucher = useRef(0);
  const champRef = useRef<HTMLDivElement>(null);
  const saisieRef = useRef<HTMLInputElement>(null);
  const selecteurRef = useRef<HTMLInputElement>(null);

  const etiquette = optimiserLibelleChamp({ cle: id, libelle, type: 'date', obligatoire, court: true });
  const libelleCourt = libelleOptimise || etiquette.label;
  const erreurAffichee = erreur || erreurExterne || null;

  // While the pop-over is open: the back request, Escape and a press outside the field close it.
  useEffect(() => {
    if (!ouvert) return;
    const fermer = () => setOuvert(false);
    const surTouche = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      // Captured at the window: a dialog or screen underneath must not also take this Escape.
      e.stopPropagation();
      e.preventDefault();
      fermer();
    };
    const surPression = (e: MouseEvent) => {
      if (!champRef.current?.contains(e.target as Node)) fermer();
    };
    window.addEventListener('zorvel-back-cal', fermer);
    window.addEventListener('keydown', surTouche, true);
    document.addEventListener('mousedown', surPression);
    return () => {
      window.removeEventListener('zorvel-back-cal', fermer);
      window.removeEventListener('keydown', surTouche, true);
      document.removeEventListener('mousedown', surPression);
    };
  }, [ouvert]);

  const saisir = (brut: string) => {
    const masque = masquerSaisieDate(brut);
    onChange(masque);
    setErreur(validerDatePartielle(masque, obligatoire).erreur ?? null);
  };

  const quitter = (texte: string) => {
    if (texte.trim() === '') {
      setErreur(obligatoire ? MESSAGE_OBLIGATOIRE : null);
      return;
    }
    const r = validerDateFr(texte);
    setErreur(r.valide ? null : r.erreur);
  };

  const selectionnerSegment = () => {
    const saisie = saisieRef.current;
    if (!saisie) return;
    const [debut, fin] = segmentDate(saisie.selectionStart ?? 0);
    saisie.setSelectionRange(debut, fin);
  };

  const finToucher = () => {
    const maintenant = Date.now();
    // The browser places the caret after the touch ends; select once it has.
    if (maintenant - dernierToucher.current < DELAI_DOUBLE_TOUCHER_MS) setTimeout(selectionnerSegment, 0);
    dernierToucher.current = maintenant;
  };

  const basculerCalendrier = () => {
    const r = validerDateFr(valeur);
    if (r.valide && selecteurRef.current) selecteurRef.current.value = r.iso;
    const { annee, mois } = dateVersCalendrier(valeur);
    setAffiche({ annee, mois });
    setOuvert((o) => !o);
  };

  const choisirJour = (jour: number) => {
    const texte = formerDateFr(jour, affiche.mois + 1, affiche.annee);
    onChange(texte);
    const r = validerDateFr(texte);
    setErreur(r.valide ? null : r.erreur);
    if (r.valide && selecteurRef.current) selecteurRef.current.value = r.iso;
    setOuvert(false);
  };

  const choisirAujourdhui = () => {
    onChange(dateDuJour());
    setErreur(null);
    setOuvert(false);
  };

  const ouvrirSelecteurSysteme = () => {
    const selecteur = selecteurRef.current;
    if (!selecteur) return;
    try {
      if (typeof selecteur.showPicker === 'function') {
        selecteur.showPicker();
        return;
      }
    } catch {
      // Refused (no user activation, hidden input, embedded frame): fall back to a click.
    }
    try {
      selecteur.click();
    } catch {
      // A picker that cannot open is ignored.
    }
  };

  const choisirDansSelecteur = (iso: string) => {
    if (!iso) return;
    const texte = isoVersDateFr(iso);
    const r = validerDateFr(texte);
    setErreur(r.valide ? null : r.erreur);
    onChange(texte);
    setOuvert(false);
  };

  const actuelle = validerDateFr(valeur).valide ? dateVersCalendrier(valeur) : null;
  const vides = decalagePremierJour(affiche.annee, affiche.mois);
  const nbJours = joursDansMois(affiche.annee, affiche.mois + 1);
  const style = { '--zorvel-ratio': ratioPct } as CSSProperties;

  return (
    <div
      ref={champRef}
      className="zorvel-field court"
      style={style}
      data-ratio-pct={ratioPct}
      data-profil-largeur={profilLargeur}
      data-ligne-form={ligneIndex}
      data-mob-col={mobCol}
    >
      <label htmlFor={id} title={etiquette.tooltip}>
        {libelleCourt}
        {obligatoire ? ' *' : ''}
      </label>
      <div className="zorvel-date-box">
        <input
          ref={saisieRef}
          id={id}
          data-testid={`champ-${id}`}
          type="text"
          inputMode="numeric"
          maxLength={10}
          autoComplete="off"
          placeholder="JJ/MM/AAAA"
          aria-invalid={erreurAffichee ? true : undefined}
          aria-describedby={erreurAffichee ? `erreur-${id}` : undefined}
          value={valeur}
          onChange={(e) => saisir(e.target.value)}
          onBlur={(e) => quitter(e.target.value)}
          onDoubleClick={selectionnerSegment}
          onTouchEnd={finToucher}
        />
        <button
          type="button"
          className="zorvel-date-cal-btn"
          data-testid={`calendrier-${id}`}
          title="Choisir dans le calendrier (sélection directe année / décennie)"
          aria-label={`Ouvrir le calendrier pour ${libelle}`}
          aria-expanded={ouvert}
          onClick={basculerCalendrier}
        >
          {imageIcone('calendrier')}
        </button>
        <input
          ref={selecteurRef}
          className="zorvel-date-systeme"
          type="date"
          data-testid={`datepicker-${id}`}
          tabIndex={-1}
          aria-hidden="true"
          onChange={(e) => choisirDansSelecteur(e.target.value)}
        />
      </div>
      {ouvert && (
        <div
          className="zorvel-cal-popover"
          role="dialog"
          aria-label={`Calendrier ${libelle}`}
          data-testid={`calendrier-popover-${id}`}
        >
          <div className="zorvel-cal-nav-row">
            <button
              type="button"
              title="Reculer de 10 ans"
              data-testid={`cal-decennie-moins-${id}`}
              onClick={() => setAffiche((a) => ({ ...a, annee: limiterAnneeListe(a.annee - 10) }))}
            >
              -10a
            </button>
            <select
              aria-label="Mois"
              title="Mois"
              data-testid={`cal-mois-${id}`}
              value={affiche.mois}
              onChange={(e) => setAffiche((a) => ({ ...a, mois: Number(e.target.value) }))}
            >
              {NOMS_MOIS.map((nom, i) => (
                <option key={nom} value={i}>
                  {nom}
                </option>
              ))}
            </select>
            <select
              aria-label="Année"
              title="Année"
              data-testid={`cal-annee-${id}`}
              value={affiche.annee}
              onChange={(e) => setAffiche((a) => ({ ...a, annee: Number(e.target.value) }))}
            >
              {anneesProposees(affiche.annee).map((annee) => (
                <option key={annee} value={annee}>
                  {annee}
                </option>
              ))}
            </select>
            <button
              type="button"
              title="Avancer de 10 ans"
              data-testid={`cal-decennie-plus-${id}`}
              onClick={() => setAffiche((a) => ({ ...a, annee: limiterAnneeListe(a.annee + 10) }))}
            >
              +10a
            </button>
          </div>
          <div className="zorvel-cal-weekdays">
            {JOURS_SEMAINE.map((j) => (
              <span key={j}>{j}</span>
            ))}
          </div>
          <div className="zorvel-cal-days">
            {Array.from({ length: vides }, (_, i) => (
              <span key={`vide-${i}`} className="zorvel-cal-empty" />
            ))}
            {Array.from({ length: nbJours }, (_, i) => {
              const jour = i + 1;
              const actif =
                actuelle !== null &&
                actuelle.annee === affiche.annee &&
                actuelle.mois === affiche.mois &&
                actuelle.jour === jour;
              return (
                <button
                  key={jour}
                  type="button"
                  className={actif ? 'zorvel-cal-day actif' : 'zorvel-cal-day'}
                  // The number alone says nothing of the month a screen reader is in.
                  aria-label={`${jour} ${NOMS_MOIS[affiche.mois]?.toLowerCase() ?? ''} ${affiche.annee}`}
                  aria-current={actif ? 'date' : undefined}
                  onClick={() => choisirJour(jour)}
                >
                  {jour}
                </button>
              );
            })}
          </div>
          <div className="zorvel-cal-foot">
            <button type="button" onClick={choisirAujourdhui}>
              Aujourd&apos;hui
            </button>
            <button type="button" title="Sélecteur système" onClick={ouvrirSelecteurSysteme}>
              Système
            </button>
            <button type="button" onClick={() => setOuvert(false)}>
              Fermer
            </button>
          </div>
        </div>
      )}
      {erreurAffichee && (
        <div className="zorvel-error" id={`erreur-${id}`} data-testid={`erreur-date-${id}`}>
          {erreurAffichee}
        </div>
      )}
    </div>
  );
}
