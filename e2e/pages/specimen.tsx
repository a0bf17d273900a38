// Every class of the style sheet in one frame, as the root and the screens will lay them out, for
// screenshots and computed-style checks. ?theme=sombre switches the theme; ?couche= opens a layer
// ("modules", "plus", "modale", "protection", "visualiseur", "outils"); ?formation=1 shows the training banner.
// The application's sheet first, as the entry loads it: components' own sheets come after it.
import '../../web/assets/style.css';
import { StrictMode, useState, type CSSProperties } from 'react';
import { createRoot } from 'react-dom/client';
import { ChampDateFr } from '../../web/forms/ChampDateFr';
import { adresseLogoEditeur, identiteApplication } from '../../web/identite';
import { documentListe } from '../../web/testing/documentsEssai';
import { VisualiseurA4 } from '../../web/documents/VisualiseurA4';
import { modulesMetier } from '../../web/modules/definitions';
import { imageIcone } from '../../web/ui/icones';
import { ModaleProtectionNavigation } from '../../web/shell/ModaleProtectionNavigation';

const parametres = new URLSearchParams(location.search);
document.documentElement.setAttribute('data-theme', parametres.get('theme') === 'sombre' ? 'sombre' : 'clair');
const couche = parametres.get('couche') ?? '';

const ratio = (pct: number) => ({ '--zorvel-ratio': pct }) as CSSProperties;

function Entete() {
  return (
    <header className="zorvel-header" data-testid="entete">
      <div className="zorvel-header-left">
        <button type="button" className="zorvel-btn zorvel-tablet-only" data-testid="btn-retour-header" aria-label="Retour">
          {imageIcone('chevron-gauche', 18)}
        </button>
        <button
          type="button"
          className="zorvel-btn zorvel-mobile-tablet-only zorvel-hdr-menu-btn"
          data-testid="bouton-menu-mobile"
          aria-label="Menu principal"
          aria-expanded={couche === 'modules'}
        >
          {imageIcone('menu', 18)}
          <span className="zorvel-header-menu-txt">Modules</span>
        </button>
        <button type="button" className="zorvel-btn zorvel-desktop-only" data-testid="masquer-menu">
          Masquer menu
        </button>
        <img className="zorvel-app-hdr-logo" data-testid="logo-app-hdr" src="./favicon.svg" alt={`Logo HDR ${identiteApplication.nom}`} />
        <span className="zorvel-header-pill zorvel-desktop-only" data-testid="pastille-editeur">
          <img src={adresseLogoEditeur} alt="Logo officiel ZORVEL" />
        </span>
        <h1 className="zorvel-header-title" data-testid="titre-app-header">
          {identiteApplication.nom}
        </h1>
      </div>
      <div className="zorvel-header-right">
        <button type="button" className="zorvel-btn zorvel-hide-phone" data-testid="bouton-theme" aria-label="Changer de thème">
          {imageIcone('mode-sombre', 18)}
        </button>
        <button type="button" className="zorvel-btn zorvel-hide-phone" data-testid="bouton-parametres" aria-label="Paramètres">
          {imageIcone('parametres', 18)}
        </button>
        <button
          type="button"
          className="zorvel-btn zorvel-hdr-lock-btn"
          data-testid="bouton-verrouiller"
          aria-label="Verrouiller la session"
          title="Verrouiller (animateur)"
        >
          {imageIcone('cadenas', 18)}
        </button>
      </div>
    </header>
  );
}

function BarreLaterale() {
  return (
    <aside className="zorvel-sidebar" aria-label="Navigation principale" data-testid="barre-laterale">
      <nav className="zorvel-sidebar-nav" aria-label="Navigation principale">
        <button type="button" className="zorvel-nav-btn" data-testid="nav-accueil">
          {imageIcone('accueil', 18)}
          <span className="nav-label">Accueil</span>
        </button>
        {modulesMetier.map((m, i) => (
          <button key={m.id} type="button" className={i === 1 ? 'zorvel-nav-btn actif' : 'zorvel-nav-btn'} data-testid={`nav-${m.id}`} title={m.nom}>
            {imageIcone(m.icone, 18)}
            <span className="nav-label nav-label-full">{m.nom}</span>
            <span className="nav-label nav-label-short">{m.nomCourt}</span>
          </button>
        ))}
        <button type="button" className="zorvel-nav-btn" data-testid="nav-journal">
          {imageIcone('journal', 18)}
          <span className="nav-label">Audit</span>
        </button>
        <button type="button" className="zorvel-nav-btn" data-testid="nav-mises-a-jour">
          {imageIcone('rafraichir', 18)}
          <span className="nav-label nav-label-full">
            Mises à jour <span className="zorvel-maj-dot" aria-hidden="true" />
          </span>
          <span className="nav-label nav-label-short">
            MAJ <span className="zorvel-maj-dot" aria-hidden="true" />
          </span>
        </button>
      </nav>
    </aside>
  );
}

