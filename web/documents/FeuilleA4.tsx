// One page of the A4 viewer's HTML sheet: the blocks the page plan (mise-en-page.ts) puts on this
// page of the PDF, drawn with the PDF's texts, sizes and column widths, so that the sheet shows the
// page the saved file will have. In certificate mode, the page of the certificate or diploma
// (FeuilleTitreFormation). Rules in VisualiseurA4.css.
import type { CSSProperties } from 'react';
import { morceauxInsecables } from './insecables';
import {
  aUnMotTropLong,
  largeurValeurBoite,
  largeursTableauSection,
  lignesOrganisme,
  largeurPagePlan,
  lignesReferences,
  margeCelluleVerticale,
  margesTableau,
  MESURES_PDF,
  retraitPoints,
  styleValeurBoite,
  textesSignature,
  type BlocPlan,
  type PlanDocument,
  type RangeePlan,
} from './mise-en-page';
import { imagesStructure, ligneAuFormat, type DocumentA4, type PaireFiche, type SectionDocument } from './modele';
import { formatA4, type AlignementCellule, type AlignementHorizontal, type Orientation } from './preferences';
import { indicateurPage } from './visualiseur';

interface ProprietesFeuilleA4 {
  document: DocumentA4;
  orientation: Orientation;
  plan: PlanDocument;
  /** The blocks of this page. */
  blocs: readonly BlocPlan[];
  page: number;
  nombrePages: number;
}

/** The class that lets a text break inside a word: only where the PDF does, for a word wider than its room. */
const coupable = (texte: string, largeur: number, taille: number, gras = false) =>
  aUnMotTropLong(texte, largeur, taille, gras) ? 'zorvel-doc-a4-coupable' : undefined;

/** Points, as the sheet's rules write them (the sheet is drawn at the PDF's own scale). */
const pt = (n: number) => `${n}pt`;

/**
 * A main-table cell as the PDF draws it: its horizontal alignment, the table's paddings, and the
 * margin the PDF adds above or below a cell aligned at the top or the bottom. The PDF writes every
 * cell from the top of its row (the margin is its only vertical alignment), so the sheet does too:
 * centred, the short cells of a tall row would stand lower than in the saved file.
 */
function styleCellulePdf(reglage: AlignementCellule | undefined, colonne: AlignementHorizontal | undefined, marges: { h: number; v: number }): CSSProperties {
  const m = margeCelluleVerticale(reglage?.v, reglage?.pad) ?? [0, 0, 0, 0];
  return {
    textAlign: reglage?.h ?? colonne ?? 'left',
    verticalAlign: 'top',
    padding: `${pt(marges.v + m[1])} ${pt(marges.h)} ${pt(marges.v + m[3])}`,
  };
}

function Tete({ document: d }: { document: DocumentA4 }) {
  const { logo } = imagesStructure(d.structure ?? ({} as DocumentA4['structure']));
  return (
    <>
      <div className="zorvel-doc-a4-stripe" />
      <div className="zorvel-doc-header-3col zorvel-doc-a4-hdr" data-testid="doc-a4-header-3col">
        <div>
          {lignesOrganisme(d).map((t, i) => (
            <div key={i} className={i === 0 ? 'zorvel-doc-a4-org' : 'zorvel-doc-a4-niveau'}>
              {t}
            </div>
          ))}
        </div>
        <div className="zorvel-doc-a4-logo">{logo && <img src={logo} alt="Logo entreprise" className="zorvel-doc-a4-logo-org" />}</div>
        <div className="zorvel-doc-a4-refs">{lignesReferences(d).join('\n')}</div>
      </div>
      <div className="zorvel-doc-a4-filets" />
    </>
  );
}

function Titre({ document: d, orientation }: { document: DocumentA4; orientation: Orientation }) {
  const sousTitre = d.sousTitre && d.sousTitre.trim() !== '' ? d.sousTitre : null;
  const largeur = largeurPagePlan(orientation);
  const classesTitre = ['zorvel-doc-a4-titre', sousTitre && 'avec-sous-titre', coupable(String(d.titre ?? '').toUpperCase(), largeur, MESURES_PDF.titre, true)];
  return (
    <>
      <h4 className={classesTitre.filter(Boolean).join(' ')}>{d.titre}</h4>
      {sousTitre && (
        <div className={['zorvel-doc-a4-soustitre', coupable(sousTitre, largeur, MESURES_PDF.sousTitre.taille)].filter(Boolean).join(' ')}>{sousTitre}</div>
      )}
    </>
  );
}

