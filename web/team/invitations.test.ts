import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  ajouterInvitation,
  codeInvitation,
  creerInvitation,
  destinataireInvitation,
  identifiantDepuisNom,
  lienInvitation,
  MAX_INVITATIONS,
  texteInvitationWhatsApp,
  urlBaseInvitation,
  verifierInvitation,
  type InvitationEquipe,
} from './invitations';

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('identifiantDepuisNom', () => {
  const comptes = (...ids: string[]) => ids.map((identifiant) => ({ identifiant }));
  it.each<[string, string[], string]>([
    ["Élodie N'Guessan", [], 'elodie_n_guessan'],
    ['elodie n-guessan!', ['Elodie_N_Guessan'], 'elodie_n_guessan_2'],
    ['Élodie N’Guessan', ['elodie_n_guessan', 'elodie_n_guessan_2'], 'elodie_n_guessan_3'],
    ['!!!', [], 'equipier'],
    ['', ['equipier'], 'equipier_2'],
    ['Jean-Baptiste Mabiala Nkounkou', [], 'jean_baptiste_mabial'],
    ['  Ibrahim  Çissé ', [], 'ibrahim_cisse'],
    ['Ngoma 2e', [], 'ngoma_2e'],
  ])('%j', (nom, existants, attendu) => {
    expect(identifiantDepuisNom(nom, comptes(...existants))).toBe(attendu);
  });
});

describe('codes et liens', () => {
  it('six chiffres tirés de la source cryptographique, u32 modulo 10^6', () => {
    const tirages = [
      [0, 0, 0, 7],
      [0xff, 0xff, 0xff, 0xff],
    ];
    vi.spyOn(crypto, 'getRandomValues').mockImplementation(<T extends ArrayBufferView | null>(t: T): T => {
      (t as unknown as Uint8Array).set(tirages.shift()!);
      return t;
    });
    expect(codeInvitation()).toBe('000007');
    expect(codeInvitation()).toBe(String(4294967295 % 1_000_000).padStart(6, '0'));
  });

  it('le lien retire les "/" de fin et ajoute "&express=1" en mode rapide', () => {
    expect(lienInvitation('http://10.0.0.2:47820//', '012345', true)).toBe('http://10.0.0.2:47820/rejoindre-equipe?invite=012345&express=1');
    expect(lienInvitation('zorvel://app', '999999', false)).toBe('zorvel://app/rejoindre-equipe?invite=999999');
  });

  it.each<[string, Parameters<typeof urlBaseInvitation>[0], string]>([
    ['hôte actif avec adresse', { actif: true, url_base: 'http://192.168.1.5:47820' }, 'http://192.168.1.5:47820'],
    ['hôte actif sans adresse', { actif: true, url_base: '' }, 'http://page'],
    ['hôte arrêté', { actif: false, url_base: 'http://192.168.1.5:47820' }, 'http://page'],
    ['aucun état', null, 'http://page'],
  ])('base : %s', (_nom, etat, attendu) => expect(urlBaseInvitation(etat, 'http://page')).toBe(attendu));
});

function invitation(statut: InvitationEquipe['statut'] = 'active'): InvitationEquipe {
  vi.useFakeTimers({ now: Date.UTC(2026, 2, 2, 13, 50, 0) });
  const i = creerInvitation('c1', 'awa_mbemba', 'Awa Mbemba', '+242 06 123 45 67', 'http://127.0.0.1:47820/', true);
  vi.useRealTimers();
  return { ...i, code: '042137', statut };
}

describe('creerInvitation et verifierInvitation', () => {
  it('une invitation active de 15 minutes, rien d’autre', () => {
    const i = invitation();
    expect(i).toMatchObject({
      collaborateur_id: 'c1',
      identifiant: 'awa_mbemba',
      telephone_whatsapp: '+242 06 123 45 67',
      cree_le: '2026-03-02T13:50:00.000Z',
      expire_le: '2026-03-02T14:05:00.000Z',
      expire_le_ms: Date.UTC(2026, 2, 2, 14, 5, 0),
      express: true,
      statut: 'active',
    });
    expect(i.lien_local).toMatch(/^http:\/\/127\.0\.0\.1:47820\/rejoindre-equipe\?invite=\d{6}&express=1$/);
  });

  const t0 = Date.UTC(2026, 2, 2, 13, 50, 0);
  it.each<[string, InvitationEquipe['statut'], string, number, string | null]>([
    ['annulée passe avant tout', 'annulee', '000000', t0 + 3_600_000, 'Cette invitation a été annulée.'],
    ['déjà utilisée', 'consommee', '042137', t0, 'Cette invitation a déjà été utilisée.'],
    ['16 minutes après', 'active', '042137', t0 + 16 * 60_000, 'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.'],
    ['à la dernière milliseconde', 'active', '042137', t0 + 15 * 60_000, null],
    ['mauvais code', 'active', '042138', t0, "Code d'invitation incorrect."],
    ['réservée : le temps décide', 'reservee', ' 042137 ', t0, null],
    ['marquée expirée mais encore dans le temps', 'expiree', '042137', t0, null],
  ])('%s', (_nom, statut, code, maintenant, raison) => {
    const r = verifierInvitation(invitation(statut), code, maintenant);
    expect(r.valide ? null : r.raison).toBe(raison);
  });

  it('une date d’expiration illisible vaut expiration', () => {
    expect(verifierInvitation({ ...invitation(), expire_le: 'demain' }, '042137', t0)).toEqual({
      valide: false,
      raison: 'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.',
    });
  });

  it('la 31e invitation fait tomber la plus ancienne', () => {
    let liste: InvitationEquipe[] = [];
    for (let n = 0; n < MAX_INVITATIONS + 1; n++) liste = ajouterInvitation(liste, { ...invitation(), code: String(n).padStart(6, '0') });
    expect(liste).toHaveLength(30);
    expect(liste[0].code).toBe('000030');
    expect(liste.at(-1)!.code).toBe('000001');
  });
});

describe('texte WhatsApp (TZ=Africa/Brazzaville)', () => {
  it('les neuf lignes, l’heure locale d’expiration', () => {
    expect(texteInvitationWhatsApp('ZORVEL Farnolt Pro', invitation(), 'Box Club', 'Chef Mabiala')).toBe(
      [
        "*ZORVEL | Rejoindre l'équipe en 3 gestes*",
        '',
        'Bonjour *Awa Mbemba*,',
        '',
        'Votre accès collaborateur à *ZORVEL Farnolt Pro* est prêt.',
        '',
        '*1.* Connectez votre appareil à *Box Club*.',
        "*2.* Ouvrez *ZORVEL Farnolt Pro*, touchez *Rejoindre mon équipe* et tapez le code à 6 chiffres : *042137* (valable 15 minutes jusqu'à 15:05).",
        '*3.* Chef Mabiala appuie sur *Accepter* sur son écran : vos données sont immédiatement synchronisées.',
      ].join('\n'),
    );
  });

  it('sans nom de réseau, le repli', () => {
    expect(texteInvitationWhatsApp('Z', invitation(), '  ', 'P').split('\n')[6]).toBe(
      '*1.* Connectez votre appareil à *le même Wi-Fi ou le partage de connexion du patron*.',
    );
  });
});

describe('destinataire du message WhatsApp', () => {
  it.each<[string | undefined, string]>([
    ['+242 ', ''],
    ['+243', ''],
    [undefined, ''],
    ['', ''],
    ['+242 06 123 45 67', '242061234567'],
    ['06 123 45 67', '061234567'],
  ])('%j → %j', (telephone, attendu) => expect(destinataireInvitation(telephone)).toBe(attendu));
});
