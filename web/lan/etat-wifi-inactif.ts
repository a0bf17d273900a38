// The host's status before any answer, apart from the readers of types.ts: the root starts with it.
import type { DemandeRejoindre, EtatServeurWifi, SessionWifi } from './types';

/** The status the wrappers give where there is no host; also the root's status before any answer. */
export const etatWifiInactif: EtatServeurWifi = Object.freeze({
  actif: false,
  ip: '127.0.0.1',
  port: 47820,
  url_base: '',
  sessions: Object.freeze([]) as readonly SessionWifi[],
  demandes: Object.freeze([]) as readonly DemandeRejoindre[],
  revision: 0,
});

/** The root's initial host status: the same value. */
export const etatServeurWifiParDefaut: EtatServeurWifi = etatWifiInactif;