function Boite({ paire, pleine, orientation }: { paire: PaireFiche; pleine: boolean; orientation: Orientation }) {
  const classes = ['zorvel-doc-a4-boite'];
  if (paire.estMontant) classes.push('montant');
  if (pleine) classes.push('pleine');
  const largeur = largeurValeurBoite(orientation, pleine);
  const v = styleValeurBoite(paire, pleine);
  const libelle = String(paire.libelle ?? '').toUpperCase();
  return (
    <div className={classes.join(' ')}>
      <div className={['zorvel-doc-a4-boite-lbl', coupable(libelle, largeur, MESURES_PDF.boite.libelle, true)].filter(Boolean).join(' ')}>{paire.libelle}</div>
      <div className={['zorvel-doc-a4-boite-val', coupable(v.texte, largeur, v.taille, v.gras)].filter(Boolean).join(' ')}>{paire.valeur}</div>
    </div>
  );
}

function Boites({ paires, pleine, orientation }: { paires: readonly PaireFiche[]; pleine: boolean; orientation: Orientation }) {
  const parLigne = pleine ? 1 : orientation === 'landscape' ? 3 : 2;
  return (
    <div className="zorvel-doc-a4-boites" data-testid="doc-a4-fiche-structuree" style={{ gridTemplateColumns: `repeat(${parLigne}, minmax(0, 1fr))` }}>
      {paires.map((p, i) => (
        <Boite key={i} paire={p} pleine={pleine} orientation={orientation} />
      ))}
    </div>
  );
}