function Tiroir({ type }: { type: 'modules' | 'plus' }) {
  const titre = type === 'modules' ? 'Modules' : 'Plus';
  return (
    <nav className={`zorvel-menu-panel ${type}`} aria-label={type === 'modules' ? 'Menu principal' : 'Menu Plus'} data-testid={`drawer-${type}`}>
      <div className="zorvel-drawer-bar" data-testid={`barre-drawer-${type}`}>
        <button type="button" className="zorvel-drawer-bar-btn zorvel-btn-compact zorvel-btn">
          {imageIcone('chevron-gauche', 16)} Retour
        </button>
        <span className="zorvel-drawer-bar-title">{titre}</span>
        <button type="button" className="zorvel-drawer-bar-btn zorvel-btn-compact zorvel-btn">
          {imageIcone('fermer', 15)} Fermer
        </button>
      </div>
      <div className="zorvel-menu-section-lbl">Modules métier</div>
      {modulesMetier.map((m, i) => (
        <button key={m.id} type="button" className={i === 1 ? 'zorvel-menu-item actif' : 'zorvel-menu-item'}>
          {imageIcone(m.icone, 18)}
          {m.nom}
        </button>
      ))}
      <div className="zorvel-menu-section-lbl">Session &amp; Affichage</div>
      <button type="button" className="zorvel-menu-item" data-testid="drawer-theme">
        {imageIcone('mode-sombre', 18)}Mode sombre
      </button>
      <button type="button" className="zorvel-menu-item destructif">
        {imageIcone('cadenas', 18)}Verrouiller la session
      </button>
    </nav>
  );
}

function BarreBas() {
  return (
    <nav className="zorvel-bottom-nav" aria-label="Navigation mobile" data-testid="barre-navigation-bas">
      {modulesMetier.slice(0, 3).map((m, i) => (
        <button key={m.id} type="button" className={i === 1 ? 'zorvel-nav-btn actif' : 'zorvel-nav-btn'}>
          {imageIcone(m.icone, 18)}
          <span>{m.nomCourt}</span>
        </button>
      ))}
      <button type="button" className={couche === 'plus' ? 'zorvel-nav-btn actif' : 'zorvel-nav-btn'} data-testid="btn-nav-plus">
        {imageIcone('bouton-plus', 18)}
        <span>Plus</span>
      </button>
    </nav>
  );
}

function Tableau() {
  const lignes = [
    ['OPP-2026-014', '12/03/2026', 'Kouadio Transports', 'Mise en relation en cours', '1 250 000 FCFA', 'orange'],
    ['OPP-2026-015', '18/03/2026', 'Atelier Mbemba — menuiserie et agencement', 'Affaire conclue', '3 400 000 FCFA', ''],
    ['OPP-2026-016', '02/04/2026', 'Boulangerie du Plateau', 'Annulée', '0 FCFA', 'rouge'],
  ];
  return (
    <div className="zorvel-table-wrap" data-testid="liste-module2" style={{ '--zorvel-cell-pad': '10px 12px' } as CSSProperties}>
      <table className="zorvel-table">
        <thead>
          <tr>
            <th className="zorvel-col-chk">
              <input type="checkbox" aria-label="Tout sélectionner" />
            </th>
            <th>Référence [A-Z]</th>
            <th>Date</th>
            <th>Entreprise bénéficiaire</th>
            <th className="centre">Statut</th>
            <th className="num cell-align-active">Chiffre d'affaires</th>
            <th className="zorvel-col-act">Actions</th>
          </tr>
        </thead>
        <tbody>
          {lignes.map(([ref, date, nom, statut, montant, couleur], i) => (
            <tr key={ref}>
              <td className="zorvel-col-chk">
                <input type="checkbox" aria-label={`Sélectionner ${ref}`} />
              </td>
              <td>
                {i === 0 && <span className="zorvel-badge gris">EXEMPLE</span>} {ref}
              </td>
              <td>{date}</td>
              <td>{nom}</td>
              <td className="centre">
                <span className={`zorvel-badge ${couleur}`}>{statut}</span>
              </td>
              <td className="num">{montant}</td>
              <td className="zorvel-col-act">
                <button type="button" className="zorvel-btn zorvel-btn-compact">
                  Ouvrir
                </button>
              </td>
            </tr>
          ))}
        </tbody>
        <tfoot>
          <tr className="zorvel-table-total-row">
            <td />
            <td colSpan={4}>Total</td>
            <td className="num">4 650 000 FCFA</td>
            <td />
          </tr>
        </tfoot>
      </table>
    </div>
  );
}

