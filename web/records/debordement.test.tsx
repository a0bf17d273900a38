import { act, cleanup, render, screen } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, expect, it, vi } from 'vitest';
import { useDebordeHorizontalement } from './debordement';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

/** A resize observer the test drives: it keeps what is watched and reports when told to. */
function observateurPilote() {
  const observes: Element[] = [];
  let rappel: () => void = () => undefined;
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(r: () => void) {
        rappel = r;
      }
      observe(e: Element) {
        observes.push(e);
      }
      disconnect() {
        observes.length = 0;
      }
    },
  );
  return { observes, signaler: () => act(() => rappel()) };
}

function Boite() {
  const boite = useRef<HTMLDivElement>(null);
  const deborde = useDebordeHorizontalement(boite);
  return (
    <div ref={boite} data-testid="boite" data-deborde={deborde ? '1' : '0'}>
      <style>{''}</style>
      <table data-testid="table" />
    </div>
  );
}

const largeurs = (contenu: number, boite: number) => {
  const e = screen.getByTestId('boite');
  Object.defineProperty(e, 'scrollWidth', { configurable: true, value: contenu });
  Object.defineProperty(e, 'clientWidth', { configurable: true, value: boite });
};

it('suit un tableau qui devient plus large que sa boîte inchangée, puis redevient étroit', () => {
  const { observes, signaler } = observateurPilote();
  render(<Boite />);
  // The table is watched, not only the box and its first child.
  expect(observes).toContain(screen.getByTestId('table'));
  largeurs(600, 600);
  signaler();
  expect(screen.getByTestId('boite').dataset.deborde).toBe('0');
  largeurs(900, 600);
  signaler();
  expect(screen.getByTestId('boite').dataset.deborde).toBe('1');
  largeurs(600, 600);
  signaler();
  expect(screen.getByTestId('boite').dataset.deborde).toBe('0');
});

it('reste à faux là où aucun observateur de taille n’existe', () => {
  vi.stubGlobal('ResizeObserver', undefined);
  render(<Boite />);
  expect(screen.getByTestId('boite').dataset.deborde).toBe('0');
});
