// The owner's device for LAN tests: the native harness (the real commands and LAN host), the owner's
// test page served by Vite with the desktop bridge, its database seeded, and sharing started.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from '../outils/chromium';
import { demarrerHarnais, installerPontBureau, type EnregistreurAppels, type Harnais } from '../outils/harnais';
import { demarrerViteDev, type ServeurDev } from '../outils/vite-dev';
import type { EtatServeurWifi } from '../../web/lan/types';
import { hacher, SEL } from './collaborateur-node';

export interface DonneesProprietaire {
  comptes: Record<string, unknown>[];
  invitations: Record<string, unknown>[];
  /** Table name → rows. */
  lignes?: Record<string, Record<string, unknown>[]>;
}

export interface PosteProprietaire {
  page: Page;
  etat: EtatServeurWifi;
  /** The owner's LOCALAPPDATA: the host's state file is under ZORVEL/<package id>/. */
  dossier: string;
  /** The harness's process id (the LAN host runs in it). */
  pidHarnais: number | undefined;
  fermer(): Promise<void>;
}

/** An account as the owner's device stores it; its PIN hash is `pin-<identifier>` unless given. */
export function compte(id: string, identifiant: string, role: string, plus: Record<string, unknown> = {}) {
  return {
    id,
    identifiant,
    nom_affiche: identifiant,
    nom_complet: `Nom ${identifiant}`,
    role,
    actif: true,
    sel_hex: SEL,
    pin_hash_hex: hacher(`pin-${identifiant}`),
    cree_le: '2026-01-01T00:00:00.000Z',
    ...plus,
  };
}

/** A meeting record as the owner stores it, every required field filled, at version 1. */
export const rencontre = (n: number) => ({
  id: `rencontre-${n}`,
  code_rencontre: `VLN-00${n}`,
  date_rencontre: '12/03/2026',
  titre_rencontre: `Rencontre ${n}`,
  format_rencontre: 'Petit-déjeuner business mensuel',
  lieu_accueil: 'Hôtel Atlantic',
  presents_inscrits: 12,
  budget_rencontre: 50000,
  statut: 'Inscriptions ouvertes',
  version_enregistrement: 1,
  op_uuid: `00000000-0000-4000-8000-00000000000${n}`,
  cree_le: '2026-01-02T08:00:00.000Z',
  modifie_le: '2026-01-02T08:00:00.000Z',
  est_exemple: false,
  est_formation: false,
});

/** An active invitation of 15 minutes. */
export function invitation(code: string, collaborateurId: string, nom: string, express: boolean) {
  return {
    code,
    collaborateur_id: collaborateurId,
    identifiant: collaborateurId,
    nom_complet: nom,
    express,
    statut: 'active',
    cree_le: new Date().toISOString(),
    expire_le: new Date(Date.now() + 900_000).toISOString(),
  };
}

/** `enregistreur`, when given, sees (and may answer in place of the harness) each native command the page calls. */
export async function ouvrirPosteProprietaire(donnees: DonneesProprietaire, enregistreur?: EnregistreurAppels): Promise<PosteProprietaire> {
  const dossier = await mkdtemp(join(tmpdir(), 'zorvel-lan-proprio-'));
  let harnais: Harnais | undefined;
  let vite: ServeurDev | undefined;
  let nav: Navigateur | undefined;
  const fermer = async () => {
    await nav?.fermer();
    await vite?.fermer();
    await harnais?.fermer();
    await rm(dossier, { recursive: true, force: true });
  };
  try {
    harnais = await demarrerHarnais({ env: { LOCALAPPDATA: dossier } });
    vite = await demarrerViteDev();
    nav = await ouvrirChromium();
    const page = nav.page;
    await installerPontBureau(page, harnais.url, enregistreur);
    await page.goto(`${vite.url}/e2e/pages/lan-proprietaire.html`);
    await page.waitForSelector('body[data-pret="1"]', { state: 'attached', timeout: 30_000 });
    await page.evaluate(async (d) => {
      const base = window.lan.magasin.baseLocale;
      await base.comptes.bulkPut(d.comptes);
      await base.meta.put({ cle: 'invitations_equipe', valeur: d.invitations });
      for (const [table, lignes] of Object.entries(d.lignes ?? {})) await base.table(table).bulkPut(lignes);
    }, donnees);
    const etat = await page.evaluate(() => window.lan.demarrer());
    return { page, etat, dossier, pidHarnais: harnais.pid, fermer };
  } catch (e) {
    await fermer();
    throw e;
  }
}
