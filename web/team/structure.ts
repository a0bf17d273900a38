// The organisation settings record as the first-run assistant writes it (the `parametres` row
// "structure"). Every reader lays the stored record over the defaults, so a missing field is harmless.

export interface StructureOrganisation {
  nomOrganisme: string;
  niveaux: string[];
  paysCode: string;
  devise: string;
  mentionsDroite: string;
  villeSignature: string;
  signataireTitre: string;
  signataireNom: string;
  signataireFonction: string;
  afficherLogo: boolean;
  apposerSignature: boolean;
  apposerCachet: boolean;
  logoDataUrl?: string;
  signatureDataUrl?: string;
  cachetDataUrl?: string;
}
