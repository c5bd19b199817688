-- Q_Legenda: head per slaughter destination over the schedule's rows, built from the schedule
-- text itself with the destination description carried and empty pens and transit guides.
-- Destinations of equal priority come by code, then description; the rows are sorted once, here.
select t.*
  from (select z.sigla, z.descricao_destino, z.prioridade
              ,sum(QUANTIDADE_FEMEA + QUANTIDADE_MACHO) QUANTIDADE
          from (
--@escala_abate
               )z
         group by  z.prioridade, z.sigla, z.descricao_destino) t
 order by t.prioridade NULLS LAST, t.sigla, t.descricao_destino
