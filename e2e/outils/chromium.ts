// Debian's Chromium driven by playwright-core: headless, a fresh profile each time, no background
// traffic (this machine has no network beyond loopback).
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const DRAPEAUX_CHROMIUM = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface Navigateur {
  contexte: BrowserContext;
  page: Page;
  fermer(): Promise<void>;
}

export interface OptionsChromium {
  args?: string[];
  largeur?: number;
  hauteur?: number;
  /** A touch screen: "(pointer: coarse)" matches and taps are touch events, as on a phone. */
  tactile?: boolean;
}

export async function ouvrirChromium(options: OptionsChromium = {}): Promise<Navigateur> {
  const profil = await mkdtemp(join(tmpdir(), 'zorvel-chromium-'));
  const contexte = await chromium.launchPersistentContext(profil, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [...DRAPEAUX_CHROMIUM, ...(options.args ?? [])],
    viewport: { width: options.largeur ?? 1200, height: options.hauteur ?? 800 },
    hasTouch: options.tactile ?? false,
    locale: 'fr-FR',
    timezoneId: 'Africa/Brazzaville',
  });
  const page = contexte.pages()[0] ?? (await contexte.newPage());
  // Surface page errors in the test output: a silent failure in the page is a failure.
  page.on('pageerror', (e) => console.error('[page]', e.message));
  return {
    contexte,
    page,
    async fermer() {
      await contexte.close();
      await rm(profil, { recursive: true, force: true });
    },
  };
}
