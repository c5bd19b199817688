-- The return deduction (stage 3's rows, z): each row's head per sex after its share of its
-- purchase order's returned head, with D the order's returned head, Q the row's head and S the
-- order's head over its k rows: every row but the order's last takes FLOOR(D * Q / S) (0 when S
-- is 0), the last row takes D minus the other rows' shares, so the shares are whole numbers that
-- add up to exactly D; a one-row order takes all of D. The legend groups these rows.
SELECT TMP3.DATA,
       TMP3.DATA_FECHAMENTO,
       TMP3.FECHAMENTO_ESCALA_ABATE,
       TMP3.SEQUENCIA,
       TMP3.QUEBRA,
       TMP3.NUMERO_LOTE,
       TMP3.PECUARISTA,
       TMP3.PROCEDENCIA,
       TMP3.PROPRIEDADE_RURAL,
       TMP3.ASSESSOR,
       TMP3.CURRAL,
       TMP3.GTA,
       TMP3.ESPECIE,
       TMP3.TIPO_ABATE,
       TMP3.ORDEM_COMPRA,
       TMP3.SIF,
       TMP3.SIGLA,
       TMP3.DESCRICAO_DESTINO, --#legenda
       TMP3.PRIORIDADE,
       DECODE(:ORDENAR_SEQUENCIA, 1, 'Sequência', 'Lançamento') P_ORDENAR,
       TMP3.QUANTIDADE_FEMEA - NVL(CASE WHEN TMP3.TOTAL_OC = 1 THEN TMP3.DEV_QTDE_FEMEA
            ELSE DECODE(TMP3.ULTIMA_OC, 1,
                        TMP3.DEV_QTDE_FEMEA
                        - SUM(CASE WHEN TMP3.ULTIMA_OC = 1 THEN 0
                                   WHEN TMP3.TOTAL_FEMEA_OC = 0 THEN 0
                                   ELSE CAST(FLOOR(TMP3.DEV_QTDE_FEMEA * TMP3.QUANTIDADE_FEMEA
                                                   / CAST(TMP3.TOTAL_FEMEA_OC AS FLOAT)) AS INTEGER)
                              END) OVER(PARTITION BY TMP3.ORDEM_COMPRA),
                        CASE WHEN TMP3.TOTAL_FEMEA_OC = 0 THEN 0
                             ELSE CAST(FLOOR(TMP3.DEV_QTDE_FEMEA * TMP3.QUANTIDADE_FEMEA
                                             / CAST(TMP3.TOTAL_FEMEA_OC AS FLOAT)) AS INTEGER)
                        END)
            END, 0) QUANTIDADE_FEMEA,
       TMP3.QUANTIDADE_MACHO - NVL(CASE WHEN TMP3.TOTAL_OC = 1 THEN TMP3.DEV_QTDE_MACHO
            ELSE DECODE(TMP3.ULTIMA_OC, 1,
                        TMP3.DEV_QTDE_MACHO
                        - SUM(CASE WHEN TMP3.ULTIMA_OC = 1 THEN 0
                                   WHEN TMP3.TOTAL_MACHO_OC = 0 THEN 0
                                   ELSE CAST(FLOOR(TMP3.DEV_QTDE_MACHO * TMP3.QUANTIDADE_MACHO
                                                   / CAST(TMP3.TOTAL_MACHO_OC AS FLOAT)) AS INTEGER)
                              END) OVER(PARTITION BY TMP3.ORDEM_COMPRA),
                        CASE WHEN TMP3.TOTAL_MACHO_OC = 0 THEN 0
                             ELSE CAST(FLOOR(TMP3.DEV_QTDE_MACHO * TMP3.QUANTIDADE_MACHO
                                             / CAST(TMP3.TOTAL_MACHO_OC AS FLOAT)) AS INTEGER)
                        END)
            END, 0) QUANTIDADE_MACHO
  FROM (
--@escala_agrupamento
       ) TMP3
