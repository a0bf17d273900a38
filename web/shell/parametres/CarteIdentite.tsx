// The organisation's identity as every A4 document shows it. Each keystroke changes the settings the
// whole application shows; only the submit stores them. No field is validated: the name is stored
// as typed, empty included.
import type { FormEvent } from 'react';
import type { StructureOrganisation } from '../../documents/modele';
import { libellePays, paysDisponibles, trouverPays } from '../../forms/monnaie';
import { choisirPays } from '../../documents/structure';

interface ProprietesCarteIdentite {
  structure: StructureOrganisation;
  onChanger(structure: StructureOrganisation): void;
  onEnregistrer(): void;
  enregistrementEnCours: boolean;
}

export function CarteIdentite({ structure, onChanger, onEnregistrer, enregistrementEnCours }: ProprietesCarteIdentite) {
  const texte = (cle: 'nomOrganisme' | 'villeSignature' | 'signataireFonction' | 'signataireNom' | 'mentionsDroite') => ({
    value: structure[cle],
    onChange: (e: { currentTarget: { value: string } }) => onChanger({ ...structure, [cle]: e.currentTarget.value }),
  });
  const soumettre = (e: FormEvent) => {
    e.preventDefault();
    onEnregistrer();
  };

  return (
    <form id="param-identite" className="zorvel-card" onSubmit={soumettre} noValidate>
      <h3 style={{ marginTop: 0 }}>Identité de votre entreprise et documents A4</h3>
      <div className="zorvel-form-grid">
        <div className="zorvel-field" data-mob-col="full">
          <label htmlFor="st-org">Entreprise *</label>
          <input id="st-org" className="zorvel-input" data-testid="param-nom-org" autoComplete="organization" {...texte('nomOrganisme')} />
        </div>
        <div className="zorvel-field" data-mob-col="full">
          <label htmlFor="st-pays">Pays & devise</label>
          {/* A code outside the table shows the Congo, as every reader of the settings takes it. */}
          <select
            id="st-pays"
            className="zorvel-select"
            value={trouverPays(structure.paysCode).code}
            onChange={(e) => onChanger(choisirPays(structure, e.currentTarget.value))}
          >
            {paysDisponibles.map((pays) => (
              <option key={pays.code} value={pays.code}>
                {libellePays(pays)}
              </option>
            ))}
          </select>
        </div>
        <div className="zorvel-field court" data-mob-col="half">
          <label htmlFor="st-ville">Ville signature</label>
          <input id="st-ville" className="zorvel-input" autoComplete="address-level2" {...texte('villeSignature')} />
        </div>
        <div className="zorvel-field court" data-mob-col="half">
          <label htmlFor="st-fct">Fonction</label>
          <input id="st-fct" className="zorvel-input" autoComplete="organization-title" {...texte('signataireFonction')} />
        </div>
        <div className="zorvel-field" data-mob-col="full">
          <label htmlFor="st-nom">Signataire</label>
          <input id="st-nom" className="zorvel-input" autoComplete="name" {...texte('signataireNom')} />
        </div>
        <div className="zorvel-field" data-mob-col="full">
          <label htmlFor="st-mentions">Mentions en-tête A4</label>
          <textarea id="st-mentions" className="zorvel-textarea" {...texte('mentionsDroite')} />
        </div>
      </div>
      <div className="zorvel-form-actions">
        <button
          type="submit"
          className="zorvel-btn primaire"
          data-testid="btn-sauver-structure"
          disabled={enregistrementEnCours}
          aria-busy={enregistrementEnCours}
        >
          Enregistrer l'identité
        </button>
      </div>
    </form>
  );
}
