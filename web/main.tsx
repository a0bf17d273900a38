import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { RacineApplication } from './shell/RacineApplication';
import './assets/style.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <RacineApplication />
  </StrictMode>,
);
