import { describe, expect, it } from 'vitest';
import { decisionEcriture, decisionSuppression, opDeLigne, type BaseChangement } from './regles-identite';

const ligne = (op: unknown, version = 3) => ({ id: 'm1', op_uuid: op, version_enregistrement: version });
const identite = (op: string | null): BaseChangement => ({ regle: 'identite', op });
const numero = (version: number | null): BaseChangement => ({ regle: 'numero', version });

describe('decisionEcriture', () => {
  it.each([
    // The change itself, stored already: a pull received twice, a resend.
    ['la même écriture déjà là', ligne('op-c'), identite('op-a'), 'deja'],
    ['la même écriture, règle des numéros', ligne('op-c'), numero(0), 'deja'],
    // Identity: only over the very row the change was made from.
    ['faite depuis la ligne stockée', ligne('op-a'), identite('op-a'), 'appliquer'],
    ['la ligne a bougé depuis', ligne('op-b'), identite('op-a'), 'conflit'],
    // A version number that came back (a restore, a deletion) decides nothing.
    ['la ligne a bougé, même numéro de version', ligne('op-b', 3), identite('op-a'), 'conflit'],
    ['fiche supprimée depuis', undefined, identite('op-a'), 'conflit'],
    ['force ne passe jamais sur une ligne qui a bougé', ligne('op-b'), { regle: 'identite', op: 'op-a', force: true }, 'conflit'],
    ['création d’un id neuf', undefined, identite(null), 'appliquer'],
    ['création sur un id déjà écrit ailleurs', ligne('op-b'), identite(null), 'conflit'],
    ['ligne ancienne sans op_uuid, vue comme telle', ligne(undefined), identite(''), 'appliquer'],
    ['op_uuid stocké qui n’est pas un texte', ligne(42), identite('42'), 'conflit'],
    // The number rule of older pages, unchanged.
    ['sans base_op : version vue égale', ligne('op-b', 3), numero(3), 'appliquer'],
    ['sans base_op : version vue plus ancienne', ligne('op-b', 3), numero(2), 'conflit'],
    ['sans base_op ni version : non vérifiée', ligne('op-b', 3), numero(null), 'appliquer'],
    ['sans base_op, fiche absente', undefined, numero(5), 'appliquer'],
  ] as const)('%s → %s', (_cas, stockee, base, attendu) => {
    expect(decisionEcriture(stockee, 'op-c', base)).toBe(attendu);
  });
});

describe('decisionEcriture sur une fiche supprimée ici', () => {
  const tombe = (op?: string) => ({ table: 't', id: 'm1', deleted_at: '', deleted_by: 'chef', ...(op !== undefined && { op_uuid: op }) });
  const force = (op: string | null): BaseChangement => ({ regle: 'identite', op, force: true });
  it.each([
    // A person chose to bring the record back over this very deletion.
    ['ramenée par un choix sur cette suppression', tombe('sup-1'), force('sup-1'), 'appliquer'],
    ['une suppression sans identité connue, nommée ""', tombe(), force(''), 'appliquer'],
    ['aucune pierre tombale ici, suppression sans identité', undefined, force(''), 'appliquer'],
    // The same choice seen again after another deletion: a new question, never the old answer.
    ['supprimée de nouveau depuis le choix', tombe('sup-2'), force('sup-1'), 'conflit'],
    ['un choix qui nomme la ligne d’avant, pas la suppression', tombe('sup-1'), force('op-a'), 'conflit'],
    ['la suppression nommée sans force', tombe('sup-1'), identite('sup-1'), 'conflit'],
    ['création sur une pierre tombale', tombe('sup-1'), identite(null), 'conflit'],
    ['création forcée sur une pierre tombale, comme les pages d’avant', tombe('sup-1'), force(null), 'conflit'],
  ] as const)('%s → %s', (_cas, tombstone, base, attendu) => {
    expect(decisionEcriture(undefined, 'op-c', base, tombstone)).toBe(attendu);
  });
});

describe('decisionSuppression', () => {
  it.each([
    ['déjà supprimée ici, pierre tombale présente', undefined, true, identite('op-a'), 'deja'],
    ['déjà absente sans pierre tombale : les deux côtés la voulaient partie', undefined, false, identite('op-a'), 'appliquer'],
    ['faite depuis la ligne stockée', ligne('op-a'), false, identite('op-a'), 'appliquer'],
    ['la ligne a été modifiée depuis', ligne('op-b'), false, identite('op-a'), 'conflit'],
    ['base nulle : aucune ligne nommée, comme l’hôte', ligne('op-b'), false, identite(null), 'appliquer'],
    ['sans base_op : version vue égale', ligne('op-b', 3), false, numero(3), 'appliquer'],
    ['sans base_op : version vue plus ancienne', ligne('op-b', 3), false, numero(2), 'conflit'],
    ['sans base_op ni version : une modification jamais vue attend', ligne('op-b', 3), false, numero(null), 'conflit'],
  ] as const)('%s → %s', (_cas, stockee, tombstone, base, attendu) => {
    expect(decisionSuppression(stockee, tombstone, base)).toBe(attendu);
  });
});

it('opDeLigne : le texte de l’op_uuid, "" sinon', () => {
  expect([opDeLigne(ligne('x')), opDeLigne(ligne(7)), opDeLigne({ id: 'a' }), opDeLigne(undefined)]).toEqual(['x', '', '', '']);
});
