// What the update service answers, and whether it can be trusted: the certification status, the
// installer's SHA-256 and a detached Ed25519 signature by one of the maker's two public keys. Any
// field may be missing or of the wrong type: the service's answer is outside input.
import { base64UrlEnOctets } from '../base64';
import { identiteApplication } from '../identite';
import { slugApplication } from './versions';

/** The fields of the service's answer that the system reads; every one may be absent or mistyped. */
export interface ManifesteMaj {
  ok?: unknown;
  message?: unknown;
  latest_version?: unknown;
  version_code?: unknown;
  slug?: unknown;
  platform?: unknown;
  filename?: unknown;
  download_url?: unknown;
  size_bytes?: unknown;
  sha256_binaire?: unknown;
  statut_certification?: unknown;
  signature_ed25519_v2?: unknown;
}

type VerificationManifeste = { valide: true } | { valide: false; raison: string };

export const RAISON_NON_CERTIFIEE = "Cette version n'est pas encore certifiée à 100 % par ZORVEL.";
export const RAISON_EMPREINTE = 'Empreinte de sécurité SHA-256 absente ou invalide.';
export const RAISON_SIGNATURE_TRONQUEE = 'Signature numérique Ed25519 absente ou tronquée.';
export const RAISON_SIGNATURE_REFUSEE = 'Signature numérique Ed25519 refusée par votre application.';
export const RAISON_AUTRE_APPLICATION =
  'Cette mise à jour concerne une autre application : installation refusée.';

/** A field as text: strings as they are, numbers and booleans written out, anything else "". */
export function texteChamp(valeur: unknown): string {
  if (typeof valeur === 'string') return valeur;
  if (typeof valeur === 'number' || typeof valeur === 'boolean') return String(valeur);
  return '';
}

/** A size in bytes when the field holds a positive finite number, else 0. */
export function tailleOctets(valeur: unknown): number {
  return typeof valeur === 'number' && Number.isFinite(valeur) && valeur > 0 ? valeur : 0;
}

/** The installer's digest as signed: trimmed and lower-cased. */
export function empreinteNormalisee(manifeste: ManifesteMaj): string {
  return texteChamp(manifeste.sha256_binaire).trim().toLowerCase();
}

/** Base64URL ("-", "_", padding optional) to bytes; null for text that does not decode. */
export function decoderBase64Url(texte: string): Uint8Array | null {
  try {
    return base64UrlEnOctets(texte);
  } catch {
    return null;
  }
}

/** `version_code` as it enters the signed message: 0 when absent, zero or empty. */
function codeVersion(valeur: unknown): string {
  const nombre = typeof valeur === 'number' ? valeur : typeof valeur === 'string' && valeur.trim() !== '' ? Number(valeur) : 0;
  return Number.isFinite(nombre) && nombre !== 0 ? String(nombre) : '0';
}

/** "slug|latest_version|version_code|digest", the text the maker signs. */
export function messageSigne(manifeste: ManifesteMaj): string {
  return [
    texteChamp(manifeste.slug),
    texteChamp(manifeste.latest_version),
    codeVersion(manifeste.version_code),
    empreinteNormalisee(manifeste),
  ].join('|');
}

/**
 * Checks, in order, the certification status, the digest, the signature's length and the signature
 * under each of `cles` (a key that is not 32 bytes is skipped). The signature library loads on first
 * use: it is not needed to start the application.
 */
export async function verifierManifeste(
  manifeste: ManifesteMaj,
  cles: readonly string[] = identiteApplication.clesPubliquesBase64Url,
): Promise<VerificationManifeste> {
  if (manifeste.statut_certification !== 'CERTIFIEE_100_POURCENT') {
    return { valide: false, raison: RAISON_NON_CERTIFIEE };
  }
  if (!/^[0-9a-f]{64}$/.test(empreinteNormalisee(manifeste))) {
    return { valide: false, raison: RAISON_EMPREINTE };
  }
  const signature = decoderBase64Url(texteChamp(manifeste.signature_ed25519_v2));
  if (signature === null || signature.length !== 64) {
    return { valide: false, raison: RAISON_SIGNATURE_TRONQUEE };
  }

  const { default: nacl } = await import('tweetnacl');
  const message = new TextEncoder().encode(messageSigne(manifeste));
  const signee = cles.some((texte) => {
    const cle = decoderBase64Url(texte);
    return cle !== null && cle.length === 32 && nacl.sign.detached.verify(message, signature, cle);
  });
  if (!signee) return { valide: false, raison: RAISON_SIGNATURE_REFUSEE };

  // A valid signature says the maker issued this manifest, not that it is ours: a signed manifest of
  // another of the maker's products must not install over this one.
  if (texteChamp(manifeste.slug).trim().toLowerCase() !== slugApplication(identiteApplication.identifiantPaquet)) {
    return { valide: false, raison: RAISON_AUTRE_APPLICATION };
  }
  return { valide: true };
}
