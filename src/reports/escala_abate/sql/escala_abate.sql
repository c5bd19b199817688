-- Q_Relatorio: the slaughter schedule (stage 9, TMP8). Two halves of identical shape, of which
-- exactly one yields rows: the schedule from the lots' pens (previsao = 0) and the forecast from
-- the lots' purchase orders (previsao = 1). Lines marked --#escala / --#legenda belong to one of
-- the two statements built from this text; --@name lines include another text. The legend
-- groups these rows and orders its own, so it takes them without the schedule's order.
SELECT TMP8.*
  FROM (
--@escala_metade BASE=escala_base_abate
        UNION ALL
--@escala_metade BASE=escala_base_previsao
       ) TMP8
 ORDER BY TMP8.QUEBRA NULLS LAST, TMP8.INDICE_SEQUENCIA --#escala
