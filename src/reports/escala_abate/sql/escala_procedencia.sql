-- PROCEDENCIA: the lot's own origin text, else "<city> - <state>" of the farm's postal code;
-- a missing city leaves " - ".
        NVL(NULLIF(SUBSTR(VARDO_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE(L.ID_LOTE_ABATE), 0, 200), ''),
            NVL(CIDADE.DESCRICAO, '') || ' - ' || NVL(CIDADE.UF, '')) PROCEDENCIA,