function TableauTelephone() {
  return (
    <div className="zorvel-table-wrap zorvel-table-wrap-mobile" data-mobile-table="1" data-testid="liste-mobile">
      <table className="zorvel-table zorvel-table-mobile">
        <thead>
          <tr>
            <th className="zorvel-col-chk">
              <input type="checkbox" aria-label="Tout sélectionner" />
            </th>
            <th>Réf. ▲</th>
            <th>Date</th>
            <th className="num">Chiffre</th>
            <th className="zorvel-col-act" aria-label="Actions">
              ⋮
            </th>
          </tr>
        </thead>
        <tbody>
          <tr>
            <td className="zorvel-col-chk">
              <input type="checkbox" aria-label="Sélectionner OPP-2026-014" />
            </td>
            <td>
              OPP-2026-014
              <span className="zorvel-ex-tag" title="Exemple pré-rempli">
                EX
              </span>
            </td>
            <td>12/03/2026</td>
            <td className="num">1 250 000</td>
            <td className="zorvel-col-act">
              <button type="button" className="zorvel-row-menu-btn" aria-label="Actions pour OPP-2026-014" aria-expanded="false">
                ⋮
              </button>
            </td>
          </tr>
          <tr className="zorvel-table-total-row">
            <td />
            <td colSpan={2}>Total</td>
            <td className="num">1 250 000</td>
            <td />
          </tr>
        </tbody>
      </table>
    </div>
  );
}

function Formulaire() {
  const [date, setDate] = useState('12/03/2026');
  return (
    <form className="zorvel-card" noValidate onSubmit={(e) => e.preventDefault()} data-testid="formulaire-specimen">
      <h3 style={{ marginTop: 0 }}>Enregistrer — Opportunité</h3>
      <div className="zorvel-form-grid" data-agencement-adaptatif="1">
        <div className="zorvel-field" style={ratio(50)} data-ratio-pct={50} data-profil-largeur="genereux" data-ligne-form={0} data-mob-col="full">
          <label htmlFor="f-entreprise">
            Entreprise *<span className="zorvel-help-dot" title="Nom de l'entreprise bénéficiaire" aria-hidden="true">?</span>
          </label>
          <input id="f-entreprise" className="zorvel-input" data-testid="champ-entreprise" aria-describedby="hint-entreprise" defaultValue="Kouadio Transports" />
          <div className="zorvel-field-hint" id="hint-entreprise">
            Raison sociale telle qu'elle figure sur les documents.
          </div>
        </div>
        <div className="zorvel-field court" style={ratio(25)} data-ratio-pct={25} data-profil-largeur="modere" data-ligne-form={0} data-mob-col="half">
          <label htmlFor="f-statut">Statut</label>
          <select id="f-statut" className="zorvel-select" data-testid="champ-statut" defaultValue="cours">
            <option value="">Sélectionner...</option>
            <option value="cours">Mise en relation en cours</option>
          </select>
        </div>
        <ChampDateFr id="date_opportunite" libelle="Date de la mise en relation" valeur={date} onChange={setDate} ratioPct={25} mobCol="half" />
        <div className="zorvel-field court" style={ratio(25)} data-ratio-pct={25} data-profil-largeur="compact" data-ligne-form={1} data-mob-col="third">
          <label htmlFor="f-nb">Nb parts</label>
          <input id="f-nb" className="zorvel-input" data-testid="champ-nb" inputMode="numeric" defaultValue="3" />
        </div>
        <div className="zorvel-field court" style={ratio(35)} data-ratio-pct={35} data-profil-largeur="modere" data-ligne-form={1} data-mob-col="third">
          <label htmlFor="f-ref">Référence</label>
          <input id="f-ref" className="zorvel-input zorvel-input-auto" data-testid="champ-ref" defaultValue="OPP-2026-017" />
        </div>
        <div className="zorvel-field court" style={ratio(40)} data-ratio-pct={40} data-profil-largeur="genereux" data-ligne-form={1} data-mob-col="third">
          <label htmlFor="f-reste">Reste</label>
          <input id="f-reste" className="zorvel-input zorvel-input-calcule" readOnly data-testid="champ-reste" value="250 000 FCFA" />
        </div>
        <div className="zorvel-field" style={ratio(100)} data-ratio-pct={100} data-profil-largeur="pleine_largeur" data-ligne-form={2} data-mob-col="full">
          <label htmlFor="f-obs">Observations</label>
          <textarea id="f-obs" className="zorvel-textarea" data-testid="champ-obs" placeholder="Observations" />
          <div className="zorvel-error">Ce champ est obligatoire.</div>
        </div>
      </div>
      <div className="zorvel-form-actions">
        <button type="button" className="zorvel-btn">
          Annuler
        </button>
        <button type="submit" className="zorvel-btn primaire" data-testid="bouton-enregistrer">
          Enregistrer
        </button>
      </div>
    </form>
  );
}

