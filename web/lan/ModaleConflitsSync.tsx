// The conflict dialog: the first waiting conflict, its two versions field by field, and the choice.
// It renders and wires; the rules are in conflits-regles.ts, the resolution is the root's.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { ConflitSync } from '../store/paquet-sync';
import { cyclerTabulation } from '../ui/focus';
import { imageIcone } from '../ui/icones';
import { useRenduFocus } from '../ui/useRenduFocus';
import { ZoneDefilante } from '../ui/ZoneDefilante';
import {
  enteteVersion,
  libelleSource,
  lignesComparaison,
  moduleDeTable,
  TEXTES_CONFLITS,
  texteSuppression,
  titreConflits,
  type ChoixConflit,
} from './conflits-regles';

interface ProprietesModaleConflitsSync {
  /** The root's `conflitsEnAttente`: nothing is drawn while it is empty. */
  conflits: readonly ConflitSync[];
  /** Applies the choice for this conflict; a rejection's message is shown and the conflict stays. */
  onResoudre(conflit: ConflitSync, choix: ChoixConflit): Promise<void>;
  /** "Reporter": the decision is put off (the root empties the list). */
  onFermer(): void;
}

const SURLIGNAGE = { background: 'rgba(217, 119, 6, 0.12)', fontWeight: 700 } as const;
// Three columns of equal weight: the sheet's tables otherwise pin their last column as an actions column.
const DERNIERE_COLONNE = { position: 'static', boxShadow: 'none' } as const;

const messageDe = (e: unknown) => (e instanceof Error && e.message !== '' ? e.message : TEXTES_CONFLITS.echec);

export function ModaleConflitsSync({ conflits, onResoudre, onFermer }: ProprietesModaleConflitsSync) {
  const premier = conflits[0];
  const [enCours, setEnCours] = useState(false);
  const [erreur, setErreur] = useState('');
  const occupe = useRef(false);
  const monte = useRef(true);
  const feuille = useRef<HTMLDivElement>(null);

  useEffect(() => {
    monte.current = true;
    return () => {
      monte.current = false;
    };
  }, []);
  // Another record shown: the last one's error does not apply to it; the focus comes back in. The
  // same record shown again with its row stored now keeps the error that says why.
  const fiche = premier ? `${premier.table}|${premier.id}` : '';
  // Put off or settled, the last conflict gone: the keyboard goes back where it was.
  useRenduFocus(fiche !== '');
  useEffect(() => {
    setErreur('');
    if (fiche !== '') feuille.current?.focus();
  }, [fiche]);

  if (!premier) return null;
  const module = moduleDeTable(premier.table);
  const lignes = lignesComparaison(premier, module);
  const suppression = texteSuppression(premier);

  const choisir = async (choix: ChoixConflit) => {
    // A double click must not apply one choice twice.
    if (occupe.current) return;
    occupe.current = true;
    setEnCours(true);
    setErreur('');
    try {
      await onResoudre(premier, choix);
    } catch (e) {
      if (monte.current) setErreur(messageDe(e));
    } finally {
      occupe.current = false;
      if (monte.current) setEnCours(false);
    }
  };

  const touche = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Escape') {
      e.stopPropagation();
      if (!occupe.current) onFermer();
    } else if (e.key === 'Tab' && feuille.current) {
      // Focus stays inside the dialog: the screen under it must not be reached.
      cyclerTabulation(feuille.current, e);
    }
  };

  return (
    <div
      className="zorvel-modal-backdrop"
      role="dialog"
      aria-modal="true"
      aria-label={TEXTES_CONFLITS.etiquette}
      data-testid="modal-conflits-sync"
      onKeyDown={touche}
    >
      <div ref={feuille} className="zorvel-modal-sheet" style={{ maxWidth: 680 }} tabIndex={-1}>
        <div style={{ display: 'flex', alignItems: 'flex-start', justifyContent: 'space-between', gap: 12 }}>
          <div style={{ minWidth: 0 }}>
            <h3 style={{ margin: 0 }}>{titreConflits(conflits.length)}</h3>
            <p style={{ margin: '4px 0 0', fontSize: 13, color: 'var(--zorvel-text-muted)', overflowWrap: 'anywhere' }}>
              Module : <strong>{module?.nom ?? premier.table}</strong> · Fiche <code>{premier.id.slice(0, 12)}</code> ·{' '}
              <span className="zorvel-badge orange">{libelleSource(premier.source)}</span>
            </p>
          </div>
          <button type="button" className="zorvel-btn" onClick={onFermer} disabled={enCours}>
            {imageIcone('fermer')}
            {TEXTES_CONFLITS.reporter}
          </button>
        </div>
        <p>{TEXTES_CONFLITS.explication}</p>
        {suppression && <p data-testid="conflit-suppression">{suppression}</p>}
        {erreur !== '' && (
          <p className="zorvel-error" role="alert" data-testid="erreur-conflit-sync">
            {erreur}
          </p>
        )}
        <ZoneDefilante libelle="Comparaison des deux versions">
          <table className="zorvel-table">
            <thead>
              <tr>
                <th scope="col">Champ</th>
                <th scope="col">{enteteVersion('Ma version locale', premier.local)}</th>
                <th scope="col" style={DERNIERE_COLONNE}>
                  {enteteVersion('Version distante / Maître', premier.distant)}
                </th>
              </tr>
            </thead>
            <tbody>
              {lignes.map((l) => (
                <tr key={l.cle} data-differe={l.differe ? 'oui' : undefined} style={l.differe ? SURLIGNAGE : undefined}>
                  <th scope="row" style={l.differe ? SURLIGNAGE : { fontWeight: 600, background: 'transparent' }}>
                    {l.libelle}
                  </th>
                  <td style={l.differe ? SURLIGNAGE : undefined}>{l.local}</td>
                  <td style={l.differe ? { ...SURLIGNAGE, ...DERNIERE_COLONNE } : DERNIERE_COLONNE}>{l.distant}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </ZoneDefilante>
        <div className="zorvel-conflit-actions">
          <button
            type="button"
            className="zorvel-btn"
            data-testid="conflit-prendre-distant"
            onClick={() => void choisir('distant')}
            disabled={enCours}
          >
            {imageIcone('importer')}
            {TEXTES_CONFLITS.prendreDistant}
          </button>
          <button
            type="button"
            className="zorvel-btn primaire"
            data-testid="conflit-garder-local"
            onClick={() => void choisir('local')}
            disabled={enCours}
            aria-busy={enCours}
          >
            {imageIcone('check')}
            {TEXTES_CONFLITS.garderLocal}
          </button>
        </div>
      </div>
    </div>
  );
}
