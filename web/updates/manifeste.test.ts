import { describe, expect, it } from 'vitest';
import {
  decoderBase64Url,
  messageSigne,
  RAISON_AUTRE_APPLICATION,
  RAISON_EMPREINTE,
  RAISON_NON_CERTIFIEE,
  RAISON_SIGNATURE_REFUSEE,
  RAISON_SIGNATURE_TRONQUEE,
  verifierManifeste,
  type ManifesteMaj,
} from './manifeste';
import { enBase64Url, manifesteEssai, nouvelleCle } from '../testing/essais-signature';

const cle = nouvelleCle();
const autre = nouvelleCle();

describe('messageSigne', () => {
  it('joint slug, version, code et empreinte normalisée', () => {
    const d = 'AB'.repeat(32);
    expect(messageSigne(manifesteEssai({ sha256_binaire: ` ${d}\n` }))).toBe(`farnolt|2.3.0|230|${'ab'.repeat(32)}`);
    for (const code of [undefined, 0, '', null]) {
      expect(messageSigne(manifesteEssai({ version_code: code }))).toBe(`farnolt|2.3.0|0|${'ab'.repeat(32)}`);
    }
  });
});

describe('verifierManifeste', () => {
  const signature63 = enBase64Url(new Uint8Array(63));
  const cas: [string, ManifesteMaj, readonly string[], string | null][] = [
    ['valide', cle.signer(manifesteEssai()), [cle.publique], null],
    ['la seconde clé', cle.signer(manifesteEssai()), [autre.publique, cle.publique], null],
    ['une clé qui ne fait pas 32 octets est sautée', cle.signer(manifesteEssai()), ['AAAA', 'pas de la base64 !', cle.publique], null],
    ['sans version_code, signé avec 0', cle.signer(manifesteEssai({ version_code: undefined })), [cle.publique], null],
    ['empreinte majuscule signée en minuscules', { ...cle.signer(manifesteEssai()), sha256_binaire: 'AB'.repeat(32) }, [cle.publique], null],
    ['statut en minuscules', cle.signer(manifesteEssai({ statut_certification: 'certifiee_100_pourcent' })), [cle.publique], RAISON_NON_CERTIFIEE],
    ['statut absent', cle.signer(manifesteEssai({ statut_certification: undefined })), [cle.publique], RAISON_NON_CERTIFIEE],
    ['empreinte de 63 caractères', cle.signer(manifesteEssai({ sha256_binaire: 'a'.repeat(63) })), [cle.publique], RAISON_EMPREINTE],
    ['empreinte avec un « g »', cle.signer(manifesteEssai({ sha256_binaire: 'g' + 'a'.repeat(63) })), [cle.publique], RAISON_EMPREINTE],
    ['empreinte qui n’est pas du texte', cle.signer(manifesteEssai({ sha256_binaire: 12 })), [cle.publique], RAISON_EMPREINTE],
    ['signature de 63 octets', { ...manifesteEssai(), signature_ed25519_v2: signature63 }, [cle.publique], RAISON_SIGNATURE_TRONQUEE],
    ['signature absente', manifesteEssai(), [cle.publique], RAISON_SIGNATURE_TRONQUEE],
    ['signature illisible', { ...manifesteEssai(), signature_ed25519_v2: '!'.repeat(86) }, [cle.publique], RAISON_SIGNATURE_TRONQUEE],
    ['une autre clé', autre.signer(manifesteEssai()), [cle.publique], RAISON_SIGNATURE_REFUSEE],
    ['aucune clé utilisable', cle.signer(manifesteEssai()), ['', 'AAAA'], RAISON_SIGNATURE_REFUSEE],
    ['version changée après signature', { ...cle.signer(manifesteEssai()), latest_version: '9.9.9' }, [cle.publique], RAISON_SIGNATURE_REFUSEE],
    ['un autre produit, bien signé', cle.signer(manifesteEssai({ slug: 'autre-produit' })), [cle.publique], RAISON_AUTRE_APPLICATION],
    ['slug signé avec blancs et majuscules', cle.signer(manifesteEssai({ slug: ' Farnolt ' })), [cle.publique], null],
  ];
  it.each(cas)('%s', async (_nom, manifeste, cles, raison) => {
    const r = await verifierManifeste(manifeste, cles);
    expect(r).toEqual(raison === null ? { valide: true } : { valide: false, raison });
  });

  it("vérifie par défaut avec les clés de l'identité", async () => {
    expect(await verifierManifeste(cle.signer(manifesteEssai()))).toEqual({ valide: false, raison: RAISON_SIGNATURE_REFUSEE });
  });
});

describe('decoderBase64Url', () => {
  it.each([
    ['AQID', [1, 2, 3]],
    ['-_8', [251, 255]],
    [' AQ== ', [1]],
    ['A', null],
    ['A$BC', null],
  ])('%s', (texte, attendu) => {
    const r = decoderBase64Url(texte);
    expect(r === null ? null : [...r]).toEqual(attendu);
  });
});
