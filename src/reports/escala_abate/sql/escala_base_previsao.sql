-- Stage 1 of the forecast listing (TMP): one row per lot and item of the lot's purchase order,
-- so an order with two lots on the date lists all its items under each lot, and a lot without
-- pens is listed too. Owner, farm and destination come from the order and the lot. The lot's own
-- columns, the plant functions among them, come from LT, one row per lot of the day ("distinct"
-- keeps it a table of its own).
SELECT  I.ID_ITEM_ORDEM_COMPRA_GADO,
        LT.DATA,
        LT.DATA_FECHAMENTO,
        LT.FECHAMENTO_ESCALA_ABATE,
        LT.SEQUENCIA,
        LT.NUMERO_LOTE,
        E.NOME PECUARISTA,
--@escala_procedencia
        PR.DESCRICAO PROPRIEDADE_RURAL,
        LT.ASSESSOR,
        LT.CURRAL,
        LT.GTA,
        EG.DESCRICAO ESPECIE,
        LT.TIPO_ABATE,
        CASE WHEN EG.SEXO = 'F' THEN NVL(I.QUANTIDADE, 0) ELSE 0 END QTDE_FEMEA,
        CASE WHEN EG.SEXO = 'M' THEN NVL(I.QUANTIDADE, 0) ELSE 0 END QTDE_MACHO,
        LT.ORDEM_COMPRA,
        LT.SIF,
        LT.SIGLA,
        LT.DESCRICAO_DESTINO, --#legenda
        LT.PRIORIDADE
  FROM (SELECT DISTINCT L.ID_LOTE_ABATE,
               L.DATA,
               L.DATA_FECHAMENTO,
               PAR.FECHAMENTO_ESCALA_ABATE,
               L.SEQUENCIA,
               L.NUMERO_LOTE,
               O.ID_ENTIDADE_PROPRIETARIO,
               O.ID_PROPRIEDADE_RURAL,
--@escala_procedencia_lote
               A.NOME ASSESSOR,
               TRIM(VARDO_PEC.PKG_LOTE_ABATE.CURRAIS(L.ID_LOTE_ABATE, :ORDENAR_SEQUENCIA,0,:P_LISTAR_CURRAIS)) CURRAL, --#escala
               '' CURRAL, --#legenda
               SUBSTR(VARDO_PEC.PKG_REGISTRO_ABATE.GTA_LOTE_ABATE(O.ID_ORDEM_COMPRA_GADO, L.ID_LOTE_ABATE, :p_listar_gta_serie), 0, 500) GTA, --#escala
               '' GTA, --#legenda
               O.TIPO_ABATE,
               O.ID_ORDEM_COMPRA_GADO ORDEM_COMPRA,
--@escala_sif
               DA.SIGLA,
               DA.DESCRICAO DESCRICAO_DESTINO, --#legenda
               DA.PRIORIDADE
          FROM VARDO_PEC.LOTE_ABATE L
          JOIN VARDO_PEC.ORDEM_COMPRA_GADO O ON L.ID_ORDEM_COMPRA_GADO = O.ID_ORDEM_COMPRA_GADO
          JOIN VARDO_PCP.LINHA_PRODUCAO LI ON LI.ID_LINHA_PRODUCAO = O.ID_LINHA_PRODUCAO
          JOIN VARDO_FIS.EMPRESA EM ON EM.CODIGO_EMPRESA = O.CODIGO_EMPRESA
          JOIN VARDO_PEC.PARAMETROS PAR ON PAR.CODIGO_EMPRESA = O.CODIGO_EMPRESA
          JOIN VARDO_PEC.DESTINO_ABATE DA ON DA.ID_DESTINO_ABATE = l.ID_DESTINO_ABATE
          LEFT JOIN VARDO_VEN.ENTIDADE A ON A.ID_ENTIDADE = O.ID_ENTIDADE_ACESSOR
         WHERE L.DATA = :DATA
           AND O.ID_LINHA_PRODUCAO = DECODE(:LINHA, 0, O.ID_LINHA_PRODUCAO, :LINHA)
           AND EM.CODIGO_EMPRESA = DECODE(:CODIGO_EMPRESA, 0, EM.CODIGO_EMPRESA, :CODIGO_EMPRESA)
           AND VARDO.PERMISSAO_EMPRESA(EM.CODIGO_EMPRESA) = 1
           AND :previsao = 1) LT
  JOIN VARDO_PEC.Item_Ordem_Compra_Gado I ON I.id_ordem_compra_gado = LT.ORDEM_COMPRA
  JOIN VARDO_VEN.ENTIDADE E ON LT.ID_ENTIDADE_PROPRIETARIO = E.ID_ENTIDADE
  JOIN VARDO_PEC.PROPRIEDADE_RURAL PR ON PR.ID_PROPRIEDADE_RURAL = LT.ID_PROPRIEDADE_RURAL
  JOIN VARDO_PEC.ESPECIE_GADO EG ON EG.ID_ESPECIE_GADO = I.ID_ESPECIE_GADO
  LEFT JOIN VARDO_FIN.CEP CEP ON CEP.CEP = PR.CEP
  LEFT JOIN VARDO_FIN.CIDADE CIDADE ON CIDADE.ID_CIDADE = CEP.CODIGO_CIDADE
