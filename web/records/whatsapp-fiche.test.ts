import { describe, expect, it } from 'vitest';
import { MODULE_MEMBRES, MODULE_SOLIDARITE } from '../modules/definitions';
import { libelleWhatsApp, texteWhatsAppFiche } from './whatsapp-fiche';

describe('texteWhatsAppFiche', () => {
  it('module5 : les trois montants toujours, zéros compris; observations vides absentes', () => {
    const t = texteWhatsAppFiche(MODULE_SOLIDARITE, { num_operation: 'R-1', montant_attendu: 0, montant_verse: 5000, observations: '  ' }, 'Club', 'FCFA');
    const lignes = t.split('\n');
    expect(lignes[0]).toBe(`*Club — ${MODULE_SOLIDARITE.objetCentral}*`);
    expect(lignes.filter((l) => l.endsWith('FCFA'))).toHaveLength(3);
    expect(t).toContain(' : 0 FCFA');
    expect(t).not.toMatch(/Justification/);
  });
  it('module1 : une ligne par champ renseigné, dans l’ordre', () => {
    const t = texteWhatsAppFiche(MODULE_MEMBRES, { num_membre: 'M-1', nom_entrepreneur: 'Aline', cotisation_annuelle: 60000 }, 'Club', 'FCFA');
    expect(t).toBe('*Club — Entrepreneur membre*\n- N° carte membre : M-1\n- Nom du dirigeant : Aline\n- Cotisation annuelle : 60 000 FCFA');
  });
  it.each([
    ['Montant (FCFA)', 'Montant'],
    ['Transmis par', 'Transmis'],
    ['Ville  /  Quartier', 'Ville / Quartier'],
  ])('libellé %j → %j', (l, attendu) => expect(libelleWhatsApp(l)).toBe(attendu));
});
