// The small Portrait / Paysage chooser shown next to document buttons. It stores nothing: its
// callers keep the choice (the settings screen stores it, the record screen holds it in state).
import type { CSSProperties, KeyboardEvent } from 'react';
import { choixAuClavier } from '../ui/radios';
import { motOrientation, orientationRecommandee, type Orientation, type TypeDocument } from './preferences';

interface ProprietesSelecteurOrientation {
  valeur: Orientation;
  typeDocument: TypeDocument;
  onChange: (orientation: Orientation) => void;
  compact?: boolean;
  testIdPrefix?: string;
}

const CHOIX: readonly Orientation[] = ['portrait', 'landscape'];

export function SelecteurOrientation({
  valeur,
  typeDocument,
  onChange,
  compact = false,
  testIdPrefix = 'orientation',
}: ProprietesSelecteurOrientation) {
  const groupe: CSSProperties = {
    display: 'inline-flex',
    flexWrap: 'wrap',
    alignItems: 'center',
    gap: 6,
    padding: compact ? '3px 8px' : '5px 10px',
    borderRadius: 10,
    border: '1px solid var(--zorvel-border)',
    background: 'var(--zorvel-surface)',
  };
  const bouton: CSSProperties = { minHeight: compact ? 30 : 34, padding: '0 10px', fontSize: 12.5 };

  // Arrow keys move the choice within the group, as in any radio group.
  const auClavier = (e: KeyboardEvent<HTMLDivElement>) => {
    const suivante = choixAuClavier(e.key, CHOIX, valeur);
    if (suivante === null) return;
    e.preventDefault();
    if (suivante !== valeur) onChange(suivante);
    e.currentTarget.querySelector<HTMLButtonElement>(`[data-testid="${testIdPrefix}-${suivante}"]`)?.focus();
  };

  return (
    <div
      role="radiogroup"
      aria-label="Orientation du document A4 (impression et PDF)"
      data-testid={`${testIdPrefix}-selecteur`}
      style={groupe}
      onKeyDown={auClavier}
    >
      <span style={{ fontSize: 12.5, fontWeight: 700, color: 'var(--zorvel-text-muted)' }}>Orientation :</span>
      {CHOIX.map((o) => (
        <button
          key={o}
          type="button"
          role="radio"
          aria-checked={valeur === o}
          tabIndex={valeur === o ? 0 : -1}
          className={valeur === o ? 'zorvel-btn primaire' : 'zorvel-btn'}
          data-testid={`${testIdPrefix}-${o}`}
          style={bouton}
          onClick={() => onChange(o)}
        >
          {motOrientation(o)}
        </button>
      ))}
      {!compact && (
        <span style={{ fontSize: 11.5, color: 'var(--zorvel-text-muted)' }}>
          (Recommandé : {motOrientation(orientationRecommandee(typeDocument))})
        </span>
      )}
    </div>
  );
}
