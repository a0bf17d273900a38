// One page of the A4 viewer's HTML sheet: the header, the title, the boxes and sections on every
// page, the rows of this page, and on the last page the totals, the amount in words and the
// signature; in certificate mode, with the maker's identity. Rules in VisualiseurA4.css.
import type { CSSProperties } from 'react';
import {
  marqueEditeur,
  nomManagerEditeur,
  sloganEditeur,
  telephoneSupportAffiche,
  titreManagerEditeur,
} from '../identite';
import { cachetEditeur, logoEditeur, signatureEditeur } from '../identite-images';
import { styleCellule, type StyleCellule } from './cellules';
import { estValeurInsecable, morceauxInsecables } from './insecables';
import { imageSure, imagesStructure, ligneAuFormat, type DocumentA4, type SectionDocument } from './modele';
import { formatA4, type Orientation } from './preferences';
import { indicateurPage, motTropLongApercu, sousTitreParDefaut, type ColonnesApercu } from './visualiseur';

export interface ModeOfficielZorvel {
  apprenant: string;
  corpsTexte: string;
  dateReussite: string;
}

interface ProprietesFeuilleA4 {
  document: DocumentA4;
  orientation: Orientation;
  date: string;
  /** Rows of this page, as [first, end) indexes into the whole table. */
  tranche: [number, number];
  /** The main table's columns (`colonnesApercu`), the same on every page. */
  colonnes: ColonnesApercu;
  page: number;
  nombrePages: number;
  modeOfficiel?: ModeOfficielZorvel;
}

const styleReact = (s: StyleCellule): CSSProperties => ({ textAlign: s.h, verticalAlign: s.v, padding: s.padding });

function EnTete({ document: d, date, orientation, modeOfficiel }: ProprietesFeuilleA4) {
  if (modeOfficiel) {
    const logo = imageSure(logoEditeur);
    return (
      <div className="zorvel-doc-header-3col zorvel-doc-a4-hdr" data-testid="doc-a4-header-3col">
        <div>
          <div className="zorvel-doc-a4-marque">{marqueEditeur}</div>
          <div className="zorvel-doc-a4-slogan">{sloganEditeur}</div>
          <div className="zorvel-doc-a4-support">{telephoneSupportAffiche}</div>
        </div>
        <div className="zorvel-doc-a4-logo">{logo && <img src={logo} alt="Logo officiel ZORVEL" className="zorvel-doc-a4-logo-officiel" />}</div>
        <div className="zorvel-doc-a4-refs">
          {d.reference && (
            <div>
              <strong>Réf. :</strong> {d.reference}
            </div>
          )}
          <div>Réussite : {modeOfficiel.dateReussite}</div>
          <div>Délivré le : {date}</div>
        </div>
      </div>
    );
  }
  const { logo } = imagesStructure(d.structure);
  return (
    <div className="zorvel-doc-header-3col zorvel-doc-a4-hdr" data-testid="doc-a4-header-3col">
      <div>
        <div className="zorvel-doc-a4-org">{d.structure?.nomOrganisme}</div>
        {(d.structure?.niveaux ?? []).map((niveau, i) => (
          <div key={i} className="zorvel-doc-a4-niveau">
            {niveau}
          </div>
        ))}
      </div>
      <div className="zorvel-doc-a4-logo">{logo && <img src={logo} alt="Logo entreprise" className="zorvel-doc-a4-logo-org" />}</div>
      <div className="zorvel-doc-a4-refs">
        {d.structure?.mentionsDroite && <div>{d.structure.mentionsDroite}</div>}
        {d.reference && <div>Réf. : {d.reference}</div>}
        <div>Date : {date}</div>
        <div>Format : {formatA4(orientation)}</div>
      </div>
    </div>
  );
}

function Boites({ document: d }: { document: DocumentA4 }) {
  return (
    <div className="zorvel-doc-a4-boites" data-testid="doc-a4-fiche-structuree">
      {(d.pairesFiche ?? []).map((p, i) => {
        const classes = ['zorvel-doc-a4-boite'];
        if (p.estMontant) classes.push('montant');
        if (p.pleineLargeur) classes.push('pleine');
        return (
          <div key={i} className={classes.join(' ')}>
            <div className="zorvel-doc-a4-boite-lbl">{p.libelle}</div>
            <div className="zorvel-doc-a4-boite-val">{p.valeur}</div>
          </div>
        );
      })}
    </div>
  );
}

