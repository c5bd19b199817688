-- SIF: the line's SIF and place when it has both; else the company's SIF with the line's place,
-- or with "<city>-<state>" of the company when the line has no place.
        'Serviço de Inspeção Federal - ' ||
        CASE WHEN NULLIF(LI.SIF, '') IS NOT NULL AND NULLIF(LI.LOCAL_PRODUCAO, '') IS NOT NULL
             THEN LI.SIF || ' - ' || LI.LOCAL_PRODUCAO
             ELSE NVL(EM.SIF, '') || ' - ' ||
                  NVL(NULLIF(LI.LOCAL_PRODUCAO, ''), NVL(EM.CIDADE, '') || '-' || NVL(EM.UF, ''))
        END SIF,
