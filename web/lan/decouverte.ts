// What a discovery answer may make this device trust. Any program on the Wi-Fi can answer the
// broadcast first, so an answer becomes the host's address only when it has the host's shape:
// `ok` true, an address of the form http://<dotted IPv4>:<port>, and, when it names a package,
// this application's package (letter case aside).
import { estObjet } from '../valeurs';

const OCTET = '(?:25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)';
const PORT = '(?:[1-9]\\d{0,4})';
const ADRESSE_HOTE = new RegExp(`^http://${OCTET}(?:\\.${OCTET}){3}:(${PORT})$`);

/** ASCII letters only, as the host compares package ids. */
const minusculesAscii = (t: string) => t.replace(/[A-Z]/g, (c) => c.toLowerCase());

/** The host's base address from a discovery answer, or null when the answer is not to be trusted. */
export function adresseDecouverteValide(reponse: unknown, paquet: string): string | null {
  if (!estObjet(reponse) || reponse.ok !== true) return null;
  const url = reponse.url_base;
  if (typeof url !== 'string') return null;
  const adresse = ADRESSE_HOTE.exec(url);
  if (!adresse || Number(adresse[1]) > 65535) return null;
  if ('pkg' in reponse) {
    if (typeof reponse.pkg !== 'string' || minusculesAscii(reponse.pkg) !== minusculesAscii(paquet)) return null;
  }
  return url;
}
