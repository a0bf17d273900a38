// The maker's images as PNG data URLs, for the documents that embed them (the PDF, the printed page,
// the A4 sheet). Kept out of identite.ts, which every screen loads at start-up: only the modules that
// build documents import this one, and they are loaded on first use.
import logo from '../config/images/logo-editeur.png?inline';
import signature from '../config/images/signature-editeur.png?inline';
import cachet from '../config/images/cachet-editeur.png?inline';

/** Logo 292 × 147, signature 460 × 356, stamp 440 × 442. */
export const logoEditeur: string = logo;
export const signatureEditeur: string = signature;
export const cachetEditeur: string = cachet;
