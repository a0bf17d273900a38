// What the record screen does with a back request: the first layer open closes, else the form or
// the sheet goes back to the list; on the plain list the request is not the screen's.
import type { EtatEcranModule } from './etat-ecran';

type EtapeRetourModule =
  | 'fermerMenuLigne'
  | 'fermerModaleSaisie'
  | 'fermerOutils'
  | 'fermerSuppression'
  | 'fermerApercu'
  | 'quitterVue';

export function etapeRetourModule(
  etat: Pick<EtatEcranModule, 'menuLigne' | 'modaleSaisie' | 'outilsOuverts' | 'suppression' | 'vue'>,
  apercuOuvert = false,
): EtapeRetourModule | null {
  if (etat.menuLigne !== null) return 'fermerMenuLigne';
  if (etat.modaleSaisie) return 'fermerModaleSaisie';
  if (etat.outilsOuverts) return 'fermerOutils';
  if (etat.suppression !== null) return 'fermerSuppression';
  if (apercuOuvert) return 'fermerApercu';
  if (etat.vue === 'formulaire' || etat.vue === 'fiche') return 'quitterVue';
  return null;
}

/** The title the root shows for a view. */
export function titreVue(
  vue: EtatEcranModule['vue'],
  idEdite: string | null,
  config: { nom: string; objetCentral: string },
): string {
  if (vue === 'formulaire') return `${idEdite === null ? 'Nouveau' : 'Modifier'} — ${config.objetCentral}`;
  if (vue === 'fiche') return `Fiche — ${config.objetCentral}`;
  return config.nom;
}
