// The about screen: the application, its version and purpose, and the maker's card, which keeps
// its own white paper look in both themes (it shows the maker's signature and stamp).
import {
  hoteEditeur,
  identiteApplication,
  nomManagerEditeur,
  sloganEditeur,
  telephoneSupportAffiche,
  titreManagerEditeur,
} from '../../identite';
import { cachetEditeur, logoEditeur, signatureEditeur } from '../../identite-images';
import { imageSure } from '../../documents/modele';
import { imageIcone } from '../../ui/icones';
import './EcranAPropos.css';

interface ProprietesEcranAPropos {
  /** Absent on a collaborator's device: no way to the updates screen there. */
  onOuvrirMisesAJour?: () => void;
}

export function EcranAPropos({ onOuvrirMisesAJour }: ProprietesEcranAPropos) {
  const { nom, version, finalite } = identiteApplication;
  // Build-time values, checked as every image that reaches a page is.
  const logo = imageSure(logoEditeur);
  const signature = imageSure(signatureEditeur);
  const cachet = imageSure(cachetEditeur);
  return (
    <section className="zorvel-card zorvel-apropos" data-testid="ecran-apropos">
      <div className="zorvel-apropos-entete">
        <img className="zorvel-apropos-logo-app" src="./favicon.svg" alt={`Logo HDR ${nom}`} width={58} height={58} />
        {logo && (
          <span className="zorvel-apropos-pilule">
            <img src={logo} alt="Logo officiel ZORVEL" height={40} />
          </span>
        )}
        <div className="zorvel-apropos-titre">
          <h2>À propos — {nom}</h2>
          <span>Version publique {version}</span>
        </div>
        {onOuvrirMisesAJour && (
          <button type="button" className="zorvel-btn primaire" data-testid="btn-apropos-mises-a-jour" onClick={onOuvrirMisesAJour}>
            {imageIcone('rafraichir', 16)} Mises à jour & Nouveautés
          </button>
        )}
      </div>

      <p>{finalite}</p>
      <p>
        <strong>Version publique :</strong> {version}
        <br />
        <strong>Assistance officielle ZORVEL (WhatsApp) :</strong> {telephoneSupportAffiche}
        <br />
        <strong>Portail officiel :</strong> <span data-testid="portail-editeur">https://www.{hoteEditeur}</span>
      </p>
      <hr className="zorvel-apropos-filet" />

      <div className="zorvel-apropos-editeur" data-testid="carte-editeur">
        <div className="zorvel-apropos-editeur-lbl">Éditeur officiel</div>
        <p className="zorvel-apropos-slogan">{sloganEditeur}</p>
        <div className="zorvel-apropos-signature">
          <div className="zorvel-apropos-pour">
            POUR <span>ZORVEL</span>
          </div>
          <div className="zorvel-apropos-fonction">{titreManagerEditeur}</div>
          <div className="zorvel-apropos-images">
            {signature && <img className="zorvel-apropos-sig" src={signature} alt="Signature officielle du Manager ZORVEL" />}
            {cachet && <img className="zorvel-apropos-cachet" src={cachet} alt="Cachet circulaire officiel ZORVEL" width={98} height={98} />}
          </div>
          <div className="zorvel-apropos-regle" aria-hidden="true" />
          <div className="zorvel-apropos-nom">{nomManagerEditeur}</div>
        </div>
      </div>
    </section>
  );
}

export default EcranAPropos;
