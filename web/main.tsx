import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { RacineApplication } from './shell/RacineApplication';
import { anticiperDemarrage } from './shell/useDemarrage';
import './assets/style.css';

// The database opens and start-up's reads run while React builds the root.
anticiperDemarrage();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <RacineApplication />
  </StrictMode>,
);
