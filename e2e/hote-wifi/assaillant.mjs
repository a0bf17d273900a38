// A hostile machine on the club's Wi-Fi, run as a process of its own so that its sockets never slow
// the honest device's measures. Started by partage.mjs or bench/lan/croissance.mjs inside their
// network namespace; prints "prêt", runs until it is sent SIGTERM, then prints one line of JSON
// with its counts.
//
//   node e2e/hote-wifi/assaillant.mjs corps <host> <source address> <connections> <MiB>
//     each connection sends a body of that size to POST /api/wifi/logout or, without a session, to
//     POST /api/wifi/mutate (in turn), and starts again as soon as the host answers or closes;
//   node e2e/hote-wifi/assaillant.mjs inactives <host> <first source, e.g. 10.49.1.1> <addresses> <connections>
//     each address holds that many connections that send part of a head and nothing more, each
//     opened again as soon as the host closes it;
//   node e2e/hote-wifi/assaillant.mjs pin <host> <first source> <addresses> <identifier>
//     each address sends log-ins with a wrong PIN for that identifier, one every 20 ms or so.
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

function inactives(premiere, adresses, connexions) {
  const [x, y, z, w] = premiere.split('.').map(Number);
  const tenir = (adresse) => {
    if (fin) return;
    const s = net.connect({ host: hote, port: PORT, localAddress: adresse });
    compte.ouvertes++;
    s.on('connect', () => s.write('GET /api/wifi/info HTTP/1.1\r\nHost: hote\r\n'));
    s.on('error', () => {});
    s.on('close', () => {
      compte.fermees++;
      setTimeout(() => tenir(adresse), 1);
    });
  };
  for (let i = 0; i < adresses; i++)
    for (let j = 0; j < connexions; j++) tenir(`${x}.${y}.${z}.${w + i}`);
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
else {
  console.error(`mode inconnu : ${mode}`);
  process.exit(2);
}
