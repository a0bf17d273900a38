// The wide list: every list column, aligned and padded as the module's alignment preferences say.
import { memo, useMemo, type CSSProperties, type KeyboardEvent } from 'react';
import type { DefinitionModule } from '../types';
import { colonnesListe, texteCellule, type ColonneListe } from './cellules';
import type { FicheListe } from './chargement';
import type { ActionEcran, EtatEcranModule } from './etat-ecran';
import {
  alignementEffectif,
  alignementParDefaut,
  LIGNE_ENTETE,
  margesCelluleCss,
  type AlignementResolu,
  type PreferencesAlignement,
} from '../../documents/preferences';
import { valeurPremiereColonne } from './reference';
import { estExemple } from './resume-liste';
import { toutEstSelectionne } from './selection';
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

const styleAlignement = (a: AlignementResolu): CSSProperties => ({
  textAlign: a.h,
  verticalAlign: a.v,
  padding: margesCelluleCss[a.pad],
});

const classes = (...noms: (string | false | null | undefined)[]) => noms.filter(Boolean).join(' ') || undefined;

/** Enter and Space act on a focusable heading as a click does on a button. */
export const activerAuClavier = (agir: () => void) => (e: KeyboardEvent) => {
  if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();
    agir();
  }
};

export function TableLarge({ config, etat, affichees, devise, defilement, dispatch }: Proprietes) {
  const nbLignes = useLignesProgressives(affichees, defilement);
  const colonnes = useMemo(() => colonnesListe(config), [config]);
  const { alignements, cibleAlignement: cible, modeAlignement } = etat;
  const toutCoche = toutEstSelectionne(etat.selection, affichees);
  const selection = useMemo(() => new Set(etat.selection), [etat.selection]);
  const onCocher = useMemo(() => (id: string) => dispatch({ type: 'cocher', id }), [dispatch]);

  return (
    <div className="zorvel-table-wrap" data-testid={`liste-${config.id}`}>
      <table
        className={classes('zorvel-table', modeAlignement && 'mode-alignement')}
        style={{ '--zorvel-cell-pad': margesCelluleCss[alignements.densiteGlobale] } as CSSProperties}
      >
        <thead>
          <tr>
            <th className="zorvel-col-chk" style={{ width: 38 }}>
              <input
                type="checkbox"
                aria-label="Tout sélectionner"
                checked={toutCoche}
                onChange={() => dispatch({ type: 'toutCocher', affichees })}
              />
            </th>
            {colonnes.map((c) => {
              const defaut = alignementParDefaut(c.cle, c.type);
              const trie = etat.triColonne === c.cle;
              const trier = () => {
                if (!modeAlignement) dispatch({ type: 'trier', cle: c.cle });
              };
              return (
                <th
                  key={c.cle}
                  scope="col"
                  tabIndex={0}
                  aria-sort={trie ? (etat.triSens === 'asc' ? 'ascending' : 'descending') : undefined}
                  className={classes(
                    defaut === 'right' && 'num',
                    defaut === 'center' && 'centre',
                    cible?.estEntete && cible.colCle === c.cle && 'cell-align-active',
                  )}
                  style={styleAlignement(alignementEffectif(alignements, LIGNE_ENTETE, c.cle, c.type))}
                  title={
                    modeAlignement ? 'Cliquer pour aligner cette colonne' : 'Cliquer pour trier (double-clic pour aligner)'
                  }
                  onClick={trier}
                  onKeyDown={activerAuClavier(trier)}
                >
                  {c.libelle}
                  {trie ? (etat.triSens === 'asc' ? ' [A-Z]' : ' [Z-A]') : ''}
                </th>
              );
            })}
            <th className="zorvel-col-act" scope="col">
              Actions
            </th>
          </tr>
        </thead>
        <tbody>
          {affichees.slice(0, nbLignes).map((fiche, i) => {
            const id = String(fiche.id ?? '');
            return (
              <LigneLarge
                key={id || `#${i}`}
                fiche={fiche}
                id={id}
                colonnes={colonnes}
                alignements={alignements}
                colCible={cible && !cible.estEntete && cible.ligneId === id ? cible.colCle : null}
                selectionnee={selection.has(id)}
                libelleCase={`Sélectionner ${valeurPremiereColonne(config, fiche)}`}
                devise={devise}
                onCocher={onCocher}
              />
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

interface ProprietesLigne {
  fiche: FicheListe;
  id: string;
  colonnes: readonly ColonneListe[];
  alignements: PreferencesAlignement;
  /** The column of this row's targeted cell, if any. */
  colCible: string | null;
  selectionnee: boolean;
  libelleCase: string;
  devise: string;
  onCocher: (id: string) => void;
}

// One row redraws only when its record, its tick or the table's settings change, so a keystroke or
// a tick over a long list does not rebuild every row.
const LigneLarge = memo(function LigneLarge(p: ProprietesLigne) {
  const exemple = estExemple(p.fiche);
  return (
    <tr>
      <td className="zorvel-col-chk">
        <input type="checkbox" aria-label={p.libelleCase} checked={p.selectionnee} onChange={() => p.onCocher(p.id)} />
      </td>
      {p.colonnes.map((c, i) => {
        const a = alignementEffectif(p.alignements, p.id, c.cle, c.type);
        return (
          <td
            key={c.cle}
            data-cell-key={`${p.id}::${c.cle}`}
            data-align-h={a.h}
            data-align-v={a.v}
            data-align-pad={a.pad}
            className={classes(c.estMontant && 'num', p.colCible === c.cle && 'cell-align-active')}
            style={styleAlignement(a)}
          >
            {i === 0 && exemple && <span className="zorvel-badge gris">EXEMPLE</span>}
            {i === 0 && exemple && ' '}
            {texteCellule(c, p.fiche[c.cle], p.devise, 'rien')}
          </td>
        );
      })}
      <td className="zorvel-col-act">{/* "Ouvrir", and the pencil with the right to write. */}</td>
    </tr>
  );
});
