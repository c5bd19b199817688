-- PROCEDENCIA: the lot's own origin text (PROCEDENCIA_LOTE of LT), else "<city> - <state>" of the
-- farm's postal code; a missing city leaves " - ".
        NVL(LT.PROCEDENCIA_LOTE,
            NVL(CIDADE.DESCRICAO, '') || ' - ' || NVL(CIDADE.UF, '')) PROCEDENCIA,
