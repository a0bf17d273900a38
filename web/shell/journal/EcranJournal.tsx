// The audit-journal screen: the newest entries, read once per opening, the verification of the
// whole chain, each entry's full hash to copy, and the entries shown as a landscape A4 report.
import { useEffect, useRef, useState } from 'react';
import type { StructureOrganisation } from '../../documents/modele';
import { texteErreur } from '../../valeurs';
import { imprimerDocumentA4 } from '../../documents/impression';
import type { Orientation } from '../../documents/preferences';
import { dateDuJour } from '../../forms/dates';
import { lireDernieresEntreesJournal, verifierChaineJournal } from '../../store/journal';
import type { EntreeJournal } from '../../store/types';
import { focaliserRepere } from '../../ui/focus';
import { imageIcone } from '../../ui/icones';
import {
  champTexte,
  heureJournal,
  nomBaseFichierJournal,
  optionsRapportJournal,
  texteVerification,
} from './rapport';
import type { DocumentShell } from '../document-shell';
import { useCopieMarquee } from './useCopieMarquee';
import { useResultatVerificationJournal } from './useResultatVerification';
import { IdentifiantCoupable } from '../../ui/identifiant';

interface ProprietesEcranJournal {
  structure: StructureOrganisation;
  /** The compact phone layout: a smaller title. */
  telephoneCompact: boolean;
  /** The last verification's text, "" before any; the root keeps it until the application restarts. */
  resultatVerification: string;
  onResultatVerification: (texte: string) => void;
  /** Shows the report in the root's A4 viewer. */
  onAfficherDocument: (document: DocumentShell) => void;
}

export function EcranJournal(p: ProprietesEcranJournal) {
  const { structure, resultatVerification } = p;
  const [entrees, setEntrees] = useState<EntreeJournal[]>([]);
  const [erreur, setErreur] = useState('');
  const [verification, setVerification] = useState(false);
  const [impression, setImpression] = useState(false);
  const [marque, copier] = useCopieMarquee();
  // The button waits, disabled, while the chain is read, and the focus goes with it: once done, the
  // keyboard goes to the result (or back to the button when the check could not run).
  const resultat = useRef<HTMLDivElement>(null);
  const boutonVerifier = useRef<HTMLButtonElement>(null);
  const [verifiee, setVerifiee] = useState<'resultat' | 'bouton' | null>(null);
  useEffect(() => {
    if (verifiee === null || verification) return;
    setVerifiee(null);
    const cible = verifiee === 'resultat' ? resultat.current : boutonVerifier.current;
    if (cible) focaliserRepere(cible, { preventScroll: false });
  }, [verifiee, verification]);

  // Read once per opening: entries written while the screen is open show at the next opening.
  useEffect(() => {
    let actif = true;
    lireDernieresEntreesJournal().then(
      (lues) => actif && setEntrees(lues),
      (e) => actif && setErreur(`Lecture du journal impossible : ${texteErreur(e)}`),
    );
    return () => {
      actif = false;
    };
  }, []);

  const construireOptions = (orientation: Orientation) =>
    optionsRapportJournal(entrees, resultatVerification, structure, orientation, dateDuJour());

  async function verifier() {
    setVerification(true);
    setErreur('');
    try {
      p.onResultatVerification(texteVerification(await verifierChaineJournal()));
      setVerifiee('resultat');
    } catch (e) {
      setErreur(`Vérification impossible : ${texteErreur(e)}`);
      setVerifiee('bouton');
    } finally {
      setVerification(false);
    }
  }

  async function imprimer() {
    setImpression(true);
    setErreur('');
    try {
      const r = await imprimerDocumentA4(construireOptions('landscape'));
      if (!r.ok) setErreur(r.message);
    } catch (e) {
      setErreur(`Impression impossible : ${texteErreur(e)}`);
    } finally {
      setImpression(false);
    }
  }

  const vide = entrees.length === 0;
  return (
    <section className="zorvel-card" data-testid="ecran-journal" style={{ display: 'grid', gap: 12 }}>
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8, alignItems: 'center', justifyContent: 'space-between' }}>
        <h2
          data-single-line="1"
          style={{ margin: 0, fontSize: p.telephoneCompact ? 18 : 22, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis', maxWidth: '100%' }}
        >
          Journal d'audit SHA-256
        </h2>
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          <button
            type="button"
            className="zorvel-btn"
            data-testid="btn-pdf-journal"
            disabled={vide}
            onClick={() =>
              p.onAfficherDocument({ nomBaseFichier: nomBaseFichierJournal(), orientation: 'landscape', construireOptions })
            }
          >
            {imageIcone('apercu', 16)} Aperçu & PDF A4
          </button>
          <button
            type="button"
            className="zorvel-btn"
            data-testid="btn-imprimer-journal"
            disabled={vide || impression}
            onClick={() => void imprimer()}
          >
            {imageIcone('imprimer', 16)} Imprimer
          </button>
          <button
            type="button"
            className="zorvel-btn primaire"
            ref={boutonVerifier}
            data-testid="btn-verifier-journal"
            disabled={verification}
            aria-busy={verification}
            onClick={() => void verifier()}
          >
            Vérifier l'intégrité SHA-256
          </button>
        </div>
      </div>

      {resultatVerification !== '' && (
        <div ref={resultat} className="zorvel-alert-info" data-testid="resultat-journal" role="status">
          {resultatVerification}
        </div>
      )}
      {erreur !== '' && (
        <p className="zorvel-error" role="alert">
          {erreur}
        </p>
      )}

      <div className="zorvel-table-wrap">
        <table className="zorvel-table zorvel-table-empilee" data-testid="table-journal">
          <thead>
            <tr>
              <th scope="col">Horodatage UTC</th>
              <th scope="col">Utilisateur</th>
              <th scope="col">Action</th>
              <th scope="col">Cible</th>
              <th scope="col" className="centre">
                Empreinte
              </th>
            </tr>
          </thead>
          <tbody>
            {entrees.map((e) => {
              const hash = champTexte(e.hash_courant);
              const court = hash.slice(0, 10);
              const copie = marque !== '' && marque === e.id;
              return (
                <tr key={e.id}>
                  <td data-libelle="Horodatage UTC" style={{ whiteSpace: 'nowrap' }}>
                    {heureJournal(e.horodatage)}
                  </td>
                  <td data-libelle="Utilisateur">{champTexte(e.utilisateur)}</td>
                  <td data-libelle="Action">{champTexte(e.action)}</td>
                  <td data-libelle="Cible">
                    <IdentifiantCoupable texte={champTexte(e.cible)} />
                  </td>
                  <td data-libelle="Empreinte" className="centre">
                    <button
                      type="button"
                      className="zorvel-btn zorvel-btn-compact"
                      data-testid="btn-copier-hash-journal"
                      title={`Copier l'empreinte intégrale : ${hash}`}
                      aria-label={copie ? `Empreinte ${court} copiée` : `Copier l'empreinte ${court}`}
                      style={{ fontSize: 12, display: 'inline-flex', gap: 6, alignItems: 'center' }}
                      onClick={() => void copier(e.id, hash)}
                    >
                      <code>{court}</code>
                      {copie ? <span>Copié</span> : imageIcone('copier', 13)}
                    </button>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    </section>
  );
}

/** The screen as the frame shows it: the last verification is kept for the application's life. */
export function EcranJournalCourant(p: Omit<ProprietesEcranJournal, 'resultatVerification' | 'onResultatVerification'>) {
  const [resultat, retenir] = useResultatVerificationJournal();
  return <EcranJournal {...p} resultatVerification={resultat} onResultatVerification={retenir} />;
}

export default EcranJournal;