/** A cell's text with its amounts, dates and references kept on one line each. */
function TexteCellule({ texte, insecable }: { texte: string; insecable: boolean }) {
  if (insecable) return <span className="zorvel-doc-a4-insecable">{texte}</span>;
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

/** The PDF's column widths as shares of the table: each column's content and its paddings. */
function Colonnes({ largeurs, marge }: { largeurs: readonly number[]; marge: number }) {
  const totales = largeurs.map((l) => l + 2 * marge);
  const somme = totales.reduce((s, l) => s + l, 0) || 1;
  return (
    <colgroup>
      {totales.map((l, j) => (
        <col key={j} style={{ width: `${(100 * l) / somme}%` }} />
      ))}
    </colgroup>
  );
}

function PartieTableau({
  document: d,
  plan,
  orientation,
  rangees,
}: {
  document: DocumentA4;
  plan: PlanDocument;
  orientation: Orientation;
  rangees: readonly RangeePlan[];
}) {
  const n = d.entetes.length;
  const alignements = d.alignements ?? [];
  const marges = margesTableau(d.densiteTableau, orientation);
  const corps = rangees.filter((r) => r.indice >= 0);
  const totaux = rangees.find((r) => r.indice < 0);
  return (
    <table className="zorvel-doc-a4-table zorvel-doc-a4-principal" style={{ fontSize: pt(plan.tailleTableau) }}>
      <Colonnes largeurs={plan.largeurs} marge={marges.h} />
      <thead>
        <tr>
          {ligneAuFormat(d.entetes, n).map((t, j) => (
            <th key={j} className={coupable(t, plan.largeurs[j]!, plan.tailleTableau, true)} style={styleCellulePdf(d.alignementsEntetes?.[j], alignements[j], marges)}>
              {t}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {corps.map((r, k) => (
          <tr key={k} className={r.indice % 2 === 1 ? 'zebre' : undefined}>
            {r.textes.map((t, j) => (
              <td
                key={j}
                className={coupable(t, plan.largeurs[j]!, plan.tailleTableau)}
                style={styleCellulePdf(d.alignementsCellules?.[r.indice]?.[j], alignements[j], marges)}
              >
                <TexteCellule texte={t} insecable={r.insecables[j] ?? false} />
              </td>
            ))}
          </tr>
        ))}
      </tbody>
      {totaux && (
        <tfoot>
          <tr>
            {totaux.textes.map((t, j) => (
              <td key={j} className={coupable(t, plan.largeurs[j]!, plan.tailleTableau, true)} style={styleCellulePdf(undefined, alignements[j], marges)}>
                <TexteCellule texte={t} insecable={totaux.insecables[j] ?? false} />
              </td>
            ))}
          </tr>
        </tfoot>
      )}
    </table>
  );
}

function Section({ section, suite, largeurPage }: { section: SectionDocument; suite: boolean; largeurPage: number }) {
  const n = section.tableau?.entetes?.length ?? 0;
  const encadree = section.encadre === 'simple' || section.encadre === 'juridique';
  const classes = ['zorvel-doc-a4-section'];
  if (encadree) classes.push(section.encadre!);
  const ms = MESURES_PDF.section;
  const cadre = ms.cadre;
  const largeur = encadree ? largeurPage - cadre.marges[0] - cadre.marges[1] - 2 * cadre.trait : largeurPage;
  const largeursTableau = largeursTableauSection(largeur, n);
  return (
    <div className={classes.join(' ')}>
      {!suite && <h5 className={coupable(section.titre, largeur, ms.titre, true)}>{section.titre}</h5>}
      {(section.paragraphes ?? []).map((p, i) => (
        <p key={i} className={coupable(p, largeur, ms.paragraphe)}>
          {p}
        </p>
      ))}
      {section.points && section.points.length > 0 && (
        <ul>
          {section.points.map((p, i) => (
            <li key={i} className={coupable(p, largeur - retraitPoints(), ms.point)}>
              {p}
            </li>
          ))}
        </ul>
      )}
      {section.tableau && n > 0 && (
        <table className="zorvel-doc-a4-table">
          <Colonnes largeurs={largeursTableau} marge={ms.tableau.marges[0]} />
          <thead>
            <tr>
              {ligneAuFormat(section.tableau.entetes, n).map((t, j) => (
                <th key={j} className={coupable(t, largeursTableau[j]!, ms.tableau.taille, true)}>
                  {t}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {(section.tableau.lignes ?? []).map((l, i) => (
              <tr key={i} className={i % 2 === 1 ? 'zebre' : undefined}>
                {ligneAuFormat(l, n).map((t, j) => (
                  <td key={j} className={coupable(t, largeursTableau[j]!, ms.tableau.taille)}>
                    <TexteCellule texte={t} insecable={false} />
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

function BlocSignataire({ document: d }: { document: DocumentA4 }) {
  const t = textesSignature(d);
  const { signature, cachet } = imagesStructure(d.structure ?? ({} as DocumentA4['structure']));
  return (
    <>
      <div className="zorvel-doc-a4-sign-lieu">{t.lieu}</div>
      <div className="zorvel-doc-a4-sign-fonction">{t.fonction}</div>
      {signature || cachet ? (
        <>
          <div className="zorvel-doc-a4-sign-images">
            {signature && <img src={signature} alt="Signature" className="signature" />}
            {cachet && <img src={cachet} alt="Cachet" className="cachet" />}
          </div>
          <div className="zorvel-doc-a4-sign-note">Signature importée</div>
        </>
      ) : (
        <div className="zorvel-doc-a4-sign-vide">Signature et cachet</div>
      )}
      {t.nom !== '' && <div className="zorvel-doc-a4-signataire zorvel-doc-signataire">{t.nom}</div>}
    </>
  );
}

function Signature({ document: d }: { document: DocumentA4 }) {
  if (d.mentionSignatureSecondaire && d.mentionSignatureSecondaire.trim() !== '') {
    return (
      <div className="zorvel-doc-a4-double-sign">
        <div className="zorvel-doc-a4-sign-box">
          <div className="zorvel-doc-a4-sign-mention">{d.mentionSignatureSecondaire}</div>
          <div className="zorvel-doc-a4-sign-note">Signature manuscrite après lecture</div>
        </div>
        <div className="zorvel-doc-a4-sign-box">
          <BlocSignataire document={d} />
        </div>
      </div>
    );
  }
  return (
    <div className="zorvel-doc-a4-sign-single">
      <BlocSignataire document={d} />
    </div>
  );
}

function Bloc({ bloc, ...p }: Omit<ProprietesFeuilleA4, 'blocs' | 'page' | 'nombrePages'> & { bloc: BlocPlan; largeurPage: number }) {
  const d = p.document;
  switch (bloc.type) {
    case 'tete':
      return <Tete document={d} />;
    case 'titre':
      return <Titre document={d} orientation={p.orientation} />;
    case 'boites':
      return <Boites paires={bloc.paires} pleine={bloc.pleine} orientation={p.orientation} />;
    case 'tableau':
      return <PartieTableau document={d} plan={p.plan} orientation={p.orientation} rangees={bloc.rangees} />;
    case 'section':
      return <Section section={bloc.section} suite={bloc.suite} largeurPage={p.largeurPage} />;
    case 'somme':
      return (
        <div className="zorvel-doc-a4-somme" data-testid="doc-a4-somme-lettres">
          <strong>Arrêté le présent document à la somme de : </strong>
          <strong className="zorvel-doc-a4-somme-mention">{d.mentionSommeEnLettres}</strong>.
        </div>
      );
    case 'mention':
      return <div className="zorvel-doc-a4-mention">{d.mentionValidationJuridique}</div>;
    case 'signature':
      return <Signature document={d} />;
  }
}

export function FeuilleA4({ blocs, page, nombrePages, ...p }: ProprietesFeuilleA4) {
  const largeurPage = largeurPagePlan(p.orientation);
  return (
    <>
      <div className="zorvel-doc-a4-contenu">
        {blocs.map((bloc, i) => (
          <Bloc key={i} bloc={bloc} {...p} largeurPage={largeurPage} />
        ))}
      </div>
      <div className="zorvel-doc-a4-ftr">
        <span />
        <span>
          {formatA4(p.orientation)} · {indicateurPage(page, nombrePages)}
        </span>
      </div>
    </>
  );
}

