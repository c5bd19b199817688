-- Q_Relatorio: the slaughter schedule (stage 9, TMP8): the stages over the base rows of the
-- schedule listing from the lots' pens (previsao = 0) or of the forecast listing from the lots'
-- purchase orders (previsao = 1); exactly one of the two yields rows, so the stages run once.
-- Lines marked --#escala / --#legenda belong to one of the two statements built from this text;
-- --@name lines include another text. The legend groups these rows and orders its own, so it
-- takes them without the schedule's order.
SELECT TMP8.*
  FROM (
--@escala_etapas
       ) TMP8
 ORDER BY TMP8.QUEBRA NULLS LAST, TMP8.INDICE_SEQUENCIA --#escala
