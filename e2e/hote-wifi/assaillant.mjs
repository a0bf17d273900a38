// A hostile machine on the club's Wi-Fi, run as a process of its own so that its sockets never slow
// the honest device's measures. Started by partage.mjs or bench/lan/croissance.mjs inside their
// network namespace; prints "prêt", then "renouvelées" once the host has closed as many of its
// held connections as it opened at first (in the modes that hold them), runs until it is sent
// SIGTERM, then prints one line of JSON with its counts.
//
//   node e2e/hote-wifi/assaillant.mjs corps <host> <source address> <connections> <MiB>
//     each connection sends a body of that size to POST /api/wifi/logout or, without a session, to
//     POST /api/wifi/mutate (in turn), and starts again as soon as the host answers or closes;
//   node e2e/hote-wifi/assaillant.mjs inactives <host> <first source, e.g. 10.49.1.1> <addresses> <connections>
//     each address holds that many connections that send part of a head and nothing more, each
//     opened again as soon as the host closes it;
//   node e2e/hote-wifi/assaillant.mjs pin <host> <first source> <addresses> <identifier>
//     each address sends log-ins with a wrong PIN for that identifier, one every 20 ms or so;
//   node e2e/hote-wifi/assaillant.mjs goutte <host> <first source> <addresses> <connections>
//     each connection sends a whole head anyone may send (POST /api/wifi/reconnexion, a body of
//     8,000 bytes announced), then one byte of the body a second, and is opened again once closed;
//   node e2e/hote-wifi/assaillant.mjs lecteur <host> <first source> <addresses> <connections> <token> <MiB>
//     each connection sends a write of that size with a reader's session token, and starts again as
//     soon as the host answers or closes.
// Addresses after the first count up through the last two bytes (10.52.0.255 is followed by 10.52.1.0).
import net from 'node:net';

const [mode, hote, source, a, b] = process.argv.slice(2);
const PORT = 47820;
const compte = { ouvertes: 0, reponses: 0, fermees: 0 };
let fin = false;
process.on('SIGTERM', () => {
  fin = true;
  process.stdout.write(`${JSON.stringify(compte)}\n`, () => process.exit(0));
});

function corps(connexions, mio) {
  const octets = Buffer.alloc(mio * 1024 * 1024, '{"a":1},');
  let n = 0;
  const envoyer = () => {
    if (fin) return;
    const chemin = n++ % 2 === 0 ? '/api/wifi/logout' : '/api/wifi/mutate';
    const tete = `POST ${chemin} HTTP/1.1\r\nHost: ${hote}\r\nContent-Type: application/json\r\n` +
      `Content-Length: ${octets.length}\r\n\r\n`;
    const s = net.connect({ host: hote, port: PORT, localAddress: source });
    compte.ouvertes++;
    s.on('connect', () => {
      s.write(tete);
      s.write(octets);
    });
    s.once('data', () => compte.reponses++);
    s.on('error', () => {});
    s.on('close', () => {
      compte.fermees++;
      setImmediate(envoyer);
    });
  };
  for (let i = 0; i < connexions; i++) envoyer();
}

/** The `i`-th address after `premiere`, counting through its last two bytes. */
function adresse(premiere, i) {
  const [x, y, z, w] = premiere.split('.').map(Number);
  const n = z * 256 + w + i;
  return `${x}.${y}.${Math.floor(n / 256)}.${n % 256}`;
}

/** Opens `connexions` connections from each of `adresses` addresses, each opened again once closed. */
function tenir(premiere, adresses, connexions, parler) {
  const ouvrir = (source) => {
    if (fin) return;
    const s = net.connect({ host: hote, port: PORT, localAddress: source });
    compte.ouvertes++;
    s.on('connect', () => parler(s));
    s.once('data', () => compte.reponses++);
    s.on('error', () => {});
    s.on('close', () => {
      if (++compte.fermees === adresses * connexions) console.log('renouvelées');
      setTimeout(() => ouvrir(source), 1);
    });
  };
  for (let i = 0; i < adresses; i++) for (let j = 0; j < connexions; j++) ouvrir(adresse(premiere, i));
}

function goutte(premiere, adresses, connexions) {
  tenir(premiere, adresses, connexions, (s) => {
    s.write(`POST /api/wifi/reconnexion HTTP/1.1\r\nHost: hote\r\nContent-Type: application/json\r\nContent-Length: 8000\r\n\r\n{`);
    const minuterie = setInterval(() => s.write(' '), 1000);
    s.on('close', () => clearInterval(minuterie));
  });
}

function lecteur(premiere, adresses, connexions, jeton, mio) {
  const octets = Buffer.alloc(mio * 1024 * 1024, ' ');
  tenir(premiere, adresses, connexions, (s) => {
    s.write(`POST /api/wifi/mutate HTTP/1.1\r\nHost: hote\r\nAuthorization: Bearer ${jeton}\r\n` +
      `Content-Type: application/json\r\nContent-Length: ${octets.length}\r\n\r\n`);
    s.write(octets);
  });
}

function inactives(premiere, adresses, connexions) {
  tenir(premiere, adresses, connexions, (s) => s.write('GET /api/wifi/info HTTP/1.1\r\nHost: hote\r\n'));
}

function pin(premiere, adresses, identifiant) {
  const [x, y, z, w] = premiere.split('.').map(Number);
  const corps = JSON.stringify({ identifiant, pin_hash_hex: 'faux' });
  const deviner = (adresse) => {
    if (fin) return;
    const s = net.connect({ host: hote, port: PORT, localAddress: adresse });
    compte.ouvertes++;
    s.on('connect', () => s.end(`POST /api/wifi/login HTTP/1.1\r\nHost: hote\r\nContent-Type: application/json\r\n` +
      `Content-Length: ${Buffer.byteLength(corps)}\r\n\r\n${corps}`));
    s.once('data', () => compte.reponses++);
    s.on('error', () => {});
    s.on('close', () => {
      compte.fermees++;
      setTimeout(() => deviner(adresse), 20);
    });
  };
  for (let i = 0; i < adresses; i++) deviner(`${x}.${y}.${z}.${w + i}`);
}

console.log('prêt');  // the SIGTERM handler is in place
if (mode === 'corps') corps(Number(a), Number(b));
else if (mode === 'inactives') inactives(source, Number(a), Number(b));
else if (mode === 'pin') pin(source, Number(a), b);
else if (mode === 'goutte') goutte(source, Number(a), Number(b));
else if (mode === 'lecteur') lecteur(source, Number(a), Number(b), process.argv[7], Number(process.argv[8]));
else {
  console.error(`mode inconnu : ${mode}`);
  process.exit(2);
}
