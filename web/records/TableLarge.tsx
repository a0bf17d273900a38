// The wide list: every list column, aligned and padded as the module's alignment preferences say.
import { memo, useEffect, useId, useMemo, useRef, type CSSProperties, type KeyboardEvent, type RefObject } from 'react';
import {
  alignementColonne,
  alignementEffectif,
  alignementPropreCellule,
  alignementParDefaut,
  LIGNE_ENTETE,
  margesCelluleCss,
  type AlignementResolu,
  type PreferencesAlignement,
} from '../documents/preferences';
import { colonnesListe, texteCellule, type ColonneListe } from './cellules';
import {
  CaseLigne,
  CaseToutSelectionner,
  classes,
  TexteLimite,
  TitreTriable,
  useLignes,
  type ProprietesLigneBase,
  type ProprietesTable,
} from './parties-table';
import { estValeurInsecable } from '../documents/insecables';
import { cheminIcone } from '../ui/icones';
import { estExemple } from './resume-liste';
import { useDebordeHorizontalement } from './debordement';
import { useGabaritColonnes } from './useGabaritColonnes';
import { ATTRIBUT_COMPLETE, ATTRIBUT_LIGNE, noterAncre, oublierAncre } from './ancre-liste';

/** Where a cell's content sits in its height: the rows are grids, whose cells align their content. */
const alignementVertical = { top: 'start', middle: 'center', bottom: 'end' } as const;

const styleAlignement = (a: AlignementResolu): CSSProperties => ({
  textAlign: a.h,
  alignContent: alignementVertical[a.v],
  padding: margesCelluleCss[a.pad],
});

const sansCible = () => {};

/**
 * The columns' alignments as one style sheet for the table marked `marque`: a cell without an
 * alignment of its own then carries no style, so thousands of cells share their computed style
 * instead of each holding its own.
 */
function feuilleAlignements(marque: string, colonnes: readonly ColonneListe[], alignements: PreferencesAlignement): string {
  return colonnes
    .map((c, i) => {
      const a = alignementColonne(alignements, c.cle, c.type);
      // The first column holds the tick boxes.
      return (
        `table[data-alignements="${marque}"] > tbody > tr > td:nth-child(${i + 2})` +
        `{text-align:${a.h};align-content:${alignementVertical[a.v]};padding:${margesCelluleCss[a.pad]}}`
      );
    })
    .join('\n');
}

