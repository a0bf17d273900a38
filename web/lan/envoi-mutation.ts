// Sends one change of a collaborator to the owner's host (POST /api/wifi/mutate) and reads the
// answer into the few cases the callers act on: applied, refused, stale (409), session over, or
// host out of reach. Never throws.
import { corpsJsonOuNul, reconnecterSilencieusement, TEXTES_CONNEXION, type ReponseHote } from './connexion-collaborateur';
import type { MutationWifi } from './file-hors-ligne';
import { lireReconnexion, urlRouteWifi } from './stockage-collaborateur';
import { texteNonVide, texteOu } from './types';

export const TEXTES_MUTATION = {
  horsLigne: "Hors du réseau : votre saisie est enregistrée localement et partira dès le retour du Wi-Fi.",
  role: 'Votre rôle ne permet pas cette action.',
  conflit: 'Cette fiche a été modifiée en même temps : choisissez la version à garder.',
  tropVolumineuse: 'Modification trop volumineuse : au plus 4 Mo.',
} as const;

/**
 * The largest change the host takes, as its 413 says. A larger one is refused here without being
 * sent: a host that refuses a body may close the connection before the browser has sent it all,
 * and the browser would then report a network failure, which keeps the change queued for ever.
 */
const TAILLE_MAX_MODIFICATION = 4 * 1024 * 1024;

/**
 * The answer: the host's JSON for a success, an idempotent success or a 400 refusal; otherwise one
 * of {ok: false, revoque: true, erreur}, {ok: false, erreur} (403), {ok: false, refuse: true,
 * erreur, taille_max} (413: final, the change is too large to be sent again), {ok: false, conflit:
 * true, current, supprime, revision, erreur} (409; `current` null and `supprime` for a deleted
 * record), {ok: false, renumeroter: true, seq_appareil, erreur} (409: the number was the host's
 * for another change of this device; the change goes again under a new one), {ok: false,
 * numeroRefuse: true, erreur} (400 about the change's own number: it goes again without one) or
 * {ok: false, horsLigne: true, erreur}.
 */
export type ReponseMutation = ReponseHote;

interface Reponse {
  statut: number;
  corps: ReponseHote;
}

const horsLigne = (): ReponseMutation => ({ ok: false, horsLigne: true, erreur: TEXTES_MUTATION.horsLigne });

/**
 * The host did not deal with the change: no answer, an answer that is not JSON (a proxy's or a
 * portal's page), a failure on its side (5xx) or "come back later" (429). The change must then stay
 * queued: reading such an answer as a refusal would drop it.
 */
const nonTraitee = (r: Reponse | null): r is null => r === null || r.statut >= 500 || r.statut === 429;

/**
 * The body the host reads: the change's keys and `force`. The author, the hold and what the host
 * answered at a hold are this device's bookkeeping (the host knows the writer from the session).
 */
export function corpsMutation(op: MutationWifi, force: boolean): Record<string, unknown> {
  const { auteur: _a, attente: _h, current: _c, supprime: _s, force: _f, ...corps } = op;
  return { ...corps, force };
}

async function poster(jeton: string, op: MutationWifi, force: boolean): Promise<Reponse | null> {
  const texte = JSON.stringify(corpsMutation(op, force));
  if (new TextEncoder().encode(texte).length > TAILLE_MAX_MODIFICATION) {
    return { statut: 413, corps: { ok: false, erreur: TEXTES_MUTATION.tropVolumineuse, taille_max: TAILLE_MAX_MODIFICATION } };
  }
  try {
    const r = await fetch(urlRouteWifi('/api/wifi/mutate'), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${jeton}` },
      body: texte,
      cache: 'no-store',
    });
    const lu = await corpsJsonOuNul(r);
    return lu === null ? null : { statut: r.status, corps: lu };
  } catch {
    return null;
  }
}

const revoque = (corps: ReponseHote): ReponseMutation => ({
  ok: false,
  revoque: true,
  erreur: texteOu(corps.erreur, TEXTES_CONNEXION.revoqueSnapshot),
});

/** Reads an answer of the host other than a first 401. */
function interpreter({ statut, corps }: Reponse): ReponseMutation {
  if (statut === 401) return revoque(corps);
  if (statut === 403) return { ok: false, erreur: texteOu(corps.erreur, TEXTES_MUTATION.role) };
  if (statut === 413) {
    return {
      ok: false,
      refuse: true,
      erreur: texteOu(corps.erreur, TEXTES_MUTATION.tropVolumineuse),
      ...(typeof corps.taille_max === 'number' ? { taille_max: corps.taille_max } : {}),
    };
  }
  if (statut === 409 && corps.renumeroter === true) {
    return { ok: false, renumeroter: true, seq_appareil: corps.seq_appareil, erreur: texteOu(corps.erreur, TEXTES_MUTATION.conflit) };
  }
  // The number itself refused: this device's fault, never the change's; dropping it would lose it.
  if (statut === 400 && corps.invalide === 'seq') return { ok: false, numeroRefuse: true, erreur: texteOu(corps.erreur, TEXTES_MUTATION.conflit) };
  if (statut === 409) {
    return {
      ok: false,
      conflit: true,
      current: corps.current,
      ...(corps.supprime !== undefined && { supprime: corps.supprime }),
      revision: corps.revision,
      erreur: texteOu(corps.erreur, TEXTES_MUTATION.conflit),
    };
  }
  return corps;
}

/**
 * Sends one operation. A 401 tries one silent reconnection when a reconnection record exists and
 * sends again with the new token (which stays stored); the second answer is read as a first one
 * would be, so a refusal then is reported as that refusal, not as a revocation.
 */
export async function envoyerMutationMaitre(jeton: string, op: MutationWifi, force = false): Promise<ReponseMutation> {
  const premier = await poster(jeton, op, force);
  if (nonTraitee(premier)) return horsLigne();
  if (premier.statut !== 401) return interpreter(premier);

  if (lireReconnexion()) {
    const reconnexion = await reconnecterSilencieusement();
    if (reconnexion.ok === true && texteNonVide(reconnexion.token)) {
      const second = await poster(reconnexion.token, op, force);
      return nonTraitee(second) ? horsLigne() : interpreter(second);
    }
  }
  return revoque(premier.corps);
}
