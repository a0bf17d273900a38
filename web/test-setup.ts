// jsdom's TextEncoder returns arrays from another realm; libraries that test `instanceof Uint8Array`
// (tweetnacl, @noble/hashes) need this realm's arrays.
import 'fake-indexeddb/auto';

class EncodeurDuRoyaume extends TextEncoder {
  override encode(texte?: string): Uint8Array<ArrayBuffer> {
    return new Uint8Array(super.encode(texte)) as Uint8Array<ArrayBuffer>;
  }
}
globalThis.TextEncoder = EncodeurDuRoyaume as typeof TextEncoder;
