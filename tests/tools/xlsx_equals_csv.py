#!/usr/bin/env python3
"""Checks escala-report's workbook against its CSV of the same run, as openpyxl reads it: the sheet
names, the layout's captions (frozen), per schedule row the layout's columns (numbers as numbers,
texts as texts, blanks empty), the totals, the date of the page header as a date, the legend and
its total. Prints what differs and exits 1.
  xlsx_equals_csv.py oc|gta WORKBOOK SCHEDULE_CSV LEGEND_CSV"""
import csv
import datetime
import sys

import openpyxl

LAYOUTS = {
    "oc": [("Seq. Lote", "SEQUENCIA"), ("O.C", "ORDEM_COMPRA"), ("Curral", "CURRAL"), ("Pecuarista", "PECUARISTA"),
           ("Propriedade Rural", "PROPRIEDADE_RURAL"), ("Cidade", "PROCEDENCIA")],
    "gta": [("Seq. Lote", "SEQUENCIA"), ("GTA", "GTA"), ("Curral", "CURRAL"), ("Pecuarista", "PECUARISTA"),
            ("Propriedade Rural", "PROPRIEDADE_RURAL"), ("Cidade", "PROCEDENCIA"), ("Espécie", "ESPECIE")],
}
COUNTS = [("Macho", "QUANTIDADE_MACHO"), ("Fêmea", "QUANTIDADE_FEMEA"), ("Habilitação", "SIGLA"),
          ("Sequência", "FAIXA_SEQUENCIA")]
NUMBERS = {"SEQUENCIA", "ORDEM_COMPRA", "QUANTIDADE_MACHO", "QUANTIDADE_FEMEA"}
errors = []


def expect(cond, what):
    if not cond:
        errors.append(what)


def same(cell, text, field, where):
    """A workbook cell against the CSV's text of the same value."""
    if text.strip() == "":
        expect(cell is None, f"{where}: {cell!r} for a blank")
    elif isinstance(cell, (int, float)) and not isinstance(cell, bool):
        expect(float(text) == cell, f"{where}: {cell!r} != {text!r}")
    else:
        expect(field not in NUMBERS, f"{where}: {cell!r} is not a number")
        expect(cell == text, f"{where}: {cell!r} != {text!r}")


def main(layout, path, schedule_csv, legend_csv):
    wb = openpyxl.load_workbook(path, data_only=True)
    expect(wb.sheetnames == ["Escala de Abate", "Habilitações"], f"sheets {wb.sheetnames}")
    ws = wb["Escala de Abate"]
    with open(schedule_csv, newline="", encoding="utf-8") as f:
        rows = [{k.upper(): v for k, v in r.items()} for r in csv.DictReader(f)]
    columns = LAYOUTS[layout] + COUNTS
    top = next(r for r in range(1, ws.max_row + 1) if ws.cell(r, 1).value == "Seq. Lote")
    expect([ws.cell(top, c + 1).value for c in range(len(columns))] == [c for c, _ in columns], "captions")
    expect(ws.freeze_panes == f"A{top + 1}", f"frozen at {ws.freeze_panes}")
    expect(str(ws.cell(1, 1).value).startswith("Escala de Abate"), f"title {ws.cell(1, 1).value!r}")
    facts = {ws.cell(r, 1).value: ws.cell(r, 3).value for r in range(2, top)}
    expect(facts.get("Data do Abate:") == datetime.datetime.fromisoformat(rows[0]["P_DATA"]),
           f"date {facts.get('Data do Abate:')!r}")
    for i, row in enumerate(rows):
        for c, (caption, field) in enumerate(columns):
            same(ws.cell(top + 1 + i, c + 1).value, row[field], field, f"row {i + 1} {caption}")
    total = top + 1 + len(rows)
    for c, (caption, field) in enumerate(columns):
        if field in ("QUANTIDADE_MACHO", "QUANTIDADE_FEMEA"):
            expect(ws.cell(total, c + 1).value == sum(float(r[field] or 0) for r in rows), f"total {caption}")
    expect("Total" in [ws.cell(total, c).value for c in range(1, len(columns) + 1)], "totals row")

    wl = wb["Habilitações"]
    with open(legend_csv, newline="", encoding="utf-8") as f:
        legend = [{k.upper(): v for k, v in r.items()} for r in csv.DictReader(f)]
    expect([wl.cell(1, c).value for c in (1, 2, 3)] == ["Sigla", "Descrição", "Qtde"], "legend captions")
    for i, row in enumerate(legend):
        for c, field in enumerate(("SIGLA", "DESCRICAO_DESTINO", "QUANTIDADE")):
            same(wl.cell(i + 2, c + 1).value, row[field], field if field != "QUANTIDADE" else "QUANTIDADE_MACHO",
                 f"legend row {i + 1} {field}")
    expect(wl.cell(len(legend) + 2, 1).value == "Total", "legend total row")
    expect(wl.cell(len(legend) + 2, 3).value == sum(float(r["QUANTIDADE"]) for r in legend), "legend total")
    expect(len(rows) > 5 and len(legend) > 1, "a day with rows")
    for e in errors[:20]:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
