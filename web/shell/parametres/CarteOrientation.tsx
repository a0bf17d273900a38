// The default orientation of each kind of document on this device: stored at once, with a message.
import { SelecteurOrientation } from '../../documents/SelecteurOrientation';
import {
  memoriserOrientation,
  motOrientation,
  reinitialiserOrientations,
  type Orientation,
  type PreferencesOrientation,
} from '../../documents/preferences';

type TypeOriente = 'fiche' | 'liste' | 'vierge';

const RANGEES: readonly { type: TypeOriente; libelle: string; message: string }[] = [
  { type: 'fiche', libelle: 'Fiches individuelles', message: 'Orientation des fiches individuelles enregistrée : ' },
  { type: 'liste', libelle: 'États récapitulatifs & tableaux', message: 'Orientation des états récapitulatifs enregistrée : ' },
  { type: 'vierge', libelle: 'Fiches vierges terrain (PDF)', message: 'Orientation des fiches vierges enregistrée : ' },
];

interface ProprietesCarteOrientation {
  orientations: PreferencesOrientation;
  onChangerOrientations(orientations: PreferencesOrientation): void;
  afficherMessage(message: string): void;
}

export function CarteOrientation({ orientations, onChangerOrientations, afficherMessage }: ProprietesCarteOrientation) {
  const choisir = (type: TypeOriente, message: string, orientation: Orientation) => {
    onChangerOrientations(memoriserOrientation(type, orientation));
    afficherMessage(`${message}${motOrientation(orientation)}.`);
  };
  return (
    <div id="param-orientation" className="zorvel-card" data-testid="bloc-orientation-parametres">
      <h3 style={{ marginTop: 0 }}>Orientation par défaut des impressions et exports PDF</h3>
      <p style={{ color: 'var(--zorvel-text-muted)', fontSize: 13.5 }}>
        Choisissez l'orientation mémorisée (Portrait ou Paysage) pour vos impressions directes et fichiers PDF. Vous pouvez aussi la
        modifier à tout moment juste avant d'imprimer ou d'exporter.
      </p>
      <div style={{ display: 'grid', gap: 12 }}>
        {RANGEES.map((r) => (
          <div key={r.type} role="group" aria-labelledby={`param-orientation-${r.type}-libelle`} style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 8 }}>
            <strong id={`param-orientation-${r.type}-libelle`} style={{ minWidth: 220 }}>
              {r.libelle}
            </strong>
            <SelecteurOrientation
              valeur={orientations[r.type]}
              typeDocument={r.type}
              testIdPrefix={`param-orientation-${r.type}`}
              onChange={(o) => choisir(r.type, r.message, o)}
            />
          </div>
        ))}
      </div>
      <div className="zorvel-form-actions">
        <button
          type="button"
          className="zorvel-btn"
          data-testid="btn-reset-orientation"
          onClick={() => {
            onChangerOrientations(reinitialiserOrientations());
            afficherMessage('Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).');
          }}
        >
          Rétablir les recommandations (Portrait / Paysage)
        </button>
      </div>
    </div>
  );
}