export function TableLarge(p: ProprietesTable) {
  const { config, etat, affichees, dispatch } = p;
  const onCibler = p.onCibler ?? sansCible;
  const colonnes = useMemo(() => colonnesListe(config), [config]);
  const { alignements, cibleAlignement: cible, modeAlignement } = etat;
  const lignes = useLignes(p);
  // The sort as it was before the first click of a double click: the double click aims at the
  // column and leaves the order of the list as the user saw it.
  const triAvantClic = useRef<Pick<typeof etat, 'triColonne' | 'triSens'> | null>(null);
  const boite = useRef<HTMLDivElement>(null);
  const deborde = useDebordeHorizontalement(boite);
  const marque = useId();
  const feuille = useMemo(() => feuilleAlignements(marque, colonnes, alignements), [marque, colonnes, alignements]);
  // Each column's alignment, worked out once: a cell without its own says its column's.
  const alignementsColonnes = useMemo(
    () => colonnes.map((c) => alignementColonne(alignements, c.cle, c.type)),
    [colonnes, alignements],
  );
  const table = useRef<HTMLTableElement>(null);
  useAncreListe(table, etat.moduleId, affichees);
  const dessinees = useMemo(() => affichees.slice(0, lignes.length), [affichees, lignes.length]);
  const gabarit = useGabaritColonnes(table, {
    colonnes,
    fiches: etat.fiches,
    dessinees,
    toutDessine: lignes.length === affichees.length,
    devise: p.devise,
    alignements,
    peutEcrire: p.peutEcrire,
  });

  return (
    <div ref={boite} className={classes('zorvel-table-wrap zorvel-liste-large', deborde && 'deborde')} data-testid={`liste-${config.id}`}>
      <style>{feuille}</style>
      {/* The roles are said again: the rows are laid out as grids, which some engines take for a
          reason to read them as plain boxes. */}
      <table
        ref={table}
        role="table"
        data-alignements={marque}
        {...{ [ATTRIBUT_COMPLETE]: lignes.length === affichees.length ? '1' : '0' }}
        className={classes('zorvel-table', modeAlignement && 'mode-alignement')}
        style={
          {
            ...gabarit,
            '--zorvel-cell-pad': margesCelluleCss[alignements.densiteGlobale],
            // Whole, so that the style sheet's own folder does not take part in resolving it.
            '--zorvel-icone-modifier': `url(${JSON.stringify(new URL(cheminIcone('crayon'), document.baseURI).href)})`,
          } as CSSProperties
        }
      >
        <thead role="rowgroup">
          <tr role="row">
            <CaseToutSelectionner selection={etat.selection} affichees={affichees} dispatch={dispatch} />
            {colonnes.map((c) => {
              const defaut = alignementParDefaut(c.cle, c.type);
              const aTitre = alignementEffectif(alignements, LIGNE_ENTETE, c.cle, c.type);
              return (
                <TitreTriable
                  key={c.cle}
                  trie={etat.triColonne === c.cle}
                  sens={etat.triSens}
                  marques={[' [A-Z]', ' [Z-A]']}
                  // In alignment mode a click targets the title instead.
                  onTrier={(clics) => {
                    if (modeAlignement) return onCibler(LIGNE_ENTETE, c.cle, true, 0);
                    if (clics === 2) return;
                    triAvantClic.current = { triColonne: etat.triColonne, triSens: etat.triSens };
                    dispatch({ type: 'trier', cle: c.cle });
                  }}
                  onDoubleClick={() => {
                    if (!modeAlignement && triAvantClic.current) dispatch({ type: 'restaurerTri', ...triAvantClic.current });
                    triAvantClic.current = null;
                    onCibler(LIGNE_ENTETE, c.cle, true, 0);
                  }}
                  className={classes(
                    defaut === 'right' && 'num',
                    defaut === 'center' && 'centre',
                    cible?.estEntete && cible.colCle === c.cle && 'cell-align-active',
                  )}
                  style={styleAlignement(aTitre)}
                  donnees={{ 'data-align-h': aTitre.h, 'data-align-v': aTitre.v, 'data-align-pad': aTitre.pad }}
                  title={
                    modeAlignement ? 'Cliquer pour aligner cette colonne' : 'Cliquer pour trier (double-clic pour aligner)'
                  }
                >
                  {c.libelle}
                </TitreTriable>
              );
            })}
            <th className="zorvel-col-act" scope="col" role="columnheader">
              Actions
            </th>
          </tr>
        </thead>
        <tbody role="rowgroup">
          {lignes.map(({ cle, base }, i) => (
            <LigneLarge
              key={cle}
              {...base}
              rang={i + 1}
              modeAlignement={modeAlignement}
              onCibler={onCibler}
              colonnes={colonnes}
              moduleId={config.id}
              alignements={alignements}
              alignementsColonnes={alignementsColonnes}
              colCible={cible && !cible.estEntete && cible.ligneId === base.id ? cible.colCle : null}
            />
          ))}
        </tbody>
      </table>
    </div>
  );
}

/**
 * Notes, as the window scrolls, the row at its top: coming back to the list brings that row back.
 * A new list (a search, a sort, a change) forgets it until the next scroll; the first one, as the
 * list arrives, does not.
 */
