import { expect, it } from 'vitest';
import { choixAuClavier } from './radios';

const CHOIX = ['portrait', 'landscape'] as const;

it.each([
  ['ArrowRight', 'portrait', 'landscape'],
  ['ArrowDown', 'landscape', 'portrait'], // round the end
  ['ArrowLeft', 'portrait', 'landscape'], // round the start
  ['ArrowUp', 'landscape', 'portrait'],
  ['Home', 'landscape', 'portrait'],
  ['End', 'portrait', 'landscape'],
  ['Enter', 'portrait', null],
  ['a', 'portrait', null],
] as const)('%s depuis %s → %s', (touche, courant, attendu) => {
  expect(choixAuClavier(touche, CHOIX, courant)).toBe(attendu);
});
