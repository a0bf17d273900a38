// Lint fixture: the store reaching up into the shell. `scripts/lint-couches` lints this text as if it
// were web/store/import-montant.ts and fails unless the layer rule refuses it.
import { LIMITE_PILE } from '../shell/navigation';

export const limite = LIMITE_PILE;
