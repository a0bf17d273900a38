// Mounts the date field with its value held by the page, as a record form holds it. The start value
// comes from ?valeur=…; the current value is mirrored in data-testid "valeur".
import { StrictMode, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { ChampDateFr } from '../../web/forms/ChampDateFr';
import '../../web/assets/style.css';

function Page() {
  const [valeur, setValeur] = useState(new URLSearchParams(location.search).get('valeur') ?? '');
  return (
    <main style={{ padding: 24, width: 360 }}>
      <ChampDateFr id="date_rencontre" libelle="Date de l'événement" obligatoire valeur={valeur} onChange={setValeur} />
      <output data-testid="valeur" style={{ display: 'block', marginTop: 360 }}>
        {valeur}
      </output>
      <button type="button" data-testid="ailleurs">
        ailleurs
      </button>
    </main>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Page />
  </StrictMode>,
);
