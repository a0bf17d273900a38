// The phone list: three columns with short titles, the money totals under them.
import { memo, useMemo } from 'react';
import { estValeurInsecable } from '../documents/insecables';
import { formaterMontant } from '../forms/monnaie';
import { texteCellule } from './cellules';
import { cellulesTotaux, colonnesMobile, totauxMobile, type ColonneMobile } from './colonnes-mobile';
import {
  CaseLigne,
  TexteLimite,
  CaseToutSelectionner,
  TitreTriable,
  useLignes,
  type ProprietesLigneBase,
  type ProprietesTable,
} from './parties-table';
import { nomFiche } from './reference';
import { estExemple } from './resume-liste';

export function TableMobile(p: ProprietesTable) {
  const { config, etat, affichees, devise, dispatch } = p;
  const colonnes = useMemo(() => colonnesMobile(config), [config]);
  const totaux = useMemo(() => totauxMobile(colonnes, affichees), [colonnes, affichees]);
  const lignes = useLignes(p);

  return (
    <div className="zorvel-table-wrap zorvel-table-wrap-mobile" data-testid={`liste-${config.id}`} data-mobile-table="1">
      <table className="zorvel-table zorvel-table-mobile">
        <thead>
          <tr>
            <CaseToutSelectionner selection={etat.selection} affichees={affichees} dispatch={dispatch} />
            {colonnes.map((c) => (
              <TitreTriable
                key={c.cle}
                trie={etat.triColonne === c.cle}
                sens={etat.triSens}
                marques={[' ▲', ' ▼']}
                onTrier={() => dispatch({ type: 'trier', cle: c.cle })}
                style={{ textAlign: c.align }}
              >
                {c.libelleCourt}
              </TitreTriable>
            ))}
            <th className="zorvel-col-act" scope="col" aria-label="Actions">
              ⋮
            </th>
          </tr>
        </thead>
        <tbody>
          {lignes.map(({ cle, base }) => (
            <LigneMobile key={cle} {...base} colonnes={colonnes} moduleId={config.id} nom={nomFiche(config, base.fiche)} />
          ))}
        </tbody>
        {totaux && (
          <tfoot>
            <tr className="zorvel-table-total-row" data-testid={`ligne-totaux-${config.id}`}>
              <td className="zorvel-col-chk" />
              <td style={{ textAlign: colonnes[0]?.align }}>{`Total (${affichees.length})`}</td>
              {cellulesTotaux(totaux).map(({ indice, etendue }) => {
                const c = colonnes[indice]!;
                const total = totaux[indice];
                return (
                  <td key={c.cle} colSpan={etendue} className={c.estMontant ? 'num' : undefined} style={{ textAlign: c.align }}>
                    {total === null ? '' : formaterMontant(total, devise)}
                  </td>
                );
              })}
              <td className="zorvel-col-act" />
            </tr>
          </tfoot>
        )}
      </table>
    </div>
  );
}

interface ProprietesLigne extends ProprietesLigneBase {
  colonnes: readonly ColonneMobile[];
  moduleId: string;
  /** How the row's menu names the record (its reference, else its first column). */
  nom: string;
}

const LigneMobile = memo(function LigneMobile(p: ProprietesLigne) {
  const exemple = estExemple(p.fiche);
  return (
    <tr>
      <CaseLigne id={p.id} libelle={p.libelleCase} cochee={p.selectionnee} onCocher={p.onCocher} />
      {p.colonnes.map((c, i) => {
        const texte = texteCellule(c, p.fiche[c.cle], p.devise);
        return (
          // A tap on the row's values opens its sheet; the keyboard reaches it through the "⋮" menu.
          <td
            key={c.cle}
            className={c.estMontant ? 'num' : undefined}
            style={{ textAlign: c.align, cursor: 'pointer' }}
            onClick={() => p.actions.ouvrir(p.fiche)}
          >
            {c.estMontant ? (
              texte
            ) : (
              // A reference, a date or an amount stays whole on one line, so that rows can be told
              // apart; the text columns give way and wrap.
              <TexteLimite
                texte={texte}
                insecable={estValeurInsecable(texte)}
                tagApres={
                  i === 0 &&
                  exemple && (
                    <>
                      {' '}
                      <span className="zorvel-ex-tag" title="Exemple pré-rempli">
                        EX
                      </span>
                    </>
                  )
                }
              />
            )}
          </td>
        );
      })}
      <td className="zorvel-col-act">
        <button
          type="button"
          className="zorvel-row-menu-btn"
          data-testid={`btn-actions-ligne-${p.moduleId}`}
          aria-label={`Actions pour ${p.nom}`}
          aria-expanded={p.menuOuvert}
          onClick={() => p.actions.basculerMenu(p.id)}
        >
          ⋮
        </button>
      </td>
    </tr>
  );
});
