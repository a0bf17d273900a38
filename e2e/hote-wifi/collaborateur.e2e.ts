// A collaborator's device against the LAN host through the native harness: log-in, data, roles,
// joining and a restart. The scenario runs in a network namespace of its own (unshare -n), so the
// LAN port 47820 it uses is never the machine's.
import { it } from 'vitest';
import { verifierScenario } from './scenario';

it('un collaborateur se connecte, écrit, rejoint et survit au redémarrage de l’hôte', () => {
  return verifierScenario('collaborateur.mjs', [
    'ok info',
    'ok sel et connexion',
    'ok snapshot',
    'ok versions 3 → 4, conflit 409, force → 5',
    'ok corps illisible et version hors de portée d’un navigateur refusés',
    'ok lecteur, opérateur qui supprime et table comptes refusés',
    'ok déconnexion',
    'ok tirage du propriétaire',
    'ok code express : une demande, acceptée, jeton valide, reconnexion',
    'ok un poste redémarré trois fois : une ligne pour le patron, retirée entière',
    'ok demande refusée puis code annulé',
    'ok redémarrage : jeton encore valide, opération déjà appliquée',
  ]);
});