/** A cell's text with its amounts, dates and references kept on one line each. */
function TexteCellule({ texte }: { texte: string }) {
  if (estValeurInsecable(texte)) return <span className="zorvel-doc-a4-insecable">{texte}</span>;
  const morceaux = morceauxInsecables(texte);
  if (morceaux.length === 1) return <>{texte}</>;
  return (
    <>
      {morceaux.map((m, i) =>
        i % 2 === 1 ? (
          <span key={i} className="zorvel-doc-a4-insecable">
            {m}
          </span>
        ) : (
          m
        ),
      )}
    </>
  );
}

function Tableau({
  document: d,
  orientation,
  tranche,
  derniere,
  colonnes,
}: {
  document: DocumentA4;
  orientation: Orientation;
  tranche: [number, number];
  derniere: boolean;
  colonnes: ColonnesApercu;
}) {
  const n = d.entetes.length;
  const alignements = d.alignements ?? [];
  const fiche = d.typeDocument === 'fiche';
  const lignes = (d.lignes ?? []).slice(tranche[0], tranche[1]);
  /** `classe`, with the class that lets the cell's words break inside when one is wider than its column. */
  const coupable = (texte: string, j: number, gras: boolean, classe?: string) =>
    motTropLongApercu(texte, colonnes.contenus[j] ?? 0, orientation, gras) ? [classe, 'zorvel-doc-a4-coupable'].filter(Boolean).join(' ') : classe;
  return (
    <table className="zorvel-doc-a4-table zorvel-doc-a4-principal">
      <colgroup>
        {colonnes.largeurs.map((l, j) => (
          <col key={j} style={{ width: `${l}px` }} />
        ))}
      </colgroup>
      <thead>
        <tr>
          {ligneAuFormat(d.entetes, n).map((t, j) => (
            <th key={j} className={coupable(t, j, true)} style={styleReact(styleCellule(d.alignementsEntetes?.[j], alignements[j], d.densiteTableau))}>
              {t}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {lignes.map((ligne, k) => {
          const i = tranche[0] + k;
          return (
            <tr key={i} className={i % 2 === 1 ? 'zebre' : undefined}>
              {ligneAuFormat(ligne, n).map((t, j) => (
                <td
                  key={j}
                  className={fiche && j % 2 === 0 ? coupable(t, j, true, 'zorvel-doc-a4-cle') : coupable(t, j, false)}
                  style={styleReact(styleCellule(d.alignementsCellules?.[i]?.[j], alignements[j], d.densiteTableau))}
                >
                  <TexteCellule texte={t} />
                </td>
              ))}
            </tr>
          );
        })}
      </tbody>
      {derniere && d.ligneTotaux && d.ligneTotaux.length > 0 && (
        <tfoot>
          <tr>
            {ligneAuFormat(d.ligneTotaux, n).map((t, j) => (
              <td key={j} className={coupable(t, j, true)} style={styleReact(styleCellule(undefined, alignements[j] ?? (j === 0 ? 'left' : 'right'), d.densiteTableau))}>
                <TexteCellule texte={t} />
              </td>
            ))}
          </tr>
        </tfoot>
      )}
    </table>
  );
}

function Section({ section }: { section: SectionDocument }) {
  const n = section.tableau?.entetes?.length ?? 0;
  const classes = ['zorvel-doc-a4-section'];
  if (section.encadre === 'simple' || section.encadre === 'juridique') classes.push(section.encadre);
  return (
    <div className={classes.join(' ')}>
      <h5>{section.titre}</h5>
      {(section.paragraphes ?? []).map((p, i) => (
        <p key={i}>{p}</p>
      ))}
      {section.points && section.points.length > 0 && (
        <ul>
          {section.points.map((p, i) => (
            <li key={i}>{p}</li>
          ))}
        </ul>
      )}
      {section.tableau && n > 0 && (
        <table className="zorvel-doc-a4-table">
          <thead>
            <tr>
              {section.tableau.entetes.map((t, j) => (
                <th key={j}>{t}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {(section.tableau.lignes ?? []).map((l, i) => (
              <tr key={i} className={i % 2 === 1 ? 'zebre' : undefined}>
                {ligneAuFormat(l, n).map((t, j) => (
                  <td key={j}>
                    <TexteCellule texte={t} />
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

function BlocOrganisation({ document: d, date, double }: { document: DocumentA4; date: string; double: boolean }) {
  const s = d.structure;
  const { signature, cachet } = imagesStructure(s);
  return (
    <>
      <div className="zorvel-doc-a4-sign-lieu">
        Fait à {s?.villeSignature && s.villeSignature.trim() !== '' ? s.villeSignature : '________'}, le {date}
      </div>
      <div className="zorvel-doc-a4-sign-fonction">{s?.signataireFonction && s.signataireFonction.trim() !== '' ? s.signataireFonction : 'Le Responsable'}</div>
      {signature || cachet ? (
        <>
          <div className="zorvel-doc-a4-sign-images">
            {signature && <img src={signature} alt="Signature" className={double ? 'signature petite' : 'signature'} />}
            {cachet && <img src={cachet} alt="Cachet" className={double ? 'cachet petit' : 'cachet'} />}
          </div>
          {!double && <div className="zorvel-doc-a4-sign-note">Signature importée</div>}
        </>
      ) : (
        <div className="zorvel-doc-a4-sign-vide">Signature et cachet</div>
      )}
      {s?.signataireNom && s.signataireNom.trim() !== '' && (
        <div className="zorvel-doc-a4-signataire zorvel-doc-signataire">
          {[s.signataireTitre, s.signataireNom].filter((t) => t && t.trim() !== '').join(' ')}
        </div>
      )}
    </>
  );
}

function Signature({ document: d, date, modeOfficiel }: { document: DocumentA4; date: string; modeOfficiel?: ModeOfficielZorvel }) {
  if (modeOfficiel) {
    const signature = imageSure(signatureEditeur);
    const cachet = imageSure(cachetEditeur);
    return (
      <div className="zorvel-doc-a4-sign-officiel">
        <div className="zorvel-doc-a4-sign-lieu">Fait à Brazzaville, le {date}</div>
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
  if (d.mentionSignatureSecondaire && d.mentionSignatureSecondaire.trim() !== '') {
    return (
      <div className="zorvel-doc-a4-double-sign">
        <div className="zorvel-doc-a4-sign-box">
          <div className="zorvel-doc-a4-sign-mention">{d.mentionSignatureSecondaire}</div>
          <div className="zorvel-doc-a4-sign-note">Signature manuscrite après lecture</div>
        </div>
        <div className="zorvel-doc-a4-sign-box">
          <BlocOrganisation document={d} date={date} double />
        </div>
      </div>
    );
  }
  return (
    <div className="zorvel-doc-a4-sign-single">
      <BlocOrganisation document={d} date={date} double={false} />
    </div>
  );
}

export function FeuilleA4(props: ProprietesFeuilleA4) {
  const { document: d, orientation, date, tranche, colonnes, page, nombrePages, modeOfficiel } = props;
  const derniere = page === nombrePages;
  const sousTitre = d.sousTitre && d.sousTitre.trim() !== '' ? d.sousTitre : sousTitreParDefaut(orientation, d.entetes.length);
  return (
    <>
      <div className="zorvel-doc-a4-stripe" />
      <EnTete {...props} />
      <h4 className="zorvel-doc-a4-titre">{d.titre}</h4>
      <div className="zorvel-doc-a4-soustitre">{sousTitre}</div>
      {modeOfficiel && (
        <div className="zorvel-doc-a4-officiel">
          <div className="zorvel-doc-a4-decerne">Décerné à</div>
          <div className="zorvel-doc-a4-apprenant">{modeOfficiel.apprenant}</div>
          <div className="zorvel-doc-a4-corps">{modeOfficiel.corpsTexte}</div>
        </div>
      )}
      {d.pairesFiche && d.pairesFiche.length > 0 && <Boites document={d} />}
      {d.entetes.length > 0 && <Tableau document={d} orientation={orientation} tranche={tranche} derniere={derniere} colonnes={colonnes} />}
      {derniere && d.mentionSommeEnLettres && d.mentionSommeEnLettres.trim() !== '' && (
        <div className="zorvel-doc-a4-somme" data-testid="doc-a4-somme-lettres">
          <strong>Arrêté le présent document à la somme de :</strong> {d.mentionSommeEnLettres}.
        </div>
      )}
      {((d.sections && d.sections.length > 0) || d.mentionValidationJuridique) && (
        <div className="zorvel-doc-a4-sections">
          {(d.sections ?? []).map((s, i) => (
            <Section key={i} section={s} />
          ))}
          {d.mentionValidationJuridique && <div className="zorvel-doc-a4-mention">{d.mentionValidationJuridique}</div>}
        </div>
      )}
      {derniere && d.signable && <Signature document={d} date={date} modeOfficiel={modeOfficiel} />}
      <div className="zorvel-doc-a4-ftr">
        <span>{modeOfficiel ? `${marqueEditeur} — ${sloganEditeur}` : d.structure?.nomOrganisme}</span>
        <strong>
          {formatA4(orientation)} · {indicateurPage(page, nombrePages)}
        </strong>
      </div>
    </>
  );
}
