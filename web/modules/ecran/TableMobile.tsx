// The phone list: three columns with short titles, the money totals under them.
import { memo, useMemo } from 'react';
import { formaterMontant } from '../../forms/monnaie';
import type { DefinitionModule } from '../types';
import { texteCellule } from './cellules';
import type { FicheListe } from './chargement';
import { colonnesMobile, totauxMobile, type ColonneMobile } from './colonnes-mobile';
import type { ActionEcran, EtatEcranModule } from './etat-ecran';
import { valeurPremiereColonne } from './reference';
import { estExemple } from './resume-liste';
import { toutEstSelectionne } from './selection';
import { useLignesProgressives } from './tranches';
import { activerAuClavier } from './TableLarge';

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
  const selection = useMemo(() => new Set(etat.selection), [etat.selection]);
  const onCocher = useMemo(() => (id: string) => dispatch({ type: 'cocher', id }), [dispatch]);

  return (
    <div className="zorvel-table-wrap zorvel-table-wrap-mobile" data-testid={`liste-${config.id}`} data-mobile-table="1">
      <table className="zorvel-table zorvel-table-mobile">
        <thead>
          <tr>
            <th className="zorvel-col-chk">
              <input
                type="checkbox"
                aria-label="Tout sélectionner"
                checked={toutEstSelectionne(etat.selection, affichees)}
                onChange={() => dispatch({ type: 'toutCocher', affichees })}
              />
            </th>
            {colonnes.map((c) => {
              const trie = etat.triColonne === c.cle;
              const trier = () => dispatch({ type: 'trier', cle: c.cle });
              return (
                <th
                  key={c.cle}
                  scope="col"
                  tabIndex={0}
                  aria-sort={trie ? (etat.triSens === 'asc' ? 'ascending' : 'descending') : undefined}
                  style={{ textAlign: c.align }}
                  onClick={trier}
                  onKeyDown={activerAuClavier(trier)}
                >
                  {c.libelleCourt}
                  {trie ? (etat.triSens === 'asc' ? ' ▲' : ' ▼') : ''}
                </th>
              );
            })}
            <th className="zorvel-col-act" scope="col" aria-label="Actions">
              ⋮
            </th>
          </tr>
        </thead>
        <tbody>
          {affichees.slice(0, nbLignes).map((fiche, i) => {
            const id = String(fiche.id ?? '');
            return (
              <LigneMobile
                key={id || `#${i}`}
                fiche={fiche}
                id={id}
                colonnes={colonnes}
                selectionnee={selection.has(id)}
                libelleCase={`Sélectionner ${valeurPremiereColonne(config, fiche)}`}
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
      <td className="zorvel-col-chk">
        <input type="checkbox" aria-label={p.libelleCase} checked={p.selectionnee} onChange={() => p.onCocher(p.id)} />
      </td>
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
