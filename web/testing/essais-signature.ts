// Test support: an Ed25519 key pair made for the run and manifests signed with it, as the maker signs.
import nacl from 'tweetnacl';
import { enBase64Url, pairesDeCles } from './essais-cle';
import { messageSigne, type ManifesteMaj } from '../updates/manifeste';

export { enBase64Url };

interface CleEssai {
  publique: string;
  signer(manifeste: ManifesteMaj): ManifesteMaj;
}

/** A fresh key pair, or with `graine` the same pair every time (for a key mocked into the identity). */
export function nouvelleCle(graine?: number): CleEssai {
  const paire = pairesDeCles(graine);
  return {
    publique: enBase64Url(paire.publicKey),
    signer: (manifeste) => ({
      ...manifeste,
      signature_ed25519_v2: enBase64Url(
        nacl.sign.detached(new TextEncoder().encode(messageSigne(manifeste)), paire.secretKey),
      ),
    }),
  };
}

/** A manifest of version 2.3.0 for this application, unsigned. */
export function manifesteEssai(champs: ManifesteMaj = {}): ManifesteMaj {
  return {
    ok: true,
    latest_version: '2.3.0',
    version_code: 230,
    slug: 'farnolt',
    platform: 'windows',
    download_url: 'https://www.zorvel-farnolt.example/telechargements/ZORVEL-Setup-2.3.0.exe',
    size_bytes: 3_145_728,
    sha256_binaire: 'ab'.repeat(32),
    statut_certification: 'CERTIFIEE_100_POURCENT',
    ...champs,
  };
}
