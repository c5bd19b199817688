-- The schedule's stages 2 to 8 (TMP2 .. TMP6) over the base rows of either listing.
--
-- Choices this statement fixes where the listing itself sets none (the same database then
-- always gives the same rows in the same order):
-- * Order of a purchase order's rows (k rows, the last one ULTIMA_OC = 1): by sequence,
--   destination priority, destination code, then lot number, producer, origin, farm, species,
--   adviser, slaughter type, SIF, closing date, closing flag, pens and transit guides. Pens and
--   guides come last, so the legend (where both are empty) orders an order's rows as the
--   schedule does.
-- * Return deduction, per order and sex: see escala_deducao.
-- * Rows of a sequence block with equal priority and code (INDICE_SEQUENCIA) come in the order
--   of the same tie-break keys. The range of a numbered block (sequence not 0) starts after the
--   block before it in sequence order, whose largest running animal number it carries
--   (SEQUENCIA_MAXIMA), and ends at its own.
-- * Rows without a sequence number come after every numbered block (NULLS LAST), as in Oracle.
-- * The middle row is ROUND(n / 2.0): the division is written so that it never truncates.
--
-- Each stage's window functions share one window where their rows allow it (one sort and one
-- pass over the rows per stage); sequence numbers are whole numbers (NUMBER(5)), so the block
-- before a block is the last one within "1 PRECEDING" of its number.
SELECT TMP6.DATA,
       TMP6.DATA_FECHAMENTO,
       TMP6.FECHAMENTO_ESCALA_ABATE,
       CASE WHEN TMP6.INDICE_SEQUENCIA = TMP6.LINHA_MEIO THEN TO_CHAR(TMP6.SEQUENCIA) ELSE ' ' END SEQUENCIA,
       CASE WHEN TMP6.INDICE_SEQUENCIA = TMP6.LINHA_MEIO THEN TO_CHAR(TMP6.NUMERO_LOTE) ELSE ' ' END NUMERO_LOTE,
       CASE WHEN TMP6.INDICE_SEQUENCIA = TMP6.LINHA_MEIO THEN TMP6.PECUARISTA ELSE ' ' END PECUARISTA,
       CASE WHEN TMP6.INDICE_SEQUENCIA = TMP6.LINHA_MEIO THEN TMP6.PROCEDENCIA ELSE ' ' END PROCEDENCIA,
       CASE WHEN TMP6.INDICE_SEQUENCIA = TMP6.LINHA_MEIO THEN TMP6.PROPRIEDADE_RURAL ELSE ' ' END PROPRIEDADE_RURAL,
       CASE WHEN TMP6.INDICE_SEQUENCIA = TMP6.LINHA_MEIO THEN TMP6.ASSESSOR ELSE ' ' END ASSESSOR,
       CASE WHEN TMP6.INDICE_SEQUENCIA = TMP6.LINHA_MEIO THEN TMP6.CURRAL ELSE ' ' END CURRAL,
       CASE WHEN TMP6.INDICE_SEQUENCIA = TMP6.LINHA_MEIO THEN TMP6.GTA ELSE ' ' END GTA,
       CASE WHEN TMP6.INDICE_SEQUENCIA = TMP6.LINHA_MEIO THEN TMP6.ESPECIE ELSE ' ' END ESPECIE,
       TMP6.TIPO_ABATE,
       TMP6.QUANTIDADE,
       TMP6.QUANTIDADE_FEMEA,
       TMP6.QUANTIDADE_MACHO,
       CASE WHEN :LINHA = 0 THEN '<Todas>'
            ELSE (SELECT LP.DESCRICAO
                    FROM VARDO_PCP.LINHA_PRODUCAO LP
                   WHERE LP.ID_LINHA_PRODUCAO = :LINHA)
       END P_LINHA,
       :DATA P_DATA,
       USER P_USUARIO,
       CASE WHEN TMP6.INDICE_SEQUENCIA = TMP6.LINHA_MEIO THEN TO_CHAR(TMP6.ORDEM_COMPRA) ELSE ' ' END ORDEM_COMPRA,
       TMP6.SIF,
       TMP6.QUEBRA,
       TMP6.SIGLA,
       TMP6.DESCRICAO_DESTINO, --#legenda
       TMP6.PRIORIDADE,
       TMP6.P_ORDENAR,
       TMP6.INDICE_SEQUENCIA,
       CASE WHEN TMP6.INDICE_SEQUENCIA = TMP6.LINHA_MEIO THEN TMP6.FAIXA_SEQUENCIA ELSE ' ' END FAIXA_SEQUENCIA
  FROM (SELECT TMP5.*,
                       CASE WHEN TMP5.SEQUENCIA <> 0 THEN
                            TO_CHAR(NVL(LAST_VALUE(TMP5.SEQUENCIA_MAXIMA)
                                            OVER(ORDER BY TMP5.SEQUENCIA NULLS LAST
                                                 RANGE BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING), 0) + 1)
                            || ' - ' || TO_CHAR(TMP5.SEQUENCIA_MAXIMA)
                       END FAIXA_SEQUENCIA,
                       ROUND(TMP5.LINHAS_SEQUENCIA / 2.0) LINHA_MEIO
                  FROM (SELECT TMP4.DATA,
                               TMP4.DATA_FECHAMENTO,
                               TMP4.FECHAMENTO_ESCALA_ABATE,
                               TMP4.SEQUENCIA,
                               TMP4.QUEBRA,
                               TMP4.NUMERO_LOTE,
                               TMP4.PECUARISTA,
                               TMP4.PROCEDENCIA,
                               TMP4.PROPRIEDADE_RURAL,
                               TMP4.ASSESSOR,
                               TMP4.CURRAL,
                               TMP4.GTA,
                               TMP4.ESPECIE,
                               TMP4.TIPO_ABATE,
                               TMP4.ORDEM_COMPRA,
                               TMP4.SIF,
                               TMP4.SIGLA,
                               TMP4.DESCRICAO_DESTINO, --#legenda
                               TMP4.PRIORIDADE,
                               TMP4.P_ORDENAR,
                               TMP4.QUANTIDADE,
                               TMP4.QUANTIDADE_FEMEA,
                               TMP4.QUANTIDADE_MACHO,
                               ROW_NUMBER() OVER(PARTITION BY TMP4.SEQUENCIA
                                                 ORDER BY TMP4.SEQUENCIA, TMP4.PRIORIDADE, TMP4.SIGLA,
                                                          TMP4.NUMERO_LOTE, TMP4.ORDEM_COMPRA, TMP4.PECUARISTA, TMP4.PROCEDENCIA,
                                                          TMP4.PROPRIEDADE_RURAL, TMP4.ESPECIE, TMP4.ASSESSOR, TMP4.TIPO_ABATE,
                                                          TMP4.SIF, TMP4.DATA_FECHAMENTO, TMP4.FECHAMENTO_ESCALA_ABATE,
                                                          TMP4.CURRAL, TMP4.GTA) INDICE_SEQUENCIA,
                               MAX(TMP4.SEQUENCIA_MAXIMA) OVER(PARTITION BY TMP4.SEQUENCIA) SEQUENCIA_MAXIMA,
                               COUNT(1) OVER(PARTITION BY TMP4.SEQUENCIA) LINHAS_SEQUENCIA
                          FROM (SELECT z.*,
                                       z.QUANTIDADE_FEMEA + z.QUANTIDADE_MACHO QUANTIDADE,
                                       SUM(z.QUANTIDADE_FEMEA + z.QUANTIDADE_MACHO)
                                           OVER(ORDER BY z.DATA, z.QUEBRA NULLS LAST, z.SEQUENCIA NULLS LAST, z.NUMERO_LOTE,
                                                         z.PECUARISTA, z.PROCEDENCIA, z.PROPRIEDADE_RURAL, z.ASSESSOR, z.CURRAL,
                                                         z.TIPO_ABATE, z.ORDEM_COMPRA, z.SIF, z.SIGLA,
                                                         z.PRIORIDADE, z.ESPECIE, z.GTA, z.DATA_FECHAMENTO, z.FECHAMENTO_ESCALA_ABATE
                                                ROWS UNBOUNDED PRECEDING) SEQUENCIA_MAXIMA
                                  FROM (
--@escala_deducao
                                       ) z
                               ) TMP4
                       ) TMP5
               ) TMP6
