import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { appelerMobile, appelerNatif, commandesHote, mobileOffre } from './commandes-natives';
import { installerBureauFactice, installerTelephoneFactice, retirerPonts } from './testing/essais-ponts';

const HOTE = join(__dirname, '../host');

/** Registered only by the test window, never by the shipped table. */
const COMMANDES_FENETRE_ESSAI = ['essai_echo_asynchrone'];

function sourcesHote(dossier = HOTE): string[] {
  return readdirSync(dossier).flatMap((nom) => {
    const chemin = join(dossier, nom);
    if (statSync(chemin).isDirectory()) return nom === 'tests' ? [] : sourcesHote(chemin);
    return nom.endsWith('.cpp') ? [chemin] : [];
  });
}

const NOM_ENREGISTRE = /(?:\.nom\s*=\s*|\bajouter\(\s*)"([a-z0-9_]+)"/g;
const nomsEnregistres = (texte: string) => [...texte.matchAll(NOM_ENREGISTRE)].map((m) => m[1]!);

/** The body of a C++ function defined at namespace level: from its head to the first `}` in column 0. */
function corpsFonction(texte: string, tete: RegExp): string | null {
  const debut = texte.search(tete);
  if (debut < 0) return null;
  const fin = texte.indexOf('\n}', debut);
  return texte.slice(debut, fin < 0 ? undefined : fin);
}

/** The names the shipped table holds: every registration `table_des_commandes` calls, read in the host's sources. */
function tableLivree(): { noms: string[]; toutesSources: string[] } {
  const sources = sourcesHote().map((chemin) => readFileSync(chemin, 'utf8'));
  const table = corpsFonction(readFileSync(join(HOTE, 'application.cpp'), 'utf8'), /TableCommandes table_des_commandes\(\)/);
  expect(table, 'table_des_commandes introuvable').not.toBeNull();
  const enregistrements = [...table!.matchAll(/\b(enregistrer_commandes_\w+)\(table\)/g)].map((m) => m[1]!);
  expect(enregistrements.length).toBeGreaterThan(0);
  const noms = enregistrements.flatMap((fonction) => {
    const corps = sources
      .map((texte) => corpsFonction(texte, new RegExp(`void ${fonction}\\(TableCommandes& \\w+\\)\\s*\\{`)))
      .find((c) => c !== null);
    expect(corps, `${fonction} introuvable`).toBeTruthy();
    const lus = nomsEnregistres(corps!);
    expect(lus.length, `${fonction} n'enregistre rien de lisible`).toBeGreaterThan(0);
    return lus;
  });
  return { noms, toutesSources: sources.flatMap(nomsEnregistres) };
}

afterEach(() => retirerPonts());

describe('la table des commandes', () => {
  it("a exactement les noms de la table livrée par l'hôte ; les commandes de la fenêtre d'essai restent à part", () => {
    const { noms, toutesSources } = tableLivree();
    expect([...noms].sort()).toEqual(Object.keys(commandesHote).sort());
    expect(new Set(noms).size).toBe(noms.length);
    // A command registered elsewhere is either the test window's, or one this map does not know yet.
    const horsTable = [...new Set(toutesSources.filter((nom) => !noms.includes(nom)))];
    expect(horsTable.sort()).toEqual([...COMMANDES_FENETRE_ESSAI].sort());
  });
});

describe('appelerNatif', () => {
  const sauver = { methode: 'saveFile', arguments: { filename: 'a', mimeType: 'x', base64: '', folder: 'D', openAfter: false } } as const;

  it('le pont de bureau d’abord : ses arguments tels quels, son texte ou son JSON lus', async () => {
    const appels = installerBureauFactice((commande) => (commande === 'etat_serveur_wifi' ? '{"actif":true}' : '/x/a.pdf'));
    installerTelephoneFactice({ saveFile: async () => ({ path: 'mobile' }) });
    const args = { dossierApp: 'D', nomFichier: 'a', contenuBase64: '', ouvrirApres: true };
    expect(await appelerNatif('enregistrer_fichier_local', args, { mobile: sauver })).toEqual({ voie: 'bureau', ok: true, valeur: '/x/a.pdf' });
    expect(await appelerNatif('etat_serveur_wifi', {})).toEqual({ voie: 'bureau', ok: true, valeur: { actif: true } });
    expect(appels).toEqual([
      { commande: 'enregistrer_fichier_local', args },
      { commande: 'etat_serveur_wifi', args: {} },
    ]);
  });

  it.each([
    ['un refus garde le texte du pont', () => Promise.reject('Chemin refusé'), { ok: false, erreur: 'Chemin refusé' }],
    ['un JSON illisible est marqué comme tel', () => '{', { ok: false, illisible: true }],
    ['null se lit comme le JSON null', () => null, { ok: true, valeur: null }],
  ])('bureau : %s', async (_nom, repondre, attendu) => {
    installerBureauFactice(repondre);
    expect(await appelerNatif('tirer_mutations_wifi', {})).toMatchObject({ voie: 'bureau', ...attendu });
  });

  it('le greffon : appelé comme méthode ; `json` lu pour le réseau, la réponse telle quelle sinon ; méthode absente signalée', async () => {
    const greffon: Record<string, unknown> = {
      startWifiServer(this: unknown) {
        return { json: JSON.stringify({ memeObjet: this === greffon }) };
      },
      pullWifiMutations: async () => ({ json: 'pas du JSON' }),
      stopWifiServer: async () => ({ arrete: true }),
    };
    installerTelephoneFactice(greffon);
    const demarrer = { port: 1, snapshotJson: '{}' };
    expect(await appelerNatif('demarrer_serveur_wifi', demarrer, { mobile: { methode: 'startWifiServer', arguments: demarrer } })).toEqual({
      voie: 'mobile',
      ok: true,
      valeur: { memeObjet: true },
    });
    expect(await appelerNatif('tirer_mutations_wifi', {}, { mobile: { methode: 'pullWifiMutations', arguments: {} } })).toMatchObject({ ok: false, illisible: true });
    expect(await appelerNatif('arreter_serveur_wifi', {}, { mobile: { methode: 'stopWifiServer', arguments: {} } })).toEqual({ voie: 'mobile', ok: true, valeur: { arrete: true } });
    expect(await appelerNatif('enregistrer_fichier_local', { dossierApp: 'D', nomFichier: 'a', contenuBase64: '', ouvrirApres: false }, { mobile: sauver })).toMatchObject({
      voie: 'mobile',
      ok: false,
      absente: true,
    });
    // Without a plug-in counterpart, the phone offers no way at all.
    expect(await appelerNatif('etat_serveur_wifi', {})).toEqual({ voie: 'aucune' });
  });

  it('mobile d’abord : seulement quand le greffon a la méthode, sinon le bureau', async () => {
    const appels = installerBureauFactice(() => '{"status":200}');
    const options = { mobile: { methode: 'getUpdateManifest', arguments: { url: 'u' } }, mobileDabord: true } as const;
    installerTelephoneFactice({});
    expect(await appelerNatif('verifier_manifeste_maj_http', { url: 'u' }, options)).toMatchObject({ voie: 'bureau', valeur: { status: 200 } });
    installerTelephoneFactice({ getUpdateManifest: async () => ({ status: 204 }) });
    expect(await appelerNatif('verifier_manifeste_maj_http', { url: 'u' }, options)).toMatchObject({ voie: 'mobile', valeur: { status: 204 } });
    expect(appels).toHaveLength(1);
    retirerPonts();
    installerTelephoneFactice({});
    expect(await appelerNatif('verifier_manifeste_maj_http', { url: 'u' }, options)).toEqual({ voie: 'aucune' });
  });

  it('`avant` connaît la voie et son échec est celui de l’appel, qui n’a alors pas lieu', async () => {
    const appels = installerBureauFactice(() => '{}');
    const voies: string[] = [];
    await appelerNatif('etat_serveur_wifi', {}, { avant: (voie) => void voies.push(voie) });
    const issue = await appelerNatif('etat_serveur_wifi', {}, { avant: () => Promise.reject(new Error('écouteur refusé')) });
    expect(voies).toEqual(['bureau']);
    expect(issue).toMatchObject({ voie: 'bureau', ok: false, erreur: new Error('écouteur refusé') });
    expect(appels).toHaveLength(1);
  });

  it('appelerMobile : aucune voie hors du téléphone, absente sans la méthode, et une méthode qui lève est un échec', async () => {
    expect(await appelerMobile('renderPdfPages', { base64: '', maxWidth: 1 })).toEqual({ voie: 'aucune' });
    expect(mobileOffre('renderPdfPages')).toBe(false);
    installerTelephoneFactice({
      renderPdfPages: () => {
        throw 'rendu impossible';
      },
    });
    expect(mobileOffre('renderPdfPages')).toBe(true);
    expect(await appelerMobile('renderPdfPages', { base64: '', maxWidth: 1 })).toEqual({ voie: 'mobile', ok: false, erreur: 'rendu impossible' });
    expect(await appelerMobile('shareFile', { filename: 'a', mimeType: 'x', base64: '', title: 't', folder: 'D' })).toMatchObject({ voie: 'mobile', ok: false, absente: true });
  });
});
