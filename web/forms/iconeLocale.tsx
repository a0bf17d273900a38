// Icon image of a form control; same markup as the application's icons so the style sheet applies.

export function imageIconeLocale(nom: string, taille = 20) {
  return (
    <img className="zorvel-icone" src={`icones/${nom}.svg`} width={taille} height={taille} alt="" aria-hidden="true" />
  );
}
