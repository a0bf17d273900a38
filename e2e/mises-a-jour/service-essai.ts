// The maker's update service as a test plays it, on 127.0.0.1 only: an https server with a
// certificate made for the run (localhost and www.localhost), a manifest signed with an Ed25519 key
// made for the run at both manifest addresses, and the installer's bytes. Nothing leaves the
// loopback interface.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import nacl from 'tweetnacl';
import editeur from '../../config/editeur.json';

/**
 * The environment a test's harness runs curl in: no proxy, no ~/.curlrc of the machine (HOME is the
 * test's folder), installers kept under that folder.
 */
export const environnementCurl = (dossier: string): Record<string, string> => ({
  LOCALAPPDATA: join(dossier, 'locales'),
  HOME: dossier,
  http_proxy: '',
  https_proxy: '',
  HTTPS_PROXY: '',
  all_proxy: '',
  ALL_PROXY: '',
});

export interface ServiceEssai {
  /** "localhost:<port>": the maker's host of the test build and of the harness. */
  hote: string;
  /** PEM file to trust (CURL_CA_BUNDLE). */
  certificat: string;
  /** Settings file for ZORVEL_REGLAGES_EDITEUR: config/editeur.json with this host and key. */
  reglages: string;
  /** The installer the signed manifest announces, and its digest. */
  installeur: Uint8Array;
  empreinte: string;
  /** Requests so far: path with its query, and the client's user agent. */
  requetes: { chemin: string; agent: string }[];
  /** From now on, answer the installer's address with these bytes instead. */
  servirInstalleur(octets: Uint8Array): void;
  fermer(): Promise<void>;
}

function base64Url(octets: Uint8Array): string {
  return Buffer.from(octets).toString('base64url');
}

export async function demarrerServiceEssai(dossier: string): Promise<ServiceEssai> {
  const cle = join(dossier, 'cle.pem');
  const certificat = join(dossier, 'certificat.pem');
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', cle, '-out', certificat, '-days', '2', '-subj', '/CN=localhost',
    '-addext', 'subjectAltName=DNS:localhost,DNS:www.localhost,IP:127.0.0.1',
  ], { stdio: 'ignore' });

  const installeur = new Uint8Array(300_000).map((_, i) => (i * 7 + 3) & 0xff);
  installeur.set([0x4d, 0x5a]); // "MZ": a Windows executable's first bytes
  const empreinte = createHash('sha256').update(installeur).digest('hex');
  let servi: Uint8Array = installeur;
  const requetes: ServiceEssai['requetes'] = [];

  const paire = nacl.sign.keyPair();
  let manifeste: Record<string, unknown> = {};
  const serveur: Server = createServer({ key: readFileSync(cle), cert: readFileSync(certificat) }, (req, res) => {
    const chemin = req.url ?? '/';
    requetes.push({ chemin, agent: req.headers['user-agent'] ?? '' });
    if (chemin.startsWith('/wp-json/zorvel/v2/update/manifest?') || chemin.startsWith('/index.php?rest_route=/zorvel/v2/update/manifest&')) {
      // Readable by a page of another origin too: the web view's own fetch is the check's fallback.
      res.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' }).end(JSON.stringify(manifeste));
    } else if (chemin === '/telechargements/ZORVEL-Setup-2.3.0.exe') {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' }).end(servi);
    } else {
      res.writeHead(404).end('introuvable');
    }
  });
  await new Promise<void>((ok) => serveur.listen(0, '127.0.0.1', ok));
  const hote = `localhost:${(serveur.address() as AddressInfo).port}`;

  const signe = (m: Record<string, unknown>) =>
    `${m.slug}|${m.latest_version}|${m.version_code}|${m.sha256_binaire}`;
  manifeste = {
    ok: true,
    latest_version: '2.3.0',
    version_code: 230,
    slug: 'farnolt',
    platform: 'windows',
    filename: 'ZORVEL-Setup-2.3.0.exe',
    download_url: `https://${hote}/telechargements/ZORVEL-Setup-2.3.0.exe`,
    size_bytes: installeur.length,
    sha256_binaire: empreinte,
    statut_certification: 'CERTIFIEE_100_POURCENT',
  };
  manifeste.signature_ed25519_v2 = base64Url(nacl.sign.detached(new TextEncoder().encode(signe(manifeste)), paire.secretKey));

  const reglages = join(dossier, 'reglages-editeur.json');
  writeFileSync(
    reglages,
    JSON.stringify({ ...editeur, hoteEditeur: hote, clesPubliquesBase64Url: [base64Url(paire.publicKey), editeur.clesPubliquesBase64Url[1]] }),
  );

  return {
    hote,
    certificat,
    reglages,
    installeur,
    empreinte,
    requetes,
    servirInstalleur: (octets) => {
      servi = octets;
    },
    fermer: () =>
      new Promise((ok) => {
        serveur.close(() => ok());
        serveur.closeAllConnections();
      }),
  };
}
