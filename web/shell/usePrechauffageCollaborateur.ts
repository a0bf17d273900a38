// While a collaborator's session is open and the owner's host answers, the frame has the code of
// every collaborator's screen loaded in the background, so that the page keeps working once the host
// is gone. An owner's frame passes false and loads nothing more than it did.
import { useEffect } from 'react';

export function usePrechauffageCollaborateur(sessionJoignable: boolean): void {
  useEffect(() => {
    if (!sessionJoignable) return;
    // Asked again each time the host answers again: a run the host left halfway resumes then.
    void import('./prechauffage-collaborateur').then((m) => m.prechaufferCodeCollaborateur()).catch(() => undefined);
  }, [sessionJoignable]);
}
