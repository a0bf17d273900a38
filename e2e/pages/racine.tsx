import { createRoot } from 'react-dom/client';
import { RacineApplication } from '../../web/shell/RacineApplication';

createRoot(document.getElementById('root')!).render(<RacineApplication />);
