-- Q_Legenda: head per slaughter destination over the schedule's rows, built from the schedule's
-- own texts with the destination description carried and empty pens and transit guides. The
-- schedule's stages after the return deduction only number, range and sort its rows, which the
-- grouping does not use, so the legend takes the rows of the deduction stage (as many, with the
-- same destination and head as the schedule's rows).
-- Destinations of equal priority come by code, then description; the rows are sorted once, here.
select t.*
  from (select z.sigla, z.descricao_destino, z.prioridade
              ,sum(QUANTIDADE_FEMEA + QUANTIDADE_MACHO) QUANTIDADE
          from (
--@escala_deducao
               )z
         group by  z.prioridade, z.sigla, z.descricao_destino) t
 order by t.prioridade NULLS LAST, t.sigla, t.descricao_destino
