// Version numbers and the names the update service knows this application by.

/** A side of a comparison as text: an absent side is "0.0.0". */
function enTexte(v: unknown): string {
  if (v === undefined || v === null) return '0.0.0';
  return String(v);
}

/** The first three dot-separated numbers (leading digits of each piece, 0 when none; missing ones 0). */
function troisNombres(v: unknown): bigint[] {
  const pieces = enTexte(v).replace(/^[vV]/, '').split('.');
  const nombres: bigint[] = [];
  for (let i = 0; i < 3; i++) {
    const chiffres = /^[0-9]+/.exec(pieces[i] ?? '');
    // BigInt: a long run of digits must not round into equality with another.
    nombres.push(chiffres ? BigInt(chiffres[0]) : 0n);
  }
  return nombres;
}

/** 1 when `a` is the newer version, -1 when `b` is, 0 when their first three numbers are equal. */
export function comparerVersions(a: unknown, b: unknown): 1 | -1 | 0 {
  const na = troisNombres(a);
  const nb = troisNombres(b);
  for (let i = 0; i < 3; i++) {
    if (na[i] > nb[i]) return 1;
    if (na[i] < nb[i]) return -1;
  }
  return 0;
}

/**
 * The application's slug on the update service: the package id without its "com.zorvel." prefix (any
 * case), each run of characters other than ASCII letters and digits made one "-", in lower case.
 */
export function slugApplication(identifiantPaquet: string): string {
  return identifiantPaquet
    .replace(/^com\.zorvel\./i, '')
    .replace(/[^A-Za-z0-9]+/g, '-')
    .toLowerCase();
}
