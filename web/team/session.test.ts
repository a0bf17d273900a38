import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CLE_SESSION_UID, expirerSession, lireSessionUid, memoriserSessionUid, verrouillerSession, type ContexteSession } from './session';

function contexte(modeCollaborateur: boolean) {
  const appels: string[] = [];
  const ctx: ContexteSession = {
    modeCollaborateur,
    memoriserTheme: () => appels.push('theme'),
    verrouiller: (raison) => appels.push(`verrou:${raison}`),
    fermerMenus: () => appels.push('menus'),
    deconnecterCollaborateur: async (message) => {
      appels.push(`deconnexion:${message}`);
    },
  };
  return { ctx, appels };
}

beforeEach(() => sessionStorage.clear());

describe('verrouillage manuel', () => {
  it('propriétaire : thème gardé, uid retiré, raison, menus fermés', async () => {
    memoriserSessionUid('u1');
    const { ctx, appels } = contexte(false);
    await verrouillerSession(ctx);
    expect(sessionStorage.getItem(CLE_SESSION_UID)).toBeNull();
    expect(appels).toEqual(['theme', 'verrou:Session verrouillée manuellement.', 'menus']);
  });

  it('collaborateur : déconnexion avec le message de l’écran de connexion, rien d’autre', async () => {
    memoriserSessionUid('u1');
    const { ctx, appels } = contexte(true);
    await verrouillerSession(ctx);
    expect(appels).toEqual(['theme', "deconnexion:Vous avez été déconnecté de l'équipe."]);
    expect(lireSessionUid()).toBe('u1');
  });
});

describe('fin automatique de session', () => {
  it.each<[boolean, 'inactivite' | 'arriere_plan', string]>([
    [false, 'inactivite', "verrou:Verrouillage automatique après 15 minutes d'inactivité."],
    [false, 'arriere_plan', 'verrou:Verrouillage automatique après 15 minutes en arrière-plan.'],
    [true, 'inactivite', "deconnexion:Session Wi-Fi expirée après 5 minutes d'inactivité."],
    [true, 'arriere_plan', "deconnexion:Session Wi-Fi fermée après 5 minutes d'inactivité."],
  ])('collaborateur %s, %s', async (collab, cause, attendu) => {
    memoriserSessionUid('u1');
    const { ctx, appels } = contexte(collab);
    await expirerSession(cause, ctx);
    expect(appels).toEqual([attendu]);
    expect(lireSessionUid()).toBe(collab ? 'u1' : null);
  });
});

describe('stockage de session refusé', () => {
  it('lire, écrire et retirer ne lèvent jamais', () => {
    const refus = () => {
      throw new DOMException('refusé', 'SecurityError');
    };
    const espions = [
      vi.spyOn(Storage.prototype, 'getItem').mockImplementation(refus),
      vi.spyOn(Storage.prototype, 'setItem').mockImplementation(refus),
      vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(refus),
    ];
    expect(() => memoriserSessionUid('x')).not.toThrow();
    expect(lireSessionUid()).toBeNull();
    for (const e of espions) e.mockRestore();
  });
});