/** The viewer as the screens open it, over a sample list. */
function Visualiseur() {
  const [orientation, setOrientation] = useState<'portrait' | 'landscape'>('portrait');
  const rien = async () => undefined;
  return (
    <VisualiseurA4
      {...documentListe(24, orientation, 6)}
      onChangerOrientation={setOrientation}
      onImprimer={rien}
      onTelechargerPdf={rien}
      onOuvrirExterne={rien}
      onFermer={() => {}}
      statutOperation="PDF enregistré."
    />
  );
}

function Modale() {
  return (
    <div className="zorvel-modal-backdrop" role="dialog" aria-modal="true" aria-label="Confirmer la suppression" data-testid="modale-specimen">
      <div className="zorvel-modal-sheet" style={{ maxWidth: 460 }}>
        <h3>Confirmer la suppression</h3>
        <p>
          Voulez-vous supprimer définitivement <b>OPP-2026-014</b> ? Cette opération est enregistrée dans le journal d'audit SHA-256.
        </p>
        <div className="zorvel-form-actions">
          <button type="button" className="zorvel-btn">
            Annuler
          </button>
          <button type="button" className="zorvel-btn destructif">
            {imageIcone('corbeille', 18)}Confirmer la suppression
          </button>
        </div>
      </div>
    </div>
  );
}

