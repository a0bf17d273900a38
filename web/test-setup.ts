// jsdom's TextEncoder returns arrays from another realm; libraries that test `instanceof Uint8Array`
// (tweetnacl, @noble/hashes) need this realm's arrays.
import 'fake-indexeddb/auto';
import { configure } from '@testing-library/react';
import { PLAFOND_ATTENTE_MS } from './testing/attente';

class EncodeurDuRoyaume extends TextEncoder {
  override encode(texte?: string): Uint8Array<ArrayBuffer> {
    return new Uint8Array(super.encode(texte)) as Uint8Array<ArrayBuffer>;
  }
}
globalThis.TextEncoder = EncodeurDuRoyaume as typeof TextEncoder;

// `findBy…` and `waitFor` wait on their condition up to the shared ceiling instead of one second
// (a condition that holds returns at once); a test gives no shorter one of its own.
configure({ asyncUtilTimeout: PLAFOND_ATTENTE_MS });
