// The documents' buttons on the record sheet, in the selection bar and in the phone action sheet.
import { SelecteurOrientation } from '../documents/SelecteurOrientation';
import type { Orientation } from '../documents/preferences';
import { imageIcone } from '../ui/icones';

export function ActionsFicheDocuments(p: {
  moduleId: string;
  orientation: Orientation;
  onOrientation: (o: Orientation) => void;
  onWhatsApp: () => void;
  onImprimer: () => void;
  onApercu: () => void;
}) {
  return (
    <>
      <SelecteurOrientation valeur={p.orientation} typeDocument="fiche" compact testIdPrefix="orientation-fiche" onChange={p.onOrientation} />
      <button type="button" className="zorvel-btn" data-testid={`whatsapp-${p.moduleId}`} onClick={p.onWhatsApp}>
        {imageIcone('partage', 18)}
        WhatsApp
      </button>
      <button type="button" className="zorvel-btn" data-testid={`imprimer-${p.moduleId}`} onClick={p.onImprimer}>
        {imageIcone('imprimer', 18)}
        Imprimer
      </button>
      <button type="button" className="zorvel-btn primaire" data-testid={`pdf-${p.moduleId}`} onClick={p.onApercu}>
        {imageIcone('apercu', 18)}
        Aperçu &amp; PDF A4
      </button>
    </>
  );
}

export function ActionsSelectionDocuments(p: { moduleId: string; nombre: number; onApercu: () => void; onImprimer: () => void }) {
  return (
    <>
      <button type="button" className="zorvel-btn primaire" data-testid={`apercu-selection-${p.moduleId}`} onClick={p.onApercu}>
        {imageIcone('apercu', 18)}
        PDF / Imprimer la sélection ({p.nombre})
      </button>
      <button type="button" className="zorvel-btn" onClick={p.onImprimer}>
        {imageIcone('imprimer', 18)}
        Imprimer
      </button>
    </>
  );
}

export function ElementsMenuDocuments(p: { moduleId: string; fermer: () => void; onApercu: () => void; onImprimer: () => void }) {
  const puis = (action: () => void) => () => {
    p.fermer();
    action();
  };
  return (
    <>
      <button type="button" className="zorvel-menu-item" data-testid={`action-pdf-ligne-${p.moduleId}`} onClick={puis(p.onApercu)}>
        Aperçu &amp; PDF A4
      </button>
      <button type="button" className="zorvel-menu-item" onClick={puis(p.onImprimer)}>
        Imprimer A4
      </button>
    </>
  );
}
