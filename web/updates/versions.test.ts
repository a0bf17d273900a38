import { describe, expect, it } from 'vitest';
import { comparerVersions, slugApplication } from './versions';

describe('comparerVersions', () => {
  it.each([
    ['2.10.0', '2.9.9', 1],
    ['2.9.9', '2.10.0', -1],
    ['v2.2', '2.2.0', 0],
    ['V2.2.0', 'v2.2', 0],
    ['2.2.0.9', '2.2.0', 0],
    ['2.2.1', '2.2.0.9', 1],
    ['3', '2.99.99', 1],
    ['2.3.0-beta', '2.3.0', 0],
    ['2.x.1', '2.0.1', 0],
    ['', '0.0.0', 0],
    [undefined, '0.0.0', 0],
    [null, '0.0.1', -1],
    [2.3, '2.3.0', 0],
    ['99999999999999999999.0.0', '99999999999999999998.0.0', 1],
  ])('%s comparé à %s → %s', (a, b, attendu) => {
    expect(comparerVersions(a, b)).toBe(attendu);
  });
});

describe('slugApplication', () => {
  it.each([
    ['com.zorvel.farnolt', 'farnolt'],
    ['COM.Zorvel.Farnolt', 'farnolt'],
    ['com.zorvel.farnolt.pro_2', 'farnolt-pro-2'],
    ['org.autre.app', 'org-autre-app'],
    ['com.zorvel.été  x', '-t-x'],
  ])('%s → %s', (paquet, slug) => {
    expect(slugApplication(paquet)).toBe(slug);
  });
});
