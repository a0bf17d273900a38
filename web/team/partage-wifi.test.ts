import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nomsPontBureau } from '../identite';
import { baseLocale } from '../store';
import type { EtatHoteEquipe } from './equipe';
import type { InvitationEquipe } from './invitations';
import { basculerPartageWifi, retirerAppareil, type ContextePartageWifi } from './partage-wifi';

const globales = globalThis as unknown as Record<string, unknown>;
const ACTIF: EtatHoteEquipe = { actif: true, url_base: 'http://192.168.1.20:47820', sessions: [{ token: 'jeton-awa-0123456789' }, { token: 'autre' }] };

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  globales[nomsPontBureau.interne] = { invoke: async () => null };
});
afterEach(() => {
  delete globales[nomsPontBureau.interne];
});

function contexte(etatInitial: EtatHoteEquipe, courante: InvitationEquipe | null = null) {
  const etat = { courant: etatInitial, invitation: courante };
  const ctx = {
    utilisateur: { identifiant: 'patron' },
    etatServeur: () => etat.courant,
    hote: {
      demarrer: vi.fn(async (): Promise<EtatHoteEquipe> => ACTIF),
      publierSnapshot: vi.fn(async () => true),
      cycle: vi.fn(async () => undefined),
      revoquerSession: vi.fn(async (_token: string): Promise<unknown> => ({ ok: true })),
    },
    arreter: vi.fn(async () => {
      etat.courant = { actif: false, url_base: '' };
    }),
    etatServeurModifie: vi.fn((e: EtatHoteEquipe) => (etat.courant = e)),
    invitationCourante: () => etat.invitation,
    invitationCouranteModifiee: vi.fn((i: InvitationEquipe) => (etat.invitation = i)),
    message: vi.fn(),
  } satisfies ContextePartageWifi;
  return { ctx, etat };
}

const journal = async () => (await baseLocale.journal.orderBy('horodatage').toArray()).map((e) => [e.utilisateur, e.action, e.cible, e.details]);

describe('basculerPartageWifi', () => {
  it('sans hôte natif : seulement l’explication', async () => {
    delete globales[nomsPontBureau.interne];
    const { ctx } = contexte({ actif: false });
    await basculerPartageWifi(ctx);
    expect(ctx.message).toHaveBeenCalledWith(expect.stringMatching(/^Le serveur Wi-Fi local intégré s'exécute nativement/));
    expect(ctx.hote.demarrer).not.toHaveBeenCalled();
    expect(await journal()).toEqual([]);
  });

  it('démarrer : le statut de l’hôte, le lien de l’invitation montrée sur l’hôte, le journal puis le message', async () => {
    const inv = { code: '424242', lien_local: 'http://127.0.0.1:5173/rejoindre-equipe?invite=424242&express=1', express: true } as InvitationEquipe;
    const { ctx, etat } = contexte({ actif: false }, inv);
    await basculerPartageWifi(ctx);
    expect(etat.courant).toBe(ACTIF);
    expect(etat.invitation?.lien_local).toBe('http://192.168.1.20:47820/rejoindre-equipe?invite=424242');
    expect(await journal()).toEqual([['patron', 'DEMARRAGE_WIFI_LOCAL', 'http://192.168.1.20:47820', 'actif']]);
    expect(ctx.message).toHaveBeenCalledWith(
      "Partage d'équipe Wi-Fi actif. Invitez un collaborateur ci-dessous : il lui suffit de scanner le QR Code ou de taper les 6 chiffres.",
    );
  });

  it('un démarrage refusé : le message et son erreur, rien d’autre', async () => {
    const { ctx, etat } = contexte({ actif: false });
    ctx.hote.demarrer.mockRejectedValueOnce('Port 47820 déjà utilisé');
    await basculerPartageWifi(ctx);
    expect(ctx.message).toHaveBeenCalledWith("Impossible de démarrer le partage d'équipe sur cet appareil : Port 47820 déjà utilisé");
    expect(etat.courant).toEqual({ actif: false });
    expect(await journal()).toEqual([]);
  });

  it('arrêter : l’hôte arrêté, ARRET_WIFI_LOCAL et le message ; un arrêt refusé garde l’état', async () => {
    const { ctx, etat } = contexte(ACTIF);
    ctx.arreter.mockRejectedValueOnce(new Error('Commande indisponible'));
    await basculerPartageWifi(ctx);
    expect(ctx.message).toHaveBeenLastCalledWith("Impossible d'arrêter le partage d'équipe sur cet appareil : Commande indisponible");
    expect(etat.courant).toBe(ACTIF);
    expect(await journal()).toEqual([]);

    await basculerPartageWifi(ctx);
    expect(etat.courant.actif).toBe(false);
    expect(await journal()).toEqual([['patron', 'ARRET_WIFI_LOCAL', 'serveur_lan', 'arrete']]);
    expect(ctx.message).toHaveBeenLastCalledWith('Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.');
  });
});

describe('retirerAppareil', () => {
  it('révoque, journalise 10 caractères du jeton, retire la session sans attendre, puis le message', async () => {
    const { ctx, etat } = contexte(ACTIF);
    await retirerAppareil('jeton-awa-0123456789', 'awa (Tablette)', ctx);
    expect(ctx.hote.revoquerSession).toHaveBeenCalledWith('jeton-awa-0123456789');
    expect(await journal()).toEqual([['patron', 'REVOCATION_APPAREIL_WIFI', 'awa (Tablette)', 'jeton-awa-']]);
    expect(etat.courant.sessions).toEqual([{ token: 'autre' }]);
    expect(ctx.message).toHaveBeenCalledWith('Appareil « awa (Tablette) » déconnecté et révoqué immédiatement.');
  });

  it('une révocation refusée laisse la session et ne dit rien', async () => {
    const { ctx, etat } = contexte(ACTIF);
    ctx.hote.revoquerSession.mockRejectedValueOnce('Serveur arrêté');
    await retirerAppareil('jeton-awa-0123456789', 'awa (Tablette)', ctx);
    expect(etat.courant).toBe(ACTIF);
    expect(ctx.message).not.toHaveBeenCalled();
    expect(await journal()).toEqual([]);
  });
});
