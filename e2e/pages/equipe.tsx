// The whole application (the real root, frame and Équipe screen, mounted as web/main.tsx mounts it)
// for the Équipe tests, with the store lent to the test through `window.equipe` so that it seeds
// accounts and reads back what was written.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../../web/assets/style.css';
import * as magasin from '../../web/store';
import { RacineApplication } from '../../web/shell/RacineApplication';

declare global {
  interface Window {
    equipe: { magasin: typeof magasin };
  }
}

window.equipe = { magasin };
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <RacineApplication />
  </StrictMode>,
);
