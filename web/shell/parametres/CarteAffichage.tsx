// The form metrics of this device and account, with their live preview, and the tools: the updates
// screen, encrypted backup export and restore, and the sample records.
import type { ChangeEvent } from 'react';
import { PointRappelMaj } from '../../updates/PointRappelMaj';
import { imageIcone } from '../../ui/icones';
import type { AffichageFormulaire } from '../../ui/preferences';
import { BoutonFichier } from './BoutonFichier';

interface ProprietesCarteAffichage {
  affichage: AffichageFormulaire;
  /** The compact phone layout: "dp" units and the phone's defaults. */
  telephoneCompact: boolean;
  /** A slider moved: applied at once and stored as the user's own choice. */
  onChangerAffichage(reglages: AffichageFormulaire): void;
  onRetablirAffichage(): void;
  rappelMajVisible: boolean;
  onOuvrirMisesAJour(): void;
  onExporterSauvegarde(): void;
  onChoisirFichierSauvegarde(evenement: ChangeEvent<HTMLInputElement>): void;
  onGenererExemples(): void;
  onEffacerExemples(): void;
  /** Samples are being loaded or erased: both buttons wait. */
  exemplesEnCours: boolean;
}

interface ProprietesCurseur {
  id: string;
  testId: string;
  libelle: string;
  min: number;
  max: number;
  valeur: number;
  onChange(valeur: number): void;
}

/** A short field, half the line on phones: its label shows the value and the unit. */
function Curseur({ id, testId, libelle, min, max, valeur, onChange }: ProprietesCurseur) {
  return (
    <div className="zorvel-field court" data-mob-col="half">
      <label htmlFor={id}>{libelle}</label>
      <input
        id={id}
        type="range"
        min={min}
        max={max}
        data-testid={testId}
        style={{ width: '100%', accentColor: 'var(--zorvel-accent)' }}
        value={valeur}
        onChange={(e) => onChange(Number(e.currentTarget.value))}
      />
    </div>
  );
}

export function CarteAffichage(p: ProprietesCarteAffichage) {
  const unite = p.telephoneCompact ? 'dp' : 'px';
  const { hauteurChampPx, espacementLibellePx } = p.affichage;
  return (
    <div id="param-affichage" className="zorvel-card">
      <h3 style={{ marginTop: 0 }}>Affichage des formulaires, sauvegardes chiffrées et mises à jour</h3>
      <div className="zorvel-form-grid">
        <Curseur
          id="reg-hauteur"
          testId="slider-hauteur-champs"
          libelle={`Hauteur (${hauteurChampPx} ${unite})`}
          min={40}
          max={56}
          valeur={hauteurChampPx}
          onChange={(v) => p.onChangerAffichage({ ...p.affichage, hauteurChampPx: v })}
        />
        <Curseur
          id="reg-esp"
          testId="slider-espacement-libelle"
          libelle={`Écart libellé (${espacementLibellePx} ${unite})`}
          min={2}
          max={16}
          valeur={espacementLibellePx}
          onChange={(v) => p.onChangerAffichage({ ...p.affichage, espacementLibellePx: v })}
        />
      </div>

      <div
        className="zorvel-card"
        data-testid="apercu-reglages-form"
        style={{ background: 'var(--zorvel-page)', marginTop: 14, display: 'grid', gap: 8 }}
      >
        <span style={{ fontSize: 12.5, color: 'var(--zorvel-text-muted)' }}>Aperçu immédiat (mémorisé pour votre compte)</span>
        <div className="zorvel-field">
          <label htmlFor="reg-apercu">Exemple de libellé</label>
          <input
            id="reg-apercu"
            className="zorvel-input"
            readOnly
            value={
              p.telephoneCompact
                ? 'Saisie 40 dp / 2 dp — compacte et confortable'
                : 'Saisie confortable 16 px — hauteur et espacement appliqués'
            }
          />
        </div>
      </div>

      <div className="zorvel-form-actions" style={{ justifyContent: 'flex-start' }}>
        <button type="button" className="zorvel-btn" data-testid="btn-reset-reglages-form" onClick={p.onRetablirAffichage}>
          {p.telephoneCompact ? 'Rétablir (40 dp / 2 dp)' : 'Rétablir les valeurs par défaut'}
        </button>
        <button type="button" className="zorvel-btn" data-testid="param-ouvrir-mises-a-jour" onClick={p.onOuvrirMisesAJour}>
          {imageIcone('rafraichir', 16)}
          Mises à jour & Nouveautés {p.rappelMajVisible && <PointRappelMaj />}
        </button>
        <button type="button" className="zorvel-btn primaire" data-testid="btn-exporter-sauvegarde" onClick={p.onExporterSauvegarde}>
          {imageIcone('exporter', 16)}
          Exporter sauvegarde AES-256-GCM
        </button>
        <BoutonFichier accept="application/json,.json" testId="input-restaurer-sauvegarde" onChange={p.onChoisirFichierSauvegarde}>
          {imageIcone('importer', 16)}
          Restaurer sauvegarde
        </BoutonFichier>
        <button
          type="button"
          className="zorvel-btn"
          data-testid="btn-generer-exemples"
          disabled={p.exemplesEnCours}
          aria-busy={p.exemplesEnCours}
          onClick={p.onGenererExemples}
        >
          Générer des exemples
        </button>
        <button
          type="button"
          className="zorvel-btn destructif"
          data-testid="btn-effacer-exemples"
          disabled={p.exemplesEnCours}
          aria-busy={p.exemplesEnCours}
          onClick={p.onEffacerExemples}
        >
          Effacer les exemples
        </button>
      </div>
    </div>
  );
}
