// Test support: a fake desktop bridge and a fake phone plug-in, installed as the shells install theirs.
import { nomsPontBureau } from '../identite';

const g = globalThis as unknown as Record<string, unknown>;

type Invocation = { commande: string; args: Record<string, unknown> };

/** `repondre` plays the native command; every call is recorded. */
export function installerBureauFactice(repondre: (commande: string, args: Record<string, unknown>) => unknown): Invocation[] {
  const appels: Invocation[] = [];
  g[nomsPontBureau.global] = {
    core: {
      invoke: async (commande: string, args: Record<string, unknown> = {}) => {
        appels.push({ commande, args });
        return repondre(commande, args);
      },
    },
  };
  return appels;
}

export function installerTelephoneFactice(plugin: Record<string, unknown>): void {
  g.Capacitor = { isNativePlatform: () => true, Plugins: { ZorvelNative: plugin } };
}

export function retirerPonts(): void {
  delete g[nomsPontBureau.global];
  delete g[nomsPontBureau.interne];
  delete g.Capacitor;
}
