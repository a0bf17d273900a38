// The organisation's logo, signature and stamp: import, preview, and the boxes that put each one on
// documents. A box saves at once; "Retour au manuscrit" takes signature and stamp off the documents
// and keeps the images, so ticking a box again reuses them.
import type { ChangeEvent } from 'react';
import { imageSure, type StructureOrganisation } from '../../documents/modele';
import { imageIcone } from '../../ui/icones';
import { BoutonFichier } from './BoutonFichier';
import type { CleDrapeauImage } from './enregistrement';
import type { CleImage } from '../../documents/structure';
import { TYPES_IMAGE_ACCEPTES } from './visuels';

interface RangeeVisuel {
  image: CleImage;
  drapeau: CleDrapeauImage;
  importer: string;
  caseACocher: string;
  apercu: string;
  largeurApercu: number;
}

const RANGEES: readonly RangeeVisuel[] = [
  { image: 'logoDataUrl', drapeau: 'afficherLogo', importer: 'Importer mon logo', caseACocher: 'Afficher mon logo sur les PDF', apercu: 'Aperçu logo', largeurApercu: 80 },
  { image: 'signatureDataUrl', drapeau: 'apposerSignature', importer: 'Importer ma signature', caseACocher: 'Apposer ma signature', apercu: 'Aperçu signature', largeurApercu: 80 },
  { image: 'cachetDataUrl', drapeau: 'apposerCachet', importer: 'Importer mon cachet', caseACocher: 'Apposer mon cachet', apercu: 'Aperçu cachet', largeurApercu: 44 },
];

interface ProprietesCarteVisuels {
  structure: StructureOrganisation;
  onImporter(image: CleImage, drapeau: CleDrapeauImage, evenement: ChangeEvent<HTMLInputElement>): void;
  onCocher(drapeau: CleDrapeauImage, valeur: boolean): void;
  onRetourManuscrit(): void;
}

export function CarteVisuels({ structure, onImporter, onCocher, onRetourManuscrit }: ProprietesCarteVisuels) {
  return (
    <div id="param-visuels" className="zorvel-card">
      <h3 style={{ marginTop: 0 }}>Logo, signature et cachet client sur vos documents A4 (UNI-17)</h3>
      <div style={{ display: 'grid', gap: 12 }}>
        {RANGEES.map((r) => {
          // Only an image of the safe form is previewed: documents would not draw any other.
          const image = imageSure(structure[r.image]);
          const idCase = `param-case-${r.drapeau}`;
          return (
            <div key={r.image} style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 10 }}>
              <BoutonFichier accept={TYPES_IMAGE_ACCEPTES} testId={`input-${r.image}`} onChange={(e) => onImporter(r.image, r.drapeau, e)}>
                {imageIcone('importer', 16)}
                {r.importer}
              </BoutonFichier>
              <span style={{ display: 'inline-flex', alignItems: 'center', gap: 6 }}>
                <input id={idCase} type="checkbox" checked={structure[r.drapeau]} onChange={(e) => onCocher(r.drapeau, e.currentTarget.checked)} />
                <label htmlFor={idCase}>{r.caseACocher}</label>
              </span>
              {image && (
                <img
                  src={image}
                  alt={r.apercu}
                  style={{
                    height: 34,
                    maxWidth: r.largeurApercu,
                    objectFit: 'contain',
                    background: '#ffffff',
                    padding: 2,
                    border: '1px solid var(--zorvel-border)',
                    borderRadius: 4,
                  }}
                />
              )}
            </div>
          );
        })}
      </div>
      <div className="zorvel-form-actions">
        <button type="button" className="zorvel-btn" onClick={onRetourManuscrit}>
          Retour au manuscrit
        </button>
      </div>
    </div>
  );
}
