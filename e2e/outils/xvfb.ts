// An X server of its own for one desktop window, on the first free display: window lookups and
// screenshots then never see another test's window.
import { spawn } from 'node:child_process';

export interface ServeurX {
  /** The DISPLAY value, ":N". */
  display: string;
  arreter(): void;
}

/** Xvfb writes the display number it chose on file descriptor 3. */
export async function demarrerXvfb(): Promise<ServeurX> {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x900x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const arreter = () => {
    if (xvfb.exitCode === null && xvfb.signalCode === null) xvfb.kill('SIGKILL');
  };
  try {
    const numero = await new Promise<string>((ok, echec) => {
      let lu = '';
      // A deadline, not a wait: on two busy cores the server may take several seconds to say its number.
      const minuterie = setTimeout(() => echec(new Error('Xvfb ne démarre pas')), 30_000);
      xvfb.stdio[3]!.on('data', (morceau: Buffer) => {
        lu += morceau.toString();
        if (lu.includes('\n')) {
          clearTimeout(minuterie);
          ok(lu.trim());
        }
      });
      xvfb.on('exit', () => echec(new Error('Xvfb s’est arrêté')));
    });
    return { display: `:${numero}`, arreter };
  } catch (e) {
    arreter();
    throw e;
  }
}
