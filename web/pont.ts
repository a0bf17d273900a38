// How the front end learns which shell it runs in, and reaches it. Nothing here caches:
// each service asks at each call, so a bridge installed late is still found.
import { nomsPontBureau } from './identite';

/** The desktop bridge: `invoke` resolves with a string or null, rejects with the plain error text. */
export interface PontBureau {
  invoke(commande: string, args?: Record<string, unknown>): Promise<string | null>;
}

/** The mobile shell's plug-in; its methods are typed where they are called (commandes-natives.ts). */
export type PontMobile = Record<string, ((...args: never[]) => unknown) | undefined>;

type Globale = Record<string, unknown>;

function globale(nom: string): unknown {
  return (globalThis as unknown as Globale)[nom];
}

/**
 * Unlike the plain-object checks elsewhere, a function passes too: the bridges and the plug-ins are
 * often proxies or callable objects whose members are read like an object's.
 */
function estObjetOuFonction(v: unknown): v is Record<string, unknown> {
  return (typeof v === 'object' || typeof v === 'function') && v !== null;
}

export function obtenirPontBureau(): PontBureau | null {
  try {
    const publique = globale(nomsPontBureau.global);
    if (estObjetOuFonction(publique) && estObjetOuFonction(publique.core) && typeof publique.core.invoke === 'function') {
      return publique.core as unknown as PontBureau;
    }
    const interne = globale(nomsPontBureau.interne);
    if (estObjetOuFonction(interne) && typeof interne.invoke === 'function') {
      return { invoke: interne.invoke as PontBureau['invoke'] };
    }
  } catch {
    // A hostile or half-built global must not break the caller.
  }
  return null;
}

/** A plug-in of the mobile shell, only when the page runs inside it (not the shell's web build). */
function pluginMobile(nom: string): Record<string, unknown> | null {
  try {
    const capacitor = globale('Capacitor');
    if (!estObjetOuFonction(capacitor) || typeof capacitor.isNativePlatform !== 'function') return null;
    if ((capacitor.isNativePlatform as () => unknown)() !== true) return null;
    const plugins = capacitor.Plugins;
    if (estObjetOuFonction(plugins) && estObjetOuFonction(plugins[nom])) return plugins[nom] as Record<string, unknown>;
  } catch {
    // Same as above: a missing or throwing plug-in reads as "no plug-in".
  }
  return null;
}

export function obtenirPontMobile(): PontMobile | null {
  return pluginMobile('ZorvelNative') as PontMobile | null;
}

type PoigneeEcoute = { remove?: () => unknown };

/**
 * Sends the mobile shell's hardware back button to `rappel` (while a listener is registered the
 * shell does not close the application itself). Answers the function that removes the listener;
 * outside the mobile shell, nothing is registered. The plug-in may hand its listener handle back at
 * once or as a promise: a removal asked before the handle arrives happens when it does.
 */
export function ecouterBoutonRetourMobile(rappel: () => void): () => void {
  const app = pluginMobile('App');
  if (!app || typeof app.addListener !== 'function') return () => {};
  let retire = false;
  let poignee: PoigneeEcoute | null = null;
  const enlever = (p: PoigneeEcoute | null) => {
    try {
      if (p && typeof p.remove === 'function') void Promise.resolve(p.remove()).catch(() => {});
    } catch {
      // A plug-in that fails to remove its listener has nothing more we can do about it.
    }
  };
  try {
    const reponse = (app.addListener as (e: string, f: () => void) => unknown).call(app, 'backButton', () => {
      if (!retire) rappel();
    });
    void Promise.resolve(reponse).then(
      (p) => {
        const recue = estObjetOuFonction(p) ? (p as PoigneeEcoute) : null;
        if (retire) enlever(recue);
        else poignee = recue;
      },
      () => {},
    );
  } catch {
    return () => {};
  }
  return () => {
    if (retire) return;
    retire = true;
    enlever(poignee);
  };
}

export function estShellNatif(): boolean {
  return obtenirPontBureau() !== null || obtenirPontMobile() !== null;
}

export type Plateforme = 'android' | 'windows' | 'web';

export function plateformeCourante(): Plateforme {
  if (obtenirPontMobile() !== null) return 'android';
  if (obtenirPontBureau() !== null) return 'windows';
  return 'web';
}
