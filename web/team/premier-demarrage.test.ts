import { describe, expect, it } from 'vitest';
import {
  erreurAssistant,
  structureDepuisAssistant,
  texteBrouillon,
  valeursDepuisBrouillon,
  valeursInitialesAssistant,
  type ValeursAssistant,
} from './premier-demarrage';

const initiales = (): ValeursAssistant => ({ ...valeursInitialesAssistant });

describe('brouillon de l’assistant', () => {
  it.each<[string, string | null, Partial<ValeursAssistant>]>([
    ['absent', null, {}],
    ['illisible', '{"etape":2,', {}],
    ['pas un objet', '[2,"x"]', {}],
    ['null', 'null', {}],
    ['complet', JSON.stringify({ etape: 2, identifiant: 'Awa', nomOrganisme: 'Club', paysCode: 'CD', villeSignature: 'Kinshasa', signataireNom: 'A. B.', signataireFonction: 'Présidente' }),
      { etape: 2, identifiant: 'Awa', nomOrganisme: 'Club', paysCode: 'CD', villeSignature: 'Kinshasa', signataireNom: 'A. B.', signataireFonction: 'Présidente' }],
    ['types faux ignorés champ par champ', JSON.stringify({ etape: '2', identifiant: 7, nomOrganisme: 'Club', villeSignature: null }), { nomOrganisme: 'Club' }],
    ['étape hors des deux écrans', JSON.stringify({ etape: 7 }), {}],
    ['un PIN glissé à la main n’est jamais repris', JSON.stringify({ pin: '123456' }), {}],
    ['texte vide gardé tel quel', JSON.stringify({ villeSignature: '' }), { villeSignature: '' }],
  ])('%s', (_nom, texte, attendus) => {
    expect(valeursDepuisBrouillon(texte)).toEqual({ ...initiales(), ...attendus });
  });

  it('le texte écrit porte tout sauf le PIN, et se relit à l’identique', () => {
    const v = { ...initiales(), etape: 2, pin: '123456', nomOrganisme: 'Club « Élan »' };
    const texte = texteBrouillon(v);
    expect(texte).not.toContain('123456');
    expect(Object.keys(JSON.parse(texte)).sort()).toEqual(
      ['etape', 'identifiant', 'nomOrganisme', 'paysCode', 'signataireFonction', 'signataireNom', 'villeSignature'],
    );
    expect(valeursDepuisBrouillon(texte)).toEqual({ ...v, pin: '' });
  });
});

describe('validation de l’assistant, dans l’ordre', () => {
  it.each<[string, string, string, string | null]>([
    ['identifiant vide passe avant le PIN', '   ', '12', "L'identifiant Propriétaire est obligatoire."],
    ['cinq chiffres', 'proprietaire', '12345', 'Le code PIN doit comporter exactement 6 chiffres.'],
    ['sept chiffres', 'proprietaire', '1234567', 'Le code PIN doit comporter exactement 6 chiffres.'],
    ['chiffres non ASCII', 'proprietaire', '١٢٣٤٥٦', 'Le code PIN doit comporter exactement 6 chiffres.'],
    ['valide', ' Chef ', '000000', null],
  ])('%s', (_nom, identifiant, pin, texte) => {
    expect(erreurAssistant({ identifiant, pin })?.texte ?? null).toBe(texte);
  });
});

describe('structure remise à la création', () => {
  it('valeurs initiales : Congo, FCFA, Brazzaville, Le Directeur', () => {
    expect(structureDepuisAssistant(initiales())).toEqual({
      nomOrganisme: 'Mon Entreprise',
      niveaux: [],
      paysCode: 'CG',
      devise: 'FCFA',
      mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
      villeSignature: 'Brazzaville',
      signataireTitre: '',
      signataireNom: '',
      signataireFonction: 'Le Directeur',
      afficherLogo: false,
      apposerSignature: false,
      apposerCachet: false,
    });
  });

  it.each<[string, Partial<ValeursAssistant>, Record<string, string>]>([
    ['RDC', { paysCode: 'CD' }, { paysCode: 'CD', devise: 'CDF', mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)' }],
    ['Sénégal', { paysCode: 'SN' }, { devise: 'FCFA', mentionsDroite: 'Sénégal\nDevise : FCFA (XOF)' }],
    ['code inconnu', { paysCode: 'FR' }, { paysCode: 'CG', mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)' }],
    ['blancs retirés, vides remplacés', { nomOrganisme: '  Club  ', villeSignature: '  ', signataireNom: '  Awa  ', signataireFonction: ' ' },
      { nomOrganisme: 'Club', villeSignature: 'Brazzaville', signataireNom: 'Awa', signataireFonction: 'Le Responsable' }],
  ])('%s', (_nom, saisies, attendus) => {
    expect(structureDepuisAssistant({ ...initiales(), ...saisies })).toMatchObject(attendus);
  });
});
