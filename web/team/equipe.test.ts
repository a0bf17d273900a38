import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pbkdf2Sync } from 'node:crypto';
import { nomsPontBureau } from '../identite';
import { baseLocale, verifierChaineJournal } from '../store';
import {
  basculerCollaborateur,
  creerCollaborateur,
  envoyerInvitationWhatsApp,
  lireComptes,
  lireInvitations,
  renouvelerInvitation,
  validerCodeSaisi,
  type ContexteEquipe,
  type EtatHoteEquipe,
} from './equipe';
import type { FormulaireCollaborateur } from './formulaire-collaborateur';
import type { InvitationEquipe } from './invitations';
import type { CompteUtilisateur } from './roles';
import { attendre } from '../testing/attente';

// One PBKDF2 round instead of 600,000: the tests check which secret and salt are hashed, not the cost.
vi.mock('./hachage-pin', async (original) => {
  const vrai = await original<typeof import('./hachage-pin')>();
  return { ...vrai, hacherPbkdf2: (secret: string, sel: string) => vrai.hacherPbkdf2(secret, sel, 1) };
});
const pbkdf2Un = (secret: string, sel: string) => pbkdf2Sync(secret, Buffer.from(sel, 'hex'), 1, 32, 'sha256').toString('hex');

const globales = globalThis as unknown as Record<string, unknown>;

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  await baseLocale.comptes.add({ id: '0-proprio', identifiant: 'proprietaire', nom_complet: 'Chef', role: 'proprietaire', actif: true });
});
afterEach(() => {
  delete globales[nomsPontBureau.interne];
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** A desktop bridge is present: the services see a native back-end. */
const avecPontNatif = () => (globales[nomsPontBureau.interne] = { invoke: async () => null });

function contexte(etatInitial: EtatHoteEquipe = { actif: false, url_base: '' }) {
  const journal: string[] = [];
  const etat = { courant: etatInitial };
  const ctx = {
    utilisateur: { identifiant: 'proprietaire' },
    etatServeur: () => etat.courant,
    origine: 'http://127.0.0.1:5173',
    hote: {
      demarrer: vi.fn(async (): Promise<EtatHoteEquipe> => {
        journal.push('demarrer');
        return { actif: true, url_base: 'http://127.0.0.1:47820/', sessions: [] };
      }),
      publierSnapshot: vi.fn(async () => journal.push('publier')),
      cycle: vi.fn(async () => {
        journal.push('cycle');
      }),
      revoquerSession: vi.fn(async (token: string) => journal.push(`revoquer:${token}`)),
    },
    etatServeurModifie: vi.fn((e: EtatHoteEquipe) => (etat.courant = e)),
    comptesRecharges: vi.fn(),
    invitationsModifiees: vi.fn<(liste: InvitationEquipe[], courante?: InvitationEquipe) => void>(),
    viderFormulaire: vi.fn(() => journal.push('viderFormulaire')),
    viderCode: vi.fn(() => journal.push('viderCode')),
    message: vi.fn((t: string) => journal.push(`message:${t}`)),
  } satisfies ContexteEquipe;
  return { ctx, journal, etat };
}

const formulaire = (saisie: Partial<FormulaireCollaborateur> = {}): FormulaireCollaborateur => ({
  nom: 'Awa Mbemba',
  role: 'operateur',
  identifiant: '',
  motDePasse: '',
  pin: '',
  telephone: '+242 06 123 45 67 ',
  reseau: 'Wi-Fi Équipe',
  ...saisie,
});

const compteDe = async (identifiant: string) =>
  (await lireComptes()).find((c) => c.identifiant === identifiant) as CompteUtilisateur;
const actionsJournal = async () => (await baseLocale.journal.orderBy('horodatage').toArray()).map((e) => [e.utilisateur, e.action, e.cible, e.details]);

describe('inviter un collaborateur', () => {
  it('accès rapide sans hôte natif : compte express, secret de reconnexion, lien sur l’origine de la page', async () => {
    const { ctx, journal } = contexte();
    await creerCollaborateur(formulaire(), ctx);
    const c = await compteDe('awa_mbemba');
    expect(c).toMatchObject({ nom_complet: 'Awa Mbemba', nom_affiche: 'awa_mbemba', role: 'operateur', actif: true, premier_acces: false, express_wifi: true, telephone_whatsapp: '+242 06 123 45 67' });
    expect(c.reconnect_secret).toMatch(/^[0-9a-f]{64}$/);
    expect(c.mot_de_passe_hash_hex).toBeUndefined();
    expect(c.pin_hash_hex).toMatch(/^[0-9a-f]{64}$/);

    const [inv] = await lireInvitations();
    expect(inv).toMatchObject({ collaborateur_id: c.id, identifiant: 'awa_mbemba', express: true, statut: 'active', telephone_whatsapp: '+242 06 123 45 67' });
    expect(inv.lien_local).toBe(`http://127.0.0.1:5173/rejoindre-equipe?invite=${inv.code}&express=1`);
    expect(ctx.invitationsModifiees).toHaveBeenLastCalledWith([inv], inv);
    expect(ctx.hote.demarrer).not.toHaveBeenCalled();
    expect(await actionsJournal()).toEqual([['proprietaire', 'AJOUT_COLLABORATEUR', 'awa_mbemba', 'operateur']]);
    expect(journal).toEqual([
      'viderFormulaire',
      `message:Invitation prête pour Awa Mbemba : code ${inv.code} (valable 15 minutes). Dès qu'il le saisit, appuyez sur Accepter.`,
    ]);
    expect(ctx.comptesRecharges.mock.calls[0][0]).toHaveLength(2);
  });

  it('accès personnalisé : PIN et mot de passe hachés avec le même sel, premier accès protégé', async () => {
    const { ctx } = contexte();
    await creerCollaborateur(formulaire({ identifiant: ' Awa.M ', motDePasse: ' secret ', pin: '246810', role: 'gestionnaire' }), ctx);
    const c = await compteDe('awa.m');
    expect(c).toMatchObject({ premier_acces: true, express_wifi: false, role: 'gestionnaire' });
    expect(c.reconnect_secret).toBeUndefined();
    expect(c.pin_hash_hex).toBe(pbkdf2Un('246810', c.sel_hex));
    expect(c.mot_de_passe_hash_hex).toBe(pbkdf2Un(' secret ', c.sel_hex));
    const [inv] = await lireInvitations();
    expect(inv.lien_local).not.toContain('express');
    expect(ctx.message).toHaveBeenLastCalledWith(`Collaborateur créé (premier accès protégé). Invitation ${inv.code} valable 15 minutes prête.`);
  });

  it('un refus du formulaire ne stocke rien et ne vide rien', async () => {
    const { ctx, journal } = contexte();
    await creerCollaborateur(formulaire({ pin: '123456' }), ctx);
    expect(await baseLocale.comptes.count()).toBe(1);
    expect(await lireInvitations()).toEqual([]);
    expect(journal).toEqual([expect.stringMatching(/^message:En mode accès personnalisé/)]);
  });

  it('un double clic ne crée pas « x » et « x_2 »', async () => {
    const { ctx } = contexte();
    await Promise.all([creerCollaborateur(formulaire(), ctx), creerCollaborateur(formulaire(), ctx)]);
    expect((await lireComptes()).map((c) => c.identifiant).sort()).toEqual(['awa_mbemba', 'proprietaire']);
    expect(await lireInvitations()).toHaveLength(1);
  });

  it('hôte natif arrêté : démarrage silencieux journalisé, lien sur l’hôte, instantané publié', async () => {
    avecPontNatif();
    const { ctx, journal } = contexte();
    await creerCollaborateur(formulaire(), ctx);
    const [inv] = await lireInvitations();
    expect(inv.lien_local).toBe(`http://127.0.0.1:47820/rejoindre-equipe?invite=${inv.code}&express=1`);
    expect(journal.slice(0, 3)).toEqual(['demarrer', 'viderFormulaire', 'publier']);
    expect(await actionsJournal()).toEqual([
      ['proprietaire', 'DEMARRAGE_WIFI_LOCAL', 'http://127.0.0.1:47820/', 'actif'],
      ['proprietaire', 'AJOUT_COLLABORATEUR', 'awa_mbemba', 'operateur'],
    ]);
    expect(await verifierChaineJournal()).toMatchObject({ intact: true });
  });

  it('un démarrage silencieux qui échoue est ignoré, sans journal', async () => {
    avecPontNatif();
    const { ctx } = contexte();
    ctx.hote.demarrer.mockRejectedValueOnce('Port 47820 occupé');
    await creerCollaborateur(formulaire(), ctx);
    const [inv] = await lireInvitations();
    expect(inv.lien_local.startsWith('http://127.0.0.1:5173/')).toBe(true);
    expect((await actionsJournal()).map((e) => e[1])).toEqual(['AJOUT_COLLABORATEUR']);
    expect(ctx.hote.publierSnapshot).not.toHaveBeenCalled();
  });
});

describe('nouveau code, retrait et réactivation', () => {
  it('nouveau code : une invitation de plus en tête, les anciennes gardées, sans journal', async () => {
    const { ctx } = contexte();
    await creerCollaborateur(formulaire({ telephone: '' }), ctx);
    const c = await compteDe('awa_mbemba');
    await renouvelerInvitation(c, ctx);
    const liste = await lireInvitations();
    expect(liste).toHaveLength(2);
    expect(liste[0]).toMatchObject({ express: true, telephone_whatsapp: '' });
    expect(ctx.message).toHaveBeenLastCalledWith(`Nouvelle invitation 15 minutes prête pour Awa Mbemba : code ${liste[0].code}.`);
    expect((await actionsJournal()).map((e) => e[1])).toEqual(['AJOUT_COLLABORATEUR']);
  });

  it('retirer révoque ses sessions sur l’hôte et vide son secret ; réactiver en donne un nouveau', async () => {
    avecPontNatif();
    const { ctx, journal, etat } = contexte();
    await creerCollaborateur(formulaire(), ctx);
    const c = await compteDe('awa_mbemba');
    etat.courant = { ...etat.courant, sessions: [{ token: 'jeton-awa', compte_id: c.id }, { token: 'jeton-autre', compte_id: 'x' }] };
    journal.length = 0;

    await basculerCollaborateur(c, ctx);
    const retire = await compteDe('awa_mbemba');
    expect([retire.actif, retire.reconnect_secret]).toEqual([false, '']);
    expect(journal).toEqual(['revoquer:jeton-awa', 'publier', 'cycle', "message:Awa Mbemba a été retiré de l'équipe immédiatement."]);

    await basculerCollaborateur(retire, ctx);
    const reactive = await compteDe('awa_mbemba');
    expect(reactive.actif).toBe(true);
    expect(reactive.reconnect_secret).toMatch(/^[0-9a-f]{64}$/);
    expect(reactive.reconnect_secret).not.toBe(c.reconnect_secret);
    expect(ctx.message).toHaveBeenLastCalledWith('Accès de Awa Mbemba réactivé.');
    expect((await actionsJournal()).slice(-2)).toEqual([
      ['proprietaire', 'REVOCATION_COLLAB', 'awa_mbemba', 'operateur'],
      ['proprietaire', 'REACTIVATION_COLLAB', 'awa_mbemba', 'operateur'],
    ]);
  });

  it('le compte du propriétaire ne bouge jamais', async () => {
    const { ctx } = contexte();
    const proprio = await compteDe('proprietaire');
    await basculerCollaborateur(proprio, ctx);
    await renouvelerInvitation(proprio, ctx);
    expect((await compteDe('proprietaire')).actif).toBe(true);
    expect(ctx.message).not.toHaveBeenCalled();
  });
});

describe('valider un code lu par le collaborateur', () => {
  async function inviter(ctx: ContexteEquipe) {
    await creerCollaborateur(formulaire(), ctx);
    return (await lireInvitations())[0];
  }

  it('code mal formé ou inconnu', async () => {
    const { ctx } = contexte();
    await validerCodeSaisi('12 34', ctx);
    expect(ctx.message).toHaveBeenLastCalledWith("Saisissez le code d'invitation à 6 chiffres.");
    await validerCodeSaisi(' 000000 ', ctx);
    expect(ctx.message).toHaveBeenLastCalledWith("Aucun code d'invitation correspondant trouvé sur cet appareil maître.");
  });

  it('validé : toutes ses copies consommées, journal au nom du collaborateur ; une seconde fois refusé', async () => {
    const { ctx, journal } = contexte();
    const inv = await inviter(ctx);
    // An older copy of the same code (a renewal that drew it again) is consumed too.
    await baseLocale.meta.put({ cle: 'invitations_equipe', valeur: [inv, { ...inv, cree_le: 'avant' }] });
    journal.length = 0;
    await validerCodeSaisi(` ${inv.code} `, ctx);
    expect((await lireInvitations()).map((i) => i.statut)).toEqual(['consommee', 'consommee']);
    expect((await actionsJournal()).at(-1)).toEqual(['awa_mbemba', 'INVITATION_VALIDEE', inv.code, '15min_ok']);
    expect(journal).toEqual([
      'viderCode',
      `message:Invitation ${inv.code} vérifiée et validée pour Awa Mbemba (awa_mbemba). Ce collaborateur peut se connecter.`,
    ]);
    await validerCodeSaisi(inv.code, ctx);
    expect(ctx.message).toHaveBeenLastCalledWith('Cette invitation a déjà été utilisée.');
  });

  it('16 minutes après sa création : le texte d’expiration, rien de changé', async () => {
    vi.useFakeTimers({ toFake: ['Date'], now: Date.UTC(2026, 2, 2, 10, 0, 0) });
    const { ctx } = contexte();
    const inv = await inviter(ctx);
    vi.setSystemTime(Date.UTC(2026, 2, 2, 10, 16, 0));
    await validerCodeSaisi(inv.code, ctx);
    expect(ctx.message).toHaveBeenLastCalledWith('Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.');
    expect((await lireInvitations())[0].statut).toBe('active');
  });

  it('hôte actif : un cycle d’abord, puis marquer, stocker et publier avant le message', async () => {
    avecPontNatif();
    const { ctx, journal } = contexte({ actif: true, url_base: 'http://127.0.0.1:47820' });
    const inv = await inviter(ctx);
    // The cycle brings back the host's list, where the code is still active.
    ctx.hote.cycle.mockImplementationOnce(async () => {
      journal.push('cycle');
      await baseLocale.meta.put({ cle: 'invitations_equipe', valeur: [{ ...inv, statut: 'reservee' }] });
    });
    journal.length = 0;
    await validerCodeSaisi(inv.code, ctx);
    expect(journal).toEqual(['cycle', 'publier', 'viderCode', expect.stringMatching(/^message:Invitation \d{6} vérifiée/)]);
    expect((await lireInvitations())[0].statut).toBe('consommee');
  });
});

describe('envoyer l’invitation sur WhatsApp', () => {
  it.each<[string, string]>([
    ['+242 ', 'https://wa.me/?text='],
    ['+242 06 123 45 67', 'https://wa.me/242061234567?text='],
  ])('numéro %j', async (telephone, debut) => {
    const invoke = vi.fn(async () => null);
    globales[nomsPontBureau.interne] = { invoke };
    const { ctx } = contexte();
    await creerCollaborateur(formulaire({ telephone }), ctx);
    const [inv] = await lireInvitations();
    envoyerInvitationWhatsApp(inv, 'Box', 'Chef');
    await attendre(() => expect(invoke).toHaveBeenCalledWith('ouvrir_url_externe', expect.anything()));
    const { url } = (invoke.mock.calls.at(-1) as unknown as [string, { url: string }])[1];
    expect(url.startsWith(debut)).toBe(true);
    const texte = decodeURIComponent(url.slice(url.indexOf('?text=') + 6));
    expect(texte.split('\n')).toHaveLength(9);
    expect(texte).toContain(`*${inv.code}*`);
  });
});
