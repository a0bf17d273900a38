// The application's logo and the maker's pill, shown in the gate header and the frame's header.
import { adresseLogoEditeur, identiteApplication } from '../../identite';

export function LogoApplication() {
  return (
    <img
      className="zorvel-app-hdr-logo"
      data-testid="logo-app-hdr"
      src="./favicon.svg"
      alt={`Logo HDR ${identiteApplication.nom}`}
      width={34}
      height={34}
    />
  );
}

/** Desktop only: the style sheet hides it on tablets and phones. */
export function PastilleEditeur({ alt }: { alt: string }) {
  return (
    <span className="zorvel-header-pill zorvel-desktop-only">
      <img src={adresseLogoEditeur} alt={alt} />
    </span>
  );
}
