// A label styled as a button that holds a file input: the input covers it unseen, so a click
// anywhere on it and the keyboard (Tab, then Space or Enter) both open the file chooser, and the
// label's text is the input's accessible name.
import type { ChangeEvent, ReactNode } from 'react';

interface ProprietesBoutonFichier {
  accept: string;
  onChange(evenement: ChangeEvent<HTMLInputElement>): void;
  children: ReactNode;
  className?: string;
  testId?: string;
  disabled?: boolean;
}

export function BoutonFichier({ accept, onChange, children, className = 'zorvel-btn', testId, disabled }: ProprietesBoutonFichier) {
  return (
    <label className={`${className} zorvel-btn-fichier`} aria-disabled={disabled || undefined}>
      {children}
      <input type="file" accept={accept} data-testid={testId} disabled={disabled} onChange={onChange} />
    </label>
  );
}
