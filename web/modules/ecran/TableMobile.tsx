// The phone list: three columns with short titles, the money totals under them.
import { memo, useMemo } from 'react';
import { formaterMontant } from '../../forms/monnaie';
import type { DefinitionModule } from '../types';
import { texteCellule } from './cellules';
import type { FicheListe } from './chargement';
import { colonnesMobile, totauxMobile, type ColonneMobile } from './colonnes-mobile';
import type { ActionEcran, EtatEcranModule } from './etat-ecran';
import {
  CaseLigne,
  CaseToutSelectionner,
  cleLigne,
  idLigne,
  libelleCaseLigne,
  TitreTriable,
  useCoches,
} from './parties-table';
import { estExemple } from './resume-liste';
import { useLignesProgressives } from './tranches';

interface Proprietes {
  config: DefinitionModule;
  etat: EtatEcranModule;
  affichees: readonly FicheListe[];
  devise: string;
  /** Window scroll the first rows must cover. */
  defilement: number;
  dispatch: (action: ActionEcran) => void;
}

export function TableMobile({ config, etat, affichees, devise, defilement, dispatch }: Proprietes) {
  const nbLignes = useLignesProgressives(affichees, defilement);
  const colonnes = useMemo(() => colonnesMobile(config), [config]);
  const totaux = useMemo(() => totauxMobile(colonnes, affichees), [colonnes, affichees]);
  const { ensemble, onCocher } = useCoches(etat.selection, dispatch);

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
          {affichees.slice(0, nbLignes).map((fiche, i) => {
            const id = idLigne(fiche);
            return (
              <LigneMobile
                key={cleLigne(fiche, i)}
                fiche={fiche}
                id={id}
                colonnes={colonnes}
                selectionnee={ensemble.has(id)}
                libelleCase={libelleCaseLigne(config, fiche)}
                devise={devise}
                onCocher={onCocher}
              />
            );
          })}
        </tbody>
        {totaux && (
          <tfoot>
            <tr className="zorvel-table-total-row" data-testid={`ligne-totaux-${config.id}`}>
              <td className="zorvel-col-chk" />
              {colonnes.map((c, i) => (
                <td key={c.cle} className={c.estMontant ? 'num' : undefined} style={{ textAlign: c.align }}>
                  {i === 0 ? `Total (${affichees.length})` : totaux[i] === null ? '' : formaterMontant(totaux[i], devise)}
                </td>
              ))}
              <td className="zorvel-col-act" />
            </tr>
          </tfoot>
        )}
      </table>
    </div>
  );
}

interface ProprietesLigne {
  fiche: FicheListe;
  id: string;
  colonnes: readonly ColonneMobile[];
  selectionnee: boolean;
  libelleCase: string;
  devise: string;
  onCocher: (id: string) => void;
}

const LigneMobile = memo(function LigneMobile(p: ProprietesLigne) {
  const exemple = estExemple(p.fiche);
  return (
    <tr>
      <CaseLigne id={p.id} libelle={p.libelleCase} cochee={p.selectionnee} onCocher={p.onCocher} />
      {p.colonnes.map((c, i) => (
        <td key={c.cle} className={c.estMontant ? 'num' : undefined} style={{ textAlign: c.align }}>
          {texteCellule(c, p.fiche[c.cle], p.devise)}
          {i === 0 && exemple && ' '}
          {i === 0 && exemple && (
            <span className="zorvel-ex-tag" title="Exemple pré-rempli">
              EX
            </span>
          )}
        </td>
      ))}
      <td className="zorvel-col-act">{/* The row menu "⋮". */}</td>
    </tr>
  );
});
