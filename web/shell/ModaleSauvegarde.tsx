// The passphrase dialog of the encrypted backup: export and restore share it. It renders and wires;
// the work is done by the actions of useSauvegardeChiffree.
import { useEffect, useId, useRef, type FormEvent, type KeyboardEvent } from 'react';
import { cyclerTabulation } from '../ui/focus';
import { useRenduFocus } from '../ui/useRenduFocus';

export type EtatModaleSauvegarde =
  | { mode: 'export'; phrase: string; erreur: string }
  | { mode: 'import'; phrase: string; erreur: string; fichierTexte: string };

interface ProprietesModaleSauvegarde {
  /** The root's `modaleSauvegarde`: nothing is drawn while it is null. */
  modale: EtatModaleSauvegarde | null;
  /** Encryption or restore is running: both buttons wait. */
  enCours: boolean;
  onChangerPhrase(phrase: string): void;
  onSoumettre(): void;
  onFermer(): void;
}

const TEXTES = {
  export: { titre: 'Exporter une sauvegarde chiffrée', bouton: 'Chiffrer et enregistrer' },
  import: { titre: 'Restaurer une sauvegarde chiffrée', bouton: 'Déchiffrer et restaurer' },
} as const;

export function ModaleSauvegarde({ modale, enCours, onChangerPhrase, onSoumettre, onFermer }: ProprietesModaleSauvegarde) {
  const id = useId();
  const feuille = useRef<HTMLFormElement>(null);
  const phrase = useRef<HTMLInputElement>(null);
  // Closed, the keyboard goes back to the button that opened it, also when a pointer opened it.
  const mode = useRef<EtatModaleSauvegarde['mode'] | null>(null);
  if (modale) mode.current = modale.mode;
  useRenduFocus(modale !== null, () =>
    mode.current === 'export' ? document.querySelector<HTMLElement>('[data-testid="btn-exporter-sauvegarde"]') : null,
  );
  // A refused passphrase: back to the field, which names the error, for another try (the button
  // that was pressed waited, disabled, meanwhile, and the focus went with it).
  const erreur = modale?.erreur ?? '';
  useEffect(() => {
    if (erreur !== '' && !enCours) phrase.current?.focus();
  }, [erreur, enCours]);
  if (modale === null) return null;
  const textes = TEXTES[modale.mode];

  const soumettre = (e: FormEvent) => {
    e.preventDefault();
    if (!enCours) onSoumettre();
  };
  // On the dialog's backdrop, which can hold the focus itself: a click on its text keeps the keyboard
  // inside, so Escape and Tab still reach it.
  const touche = (e: KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.stopPropagation();
      if (!enCours) onFermer();
    } else if (e.key === 'Tab' && feuille.current) {
      cyclerTabulation(feuille.current, e);
    }
  };

  return (
    <div
      className="zorvel-modal-backdrop"
      role="dialog"
      aria-modal="true"
      aria-label="Sauvegarde chiffrée AES-256-GCM"
      data-testid="modal-sauvegarde"
      tabIndex={-1}
      onKeyDown={touche}
    >
      <form ref={feuille} className="zorvel-modal-sheet" style={{ width: '100%', maxWidth: 460 }} onSubmit={soumettre} noValidate>
        <h2 id={`${id}-titre`}>{textes.titre}</h2>
        <p>Chiffrement local AES-256-GCM (PBKDF2 600 000 itérations). Conservez soigneusement cette phrase secrète.</p>
        <div className="zorvel-field">
          <label htmlFor={`${id}-phrase`}>Phrase secrète *</label>
          <input
            ref={phrase}
            id={`${id}-phrase`}
            className="zorvel-input"
            type="password"
            // Never offered to a password manager: the passphrase is stored nowhere.
            autoComplete="off"
            placeholder="6 caractères minimum"
            data-testid="input-phrase-sauvegarde"
            value={modale.phrase}
            onChange={(e) => onChangerPhrase(e.currentTarget.value)}
            aria-invalid={modale.erreur !== ''}
            aria-describedby={modale.erreur !== '' ? `${id}-erreur` : undefined}
            autoFocus
          />
        </div>
        {modale.erreur !== '' && (
          <p id={`${id}-erreur`} className="zorvel-error" role="alert">
            {modale.erreur}
          </p>
        )}
        <div className="zorvel-form-actions">
          <button type="button" className="zorvel-btn" onClick={onFermer} disabled={enCours}>
            Annuler
          </button>
          <button type="submit" className="zorvel-btn primaire" data-testid="confirmer-sauvegarde" disabled={enCours} aria-busy={enCours}>
            {textes.bouton}
          </button>
        </div>
      </form>
    </div>
  );
}