function Page() {
  return (
    <div className="zorvel-shell" data-testid="coquille">
      {parametres.get('formation') === '1' && (
        <div className="zorvel-banner-formation" data-testid="banniere-formation">
          Mode formation — Données fictives isolées
          <button type="button" className="zorvel-btn">
            Revenir au mode opérationnel
          </button>
        </div>
      )}
      <Entete />
      <div className="zorvel-layout">
        <BarreLaterale />
        <main className="zorvel-main" data-testid="principal">
          <div className="zorvel-ctx-bar zorvel-no-print" data-testid="barre-contextuelle-ecran">
            <button type="button" className="zorvel-ctx-back" data-testid="btn-retour-contextuel">
              {imageIcone('chevron-gauche', 18)}Retour
            </button>
            <h2 className="zorvel-ctx-title">Aide interactive</h2>
            <button type="button" className="zorvel-ctx-end" data-testid="btn-accueil-contextuel">
              {imageIcone('accueil', 16)}Accueil
            </button>
          </div>

          <h2 style={{ marginTop: 0 }}>Tableau de bord — Mon Entreprise</h2>
          <p className="zorvel-hide-phone" data-testid="ligne-session" style={{ color: 'var(--zorvel-text-muted)' }}>
            République du Congo · FCFA · Session : <b>Awa Mbemba</b> (Propriétaire)
          </p>
          <div className="zorvel-session-chips zorvel-phone-only" data-testid="puces-session">
            <span className="zorvel-chip">République du Congo · FCFA</span>
            <span className="zorvel-chip accent">Awa Mbemba</span>
          </div>
          <p className="zorvel-desktop-only" data-testid="temoin-bureau">
            Bureau
          </p>
          <p className="zorvel-tablet-only" data-testid="temoin-tablette">
            Tablette
          </p>
          <p className="zorvel-mobile-tablet-only" data-testid="temoin-mobile-tablette">
            Téléphone ou tablette
          </p>

          <div className="zorvel-kpi-grid" data-testid="indicateurs" style={{ margin: '12px 0' }}>
            {['Membres actifs', 'Affaires conclues', 'Séances de mentorat', 'Caisse de solidarité'].map((l, i) => (
              <div key={l} className="zorvel-card">
                <span className="zorvel-kpi-label">{l}</span>
                <span className="zorvel-kpi-value">{['42', '17', '9', '2 450 000 FCFA'][i]}</span>
              </div>
            ))}
          </div>

          <div className="zorvel-card zorvel-alert-info" role="status" style={{ marginBottom: 12 }}>
            <span>Identité et préférences documentaires enregistrées.</span>
            <button type="button" className="zorvel-btn zorvel-btn-compact" aria-label="Fermer le message">
              Fermer
            </button>
          </div>
          <p className="zorvel-error" role="alert">
            Code PIN erroné — saisissez vos 6 chiffres
          </p>

          <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 8, margin: '12px 0' }} data-testid="boutons">
            <button type="button" className="zorvel-btn primaire">
              {imageIcone('exporter', 18)}Exporter
            </button>
            <button type="button" className="zorvel-btn">
              {imageIcone('imprimer', 18)}Imprimer
            </button>
            <button type="button" className="zorvel-btn destructif">
              {imageIcone('corbeille', 18)}Supprimer (2)
            </button>
            <button type="button" className="zorvel-btn" disabled>
              Désactivé
            </button>
            <button type="button" className="zorvel-btn zorvel-btn-compact" data-testid="bouton-compact">
              Compact
            </button>
            <span className="zorvel-badge vert">Membre actif à jour</span>
            <span className="zorvel-badge orange">À planifier</span>
            <span className="zorvel-badge rouge">Annulée</span>
            <span className="zorvel-badge gris">Archivée</span>
            <span className="zorvel-badge zorvel-badge-mob">Programmée</span>
            <span className="zorvel-chip">
              Mises à jour <span className="zorvel-maj-dot" aria-hidden="true" title="Pensez à vérifier les mises à jour si vous le souhaitez" />
            </span>
          </div>

          <section className="zorvel-card" data-testid="module-module2" style={{ marginBottom: 12 }}>
            <div className="zorvel-mod-hdr">
              <div>
                <h2>Opportunités &amp; Recommandations</h2>
                <div style={{ color: 'var(--zorvel-text-muted)', fontSize: 13 }}>3 enregistrements</div>
              </div>
              <div className="zorvel-mod-tools-wrap zorvel-no-print">
                <button type="button" className="zorvel-btn zorvel-phone-only" data-testid="pdf-liste-mobile-module2">
                  {imageIcone('imprimer', 18)}PDF
                </button>
                <button
                  type="button"
                  className={couche === 'outils' ? 'zorvel-btn zorvel-mod-tools-toggle primaire' : 'zorvel-btn zorvel-mod-tools-toggle'}
                  data-testid="btn-outils-mobile"
                  aria-expanded={couche === 'outils'}
                >
                  {imageIcone('parametres', 18)}Outils {couche === 'outils' ? '▴' : '▾'}
                </button>
                <div className={couche === 'outils' ? 'zorvel-mod-tools-drawer ouvert' : 'zorvel-mod-tools-drawer'} data-testid="tiroir-outils">
                  <button type="button" className="zorvel-btn">
                    {imageIcone('importer', 18)}Importer CSV
                  </button>
                  <button type="button" className="zorvel-btn">
                    {imageIcone('exporter', 18)}CSV
                  </button>
                  <button type="button" className="zorvel-btn primaire">
                    {imageIcone('apercu', 18)}PDF / Imprimer la liste
                  </button>
                </div>
              </div>
            </div>
            <div className="zorvel-list-bar" data-testid="barre-liste">
              <input type="search" className="zorvel-input" aria-label="Rechercher dans Opportunités" placeholder="Rechercher…" />
              <select className="zorvel-select" aria-label="Filtrer par statut" defaultValue="TOUS">
                <option value="TOUS">Tous</option>
              </select>
              <button type="button" className="zorvel-btn-add" aria-label="Ajouter Opportunité">
                +
              </button>
            </div>
            <div className="zorvel-align-bar" data-testid="barre-alignement">
              <span className="zorvel-align-target">Colonne : Chiffre d'affaires</span>
              <span className="zorvel-align-group">
                <span className="zorvel-align-lbl">Horizontal</span>
                <span className="zorvel-align-seg">
                  <button type="button" className="zorvel-align-btn">Gauche</button>
                  <button type="button" className="zorvel-align-btn">Centre</button>
                  <button type="button" className="zorvel-align-btn actif">Droite</button>
                </span>
              </span>
            </div>
            <Tableau />
            <div style={{ height: 12 }} />
            <TableauTelephone />
          </section>

          <div className="zorvel-ctx-bar zorvel-mod-ctx-bar zorvel-no-print" data-testid="barre-contextuelle-module">
            <button type="button" className="zorvel-ctx-back">
              {imageIcone('chevron-gauche', 18)}Retour
            </button>
            <span className="zorvel-ctx-title" title="Opportunité">
              Nouveau · Opportunité
            </span>
            <button type="button" className="zorvel-ctx-end">
              Annuler
            </button>
          </div>
          <Formulaire />

          <div className="zorvel-card" style={{ margin: '12px 0' }} data-testid="fiche-module2">
            <b>Fiche Opportunité — OPP-2026-014</b>
            <dl className="zorvel-fiche-grid">
              <div className="zorvel-fiche-item" data-fiche-col="half">
                <dt>Référence</dt>
                <dd>OPP-2026-014</dd>
              </div>
              <div className="zorvel-fiche-item" data-fiche-col="half">
                <dt>Date</dt>
                <dd>12/03/2026</dd>
              </div>
              <div className="zorvel-fiche-item" data-fiche-col="full">
                <dt>Observations</dt>
                <dd>Premier contact au déjeuner mensuel du club ; devis attendu pour la fin du mois.</dd>
              </div>
            </dl>
          </div>

          <div className="zorvel-param-tabs" role="tablist" aria-label="Rubriques des paramètres" data-testid="onglets">
            {['Identité', 'Visuels A4', 'Orientation', 'Affichage'].map((t, i) => (
              <button key={t} type="button" role="tab" aria-selected={i === 0} className={i === 0 ? 'zorvel-param-tab zorvel-btn-compact zorvel-btn actif' : 'zorvel-param-tab zorvel-btn-compact zorvel-btn'}>
                {t}
              </button>
            ))}
            <button type="button" className="zorvel-btn zorvel-btn-compact">
              Tout afficher
            </button>
          </div>

          <div className="zorvel-card" style={{ display: 'flex', gap: 24, flexWrap: 'wrap', marginBottom: 12 }}>
            <div className="zorvel-pin-dots" data-etat="saisie" aria-hidden="true">
              {[0, 1, 2, 3, 4, 5].map((i) => (
                <span key={i} className={i < 4 ? 'zorvel-pin-dot filled' : 'zorvel-pin-dot'} />
              ))}
            </div>
            <div className="zorvel-pin-dots" data-etat="erreur" aria-hidden="true">
              {[0, 1, 2, 3, 4, 5].map((i) => (
                <span key={i} className="zorvel-pin-dot" />
              ))}
            </div>
          </div>

          <div className="zorvel-doc-preview zorvel-card" data-testid="apercu-document">
            {imageIcone('document', 18)} Aperçu : le papier reste blanc dans les deux thèmes.
          </div>
        </main>
      </div>
      {couche === 'modale' && <Modale />}
      {couche === 'protection' && <ModaleProtectionNavigation onContinuer={() => {}} onQuitter={() => {}} />}
      {couche === 'visualiseur' && <Visualiseur />}
      {(couche === 'modules' || couche === 'plus') && <Tiroir type={couche} />}
      <BarreBas />
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Page />
  </StrictMode>,
);
document.body.dataset.pret = '1';
