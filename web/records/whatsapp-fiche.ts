// The WhatsApp summary of one record: the organisation and the record's kind as a bold title, then
// one line per field, money always, other fields when they hold something.
import { nettoyerLibelle } from '../forms/etiquettes';
import { estChampMontant, formaterValeur } from '../forms/valeurs';
import type { DefinitionModule, ValeursFiche } from '../modules/types';

export const MESSAGE_WHATSAPP_FICHE = 'WhatsApp ouvert avec le récapitulatif de la fiche.';

const estBlanc = (v: unknown) => v === null || v === undefined || String(v).trim() === '';

/** The field's label without its parenthesised parts, blanks reduced, dangling words removed. */
export const libelleWhatsApp = (libelle: string) => nettoyerLibelle(libelle.replace(/\([^)]*\)/gu, ' '));

export function texteWhatsAppFiche(
  config: Pick<DefinitionModule, 'objetCentral' | 'champs'>,
  fiche: ValeursFiche,
  nomOrganisme: string,
  devise: string,
): string {
  const lignes = [`*${nomOrganisme} — ${config.objetCentral}*`];
  for (const champ of config.champs) {
    const valeur = fiche[champ.cle];
    if (!estChampMontant(champ.cle, champ.type) && estBlanc(valeur)) continue;
    lignes.push(`- ${libelleWhatsApp(champ.libelle)} : ${formaterValeur(champ, valeur, devise)}`);
  }
  return lignes.join('\n');
}
