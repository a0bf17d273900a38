// One page of a training certificate or diploma in the A4 viewer: the blocks its PDF puts on that
// page (planTitreFormation), with the PDF's texts, so that the preview is the document saved.
import { marqueEditeur, nomManagerEditeur, titreManagerEditeur } from '../identite';
import { cachetEditeur, logoEditeur, signatureEditeur } from '../identite-images';
import { aUnMotTropLong } from './mise-en-page';
import { imageSure } from './modele';
import { largeurTitre, lignesDetailsTitre, lignesEnteteTitre, MESURES_TITRE, piedTitre, texteTitreFormation, type BlocTitre, type TitreFormation } from './titres';

/** The certificate mode of the viewer: the title it shows. */
export interface ModeOfficielZorvel {
  titre: TitreFormation;
}

/** `classe`, and the class that lets a word break inside where the PDF breaks it (a word wider than its room). */
const coupe = (classe: string, texte: string, largeur: number, taille: number, gras = false) =>
  aUnMotTropLong(texte, largeur, taille, gras) ? `${classe} zorvel-doc-a4-coupable` : classe;

function Bloc({ titre: t, bloc }: { titre: TitreFormation; bloc: BlocTitre }) {
  switch (bloc.type) {
    case 'tete': {
      const e = lignesEnteteTitre(t);
      const logo = imageSure(logoEditeur);
      return (
        <>
          <div className="zorvel-doc-a4-stripe officiel" />
          <div className="zorvel-doc-header-3col zorvel-doc-a4-hdr officiel" data-testid="doc-a4-header-3col">
            <div>
              <div className="zorvel-doc-a4-marque">{e.marque}</div>
              <div className="zorvel-doc-a4-slogan">{e.slogan}</div>
              <div className="zorvel-doc-a4-support">{e.support}</div>
            </div>
            <div className="zorvel-doc-a4-logo">{logo && <img src={logo} alt="Logo officiel ZORVEL" className="zorvel-doc-a4-logo-officiel" />}</div>
            <div className="zorvel-doc-a4-refs">
              <div>
                <strong>{e.droite[0]}</strong>
              </div>
              <div>{e.droite[1]}</div>
              <div>{e.droite[2]}</div>
            </div>
          </div>
          <div className="zorvel-doc-a4-filets officiel" />
        </>
      );
    }
    case 'titre':
      return <h4 className="zorvel-doc-a4-titre officiel">{texteTitreFormation(t)}</h4>;
    case 'decerne':
      return <div className="zorvel-doc-a4-decerne">Décerné à</div>;
    case 'apprenant':
      return <div className={coupe('zorvel-doc-a4-apprenant', bloc.texte, largeurTitre(t), MESURES_TITRE.apprenant.taille, true)}>{bloc.texte}</div>;
    case 'corps':
      return (
        <div className={coupe('zorvel-doc-a4-corps', bloc.texte, largeurTitre(t) - 2 * MESURES_TITRE.corps.cotes, MESURES_TITRE.corps.taille)}>
          {bloc.texte}
        </div>
      );
    case 'details':
      return (
        <table className="zorvel-doc-a4-table zorvel-doc-a4-details">
          <tbody>
            {lignesDetailsTitre(t).map(([libelle, valeur]) => (
              <tr key={libelle}>
                <th scope="row">{libelle}</th>
                <td>{valeur}</td>
              </tr>
            ))}
          </tbody>
        </table>
      );
    case 'signature': {
      const signature = imageSure(signatureEditeur);
      const cachet = imageSure(cachetEditeur);
      return (
        <div className="zorvel-doc-a4-sign-officiel">
          <div className="zorvel-doc-a4-sign-lieu">Fait à Brazzaville, le {t.dateDelivrance}</div>
          <div className="zorvel-doc-a4-sign-pour">POUR {marqueEditeur}</div>
          <div className="zorvel-doc-a4-sign-titre">{titreManagerEditeur}</div>
          <div className="zorvel-doc-a4-sign-images">
            {signature && <img src={signature} alt="Signature Manager ZORVEL" className="signature-officielle" />}
            {cachet && <img src={cachet} alt="Cachet officiel ZORVEL" className="cachet-officiel" />}
          </div>
          <div className="zorvel-doc-a4-sign-filet" />
          <div className="zorvel-doc-a4-signataire zorvel-doc-signataire">{nomManagerEditeur}</div>
        </div>
      );
    }
  }
}

export function FeuilleTitreFormation({ titre, blocs, page, nombrePages }: { titre: TitreFormation; blocs: readonly BlocTitre[]; page: number; nombrePages: number }) {
  const [gauche, droite] = piedTitre(titre, page, nombrePages);
  return (
    <>
      <div className="zorvel-doc-a4-contenu officiel">
        {blocs.map((b, i) => (
          <Bloc key={i} titre={titre} bloc={b} />
        ))}
      </div>
      <div className="zorvel-doc-a4-ftr officiel">
        <span>{gauche}</span>
        <span>{droite}</span>
      </div>
    </>
  );
}
