import { beforeEach, describe, expect, it } from 'vitest';
import { modulesMetier } from '../../modules/definitions';
import type { DefinitionModule } from '../../modules/types';
import { baseLocale } from '../../store/base';
import { genererExemples } from '../../store/exemples';
import { structureParDefaut } from '../../documents/structure';
import { documentSynthese, figuresModule, lignesSynthese, optionsSynthese } from './synthese';

const [MEMBRES, OPPORTUNITES] = modulesMetier;

const fiche = (valeurs: Record<string, unknown>) => ({ statut: '', ...valeurs });

describe('figuresModule', () => {
  const membres = (cotisations: [number, boolean?][]) =>
    cotisations.map(([c, exemple], i) => fiche({ id: `m${i}`, cotisation_annuelle: c, est_exemple: exemple }));

  it.each([
    ['samples only: figures over the samples', membres([[60000, true], [40000, true]]), 'FCFA', 'Total cotisation annuelle : 100 000 FCFA · Membres (Membre actif à jour) : 0 · Total membres : 2'],
    ['one real record: figures over it alone', membres([[60000, true], [25000]]), 'FCFA', 'Total cotisation annuelle : 25 000 FCFA · Membres (Membre actif à jour) : 0 · Total membres : 1'],
    ['in the settings’ currency', membres([[1500]]), 'CDF', 'Total cotisation annuelle : 1 500 CDF · Membres (Membre actif à jour) : 0 · Total membres : 1'],
    ['no rows', [], 'FCFA', 'Total cotisation annuelle : 0 FCFA · Membres (Membre actif à jour) : 0 · Total membres : 0'],
  ])('%s', (_nom, lignes, devise, attendu) => {
    expect(figuresModule(MEMBRES, lignes, devise)).toBe(attendu);
  });

  it('a value that is not an amount carries its unit; a module without figures shows "—"', () => {
    const module: Pick<DefinitionModule, 'indicateurs'> = {
      indicateurs: [{ libelle: 'Participants', unite: 'personnes', formule: (f) => f.length * 10 }],
    };
    expect(figuresModule(module, [fiche({})], 'FCFA')).toBe('Participants : 10 personnes');
    expect(figuresModule({ indicateurs: [] }, [fiche({})], 'FCFA')).toBe('—');
  });
});

describe('lignesSynthese', () => {
  it('counts samples and real records, never training rows nor what is not a row', () => {
    const tables: Record<string, unknown> = {
      [MEMBRES.table]: [fiche({ est_exemple: true }), fiche({ est_formation: true }), fiche({})],
      [OPPORTUNITES.table]: 'pas une liste',
    };
    const { lignes, total } = lignesSynthese(modulesMetier, (t) => tables[t], 'FCFA');
    expect(lignes.map((l) => l.slice(0, 3))).toEqual(modulesMetier.map((m) => [m.nom, m.objetCentral, m.table === MEMBRES.table ? '2' : '0']));
    expect(lignes[0][3]).toContain('Total membres : 1');
    expect(total).toBe(2);
  });
});

describe('optionsSynthese', () => {
  it('the report as the viewer and the PDF show it', () => {
    const structure = { ...structureParDefaut, nomOrganisme: 'Club de Poto-Poto' };
    const options = optionsSynthese({ structure, lignes: [['a', 'b', '4', 'c']], total: 4, modeSecondaire: false }, 'landscape', '01/12/2026');
    expect(options).toEqual({
      titre: 'Rapport de synthèse — Club de Poto-Poto',
      sousTitre: 'ZORVEL Farnolt Pro (v 2.2.0)',
      reference: 'SYN-VLN',
      dateDocument: '01/12/2026',
      structure,
      pairesFiche: [
        { libelle: 'Entreprise / Structure', valeur: 'Club de Poto-Poto' },
        { libelle: 'Appareil', valeur: 'Local' },
        { libelle: 'Total enregistrements', valeur: '4 dossier(s)' },
      ],
      entetes: ['Module métier', 'Objet géré', 'Dossiers', 'Indicateurs clés'],
      lignes: [['a', 'b', '4', 'c']],
      ligneTotaux: ['TOTAL GÉNÉRAL', '', '4', ''],
      alignements: ['left', 'left', 'right', 'left'],
      largeursColonnes: ['22%', '17%', 'auto', '*'],
      signable: true,
      orientation: 'landscape',
    });
    expect(optionsSynthese({ structure, lignes: [], total: 0, modeSecondaire: true }, 'portrait').pairesFiche?.[1].valeur).toBe('Équipe Wi-Fi');
  });
});

describe('documentSynthese', () => {
  beforeEach(async () => {
    await Promise.all(baseLocale.tables.map((t) => t.clear()));
  });

  it('owner: reads the local tables, portrait first, file "Synthese-vln"', async () => {
    await genererExemples('awa');
    await baseLocale.tableModule(OPPORTUNITES.table).put({
      id: 'reel', op_uuid: 'op', version_enregistrement: 1, cree_le: '', modifie_le: '', est_formation: false,
      montant_estime: 500000, statut: 'Affaire conclue',
    });
    await baseLocale.tableModule(OPPORTUNITES.table).put({
      id: 'stage', op_uuid: 'op2', version_enregistrement: 1, cree_le: '', modifie_le: '', est_formation: true, montant_estime: 9,
    });
    const doc = await documentSynthese({ structure: structureParDefaut, modeSecondaire: false });
    expect([doc.nomBaseFichier, doc.orientation]).toEqual(['Synthese-vln', 'portrait']);
    const options = doc.construireOptions('portrait');
    expect(options.lignes[1].slice(2)).toEqual([
      '4',
      "Total chiffre d'affaires estimé : 500 000 FCFA · Opportunités (Affaire conclue) : 1 · Total opportunités : 1",
    ]);
    expect(options.ligneTotaux).toEqual(['TOTAL GÉNÉRAL', '', '16', '']);
  });

  it('collaborator: the host’s snapshot, a missing table counting as empty', async () => {
    await genererExemples('awa');
    const doc = await documentSynthese({
      structure: structureParDefaut,
      modeSecondaire: true,
      tablesSnapshot: { [MEMBRES.table]: [fiche({ cotisation_annuelle: 1000 })] },
    });
    const options = doc.construireOptions('portrait');
    expect(options.lignes.map((l) => l[2])).toEqual(['1', '0', '0', '0', '0']);
    expect(options.pairesFiche?.[1].valeur).toBe('Équipe Wi-Fi');
  });
});
