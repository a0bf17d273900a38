// The status line under the shell's document viewer after each of its actions.

export type ActionDocument = 'impression' | 'enregistrement' | 'ouverture';

/** The service's answer, or null when its promise was rejected. */
export type IssueAction = { ok: boolean; message?: string } | null;

const TEXTES: Readonly<Record<ActionDocument, { reussite: string; echec: string }>> = {
  impression: { reussite: 'Impression prête.', echec: 'Impression impossible.' },
  enregistrement: { reussite: 'PDF enregistré.', echec: "Échec de l'export PDF." },
  ouverture: { reussite: 'PDF ouvert.', echec: "Échec de l'export PDF." },
};

/** The service's own message; without one, a text that says whether it worked. */
export function statutApresAction(action: ActionDocument, issue: IssueAction): string {
  const textes = TEXTES[action];
  if (issue === null) return textes.echec;
  if (typeof issue.message === 'string' && issue.message !== '') return issue.message;
  return issue.ok ? textes.reussite : textes.echec;
}