function useAncreListe(table: RefObject<HTMLTableElement | null>, moduleId: string, affichees: readonly unknown[]) {
  useEffect(() => {
    let image = 0;
    const noter = () => {
      if (image) return;
      image = requestAnimationFrame(() => {
        image = 0;
        const corps = table.current?.tBodies[0];
        if (corps) noterAncre(moduleId, corps);
      });
    };
    window.addEventListener('scroll', noter, { passive: true });
    return () => {
      window.removeEventListener('scroll', noter);
      cancelAnimationFrame(image);
    };
  }, [table, moduleId]);

  const precedente = useRef<{ moduleId: string; affichees: readonly unknown[] } | null>(null);
  useEffect(() => {
    const avant = precedente.current;
    if (avant && avant.moduleId === moduleId && avant.affichees.length > 0 && avant.affichees !== affichees) oublierAncre(moduleId);
    precedente.current = { moduleId, affichees };
  }, [moduleId, affichees]);
}

interface ProprietesLigne extends ProprietesLigneBase {
  /** Position in the shown list, from 1. */
  rang: number;
  modeAlignement: boolean;
  onCibler: (ligneId: string, colCle: string, estEntete: boolean, rang: number) => void;
  colonnes: readonly ColonneListe[];
  moduleId: string;
  alignements: PreferencesAlignement;
  /** Each column's alignment, in column order. */
  alignementsColonnes: readonly AlignementResolu[];
  /** The column of this row's targeted cell, if any. */
  colCible: string | null;
}

// One row redraws only when its record, its tick or the table's settings change, so a keystroke or
// a tick over a long list does not rebuild every row.
const LigneLarge = memo(function LigneLarge(p: ProprietesLigne) {
  const exemple = estExemple(p.fiche);
  return (
    <tr role="row" {...{ [ATTRIBUT_LIGNE]: p.id }}>
      <CaseLigne id={p.id} libelle={p.libelleCase} cochee={p.selectionnee} onCocher={p.onCocher} />
      {p.colonnes.map((c, i) => {
        // The column's alignment comes from the table's style sheet; a cell of its own is styled here.
        const propre = alignementPropreCellule(p.alignements, p.id, c.cle, c.type);
        // The effective alignment is also said on the cell, for what reads the table (tests, tools).
        const effectif = propre ?? p.alignementsColonnes[i]!;
        const texte = texteCellule(c, p.fiche[c.cle], p.devise, 'rien');
        const cibler = () => p.onCibler(p.id, c.cle, false, p.rang);
        // In alignment mode the cells are reached with Tab and aimed at with Enter or Space.
        const auClavier = (e: KeyboardEvent) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            cibler();
          }
        };
        return (
          <td
            key={c.cle}
            role="cell"
            tabIndex={p.modeAlignement ? 0 : undefined}
            onClick={p.modeAlignement ? cibler : undefined}
            onDoubleClick={cibler}
            onKeyDown={p.modeAlignement ? auClavier : undefined}
            data-cell-key={`${p.id}::${c.cle}`}
            data-align-h={effectif.h}
            data-align-v={effectif.v}
            data-align-pad={effectif.pad}
            className={classes(c.estMontant && 'num', p.colCible === c.cle && 'cell-align-active')}
            style={propre ? styleAlignement(propre) : undefined}
          >
            {c.estMontant ? (
              texte
            ) : (
              <TexteLimite
                texte={texte}
                insecable={estValeurInsecable(texte)}
                tag={i === 0 && exemple && <><span className="zorvel-badge gris">EXEMPLE</span> </>}
              />
            )}
          </td>
        );
      })}
      <td className="zorvel-col-act" role="cell">
        <button type="button" className="zorvel-btn zorvel-btn-compact" onClick={() => p.actions.ouvrir(p.fiche)}>
          Ouvrir
        </button>
        {p.peutEcrire && (
          <button
            type="button"
            className="zorvel-btn zorvel-btn-compact"
            aria-label="Modifier"
            title="Modifier"
            data-testid={`modifier-ligne-${p.moduleId}`}
            onClick={() => p.actions.modifier(p.fiche)}
          >
            {/* The style sheet's image, named once on the table: an image element in each of thousands
                of rows would be one more resource to look up and decode per row. */}
            <span className="zorvel-icone zorvel-icone-modifier" aria-hidden="true" />
          </button>
        )}
      </td>
    </tr>
  );
});
