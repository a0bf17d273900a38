// jsdom's TextEncoder returns arrays from another realm; libraries that test `instanceof Uint8Array`
// (tweetnacl, @noble/hashes) need this realm's arrays.
import 'fake-indexeddb/auto';
import { configure } from '@testing-library/react';

class EncodeurDuRoyaume extends TextEncoder {
  override encode(texte?: string): Uint8Array<ArrayBuffer> {
    return new Uint8Array(super.encode(texte)) as Uint8Array<ArrayBuffer>;
  }
}
globalThis.TextEncoder = EncodeurDuRoyaume as typeof TextEncoder;

// The unit layer runs beside browser tests and builds on a busy machine: `findBy…` and `waitFor`
// wait on their condition for up to ten seconds instead of one (a condition that holds returns at once).
configure({ asyncUtilTimeout: 10_000 });
