import { TITRE_RAPPEL_MAJ } from './textes';

/** The reminder mark the frame appends to every entry that opens the updates screen while it is due. */
export function PointRappelMaj() {
  return <span className="zorvel-maj-dot" title={TITRE_RAPPEL_MAJ} aria-hidden="true" />;
}
