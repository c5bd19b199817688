#!/usr/bin/env python3
"""Prints an XLSX workbook as JSON, as openpyxl reads it: per sheet its name, frozen cell, column
widths and every cell with its kind ("n" number, "s" text, "d" date, "f" formula with the value
stored beside it)."""
import datetime
import json
import sys

import openpyxl


def main(path):
    formulas = openpyxl.load_workbook(path)
    valores = openpyxl.load_workbook(path, data_only=True)
    out = []
    for ws in formulas.worksheets:
        wv = valores[ws.title]
        cells = []
        for row in ws.iter_rows():
            for c in row:
                if c.value is None:
                    continue
                v = c.value
                if c.data_type == "f":
                    cell = {"t": "f", "f": v, "v": wv[c.coordinate].value}
                elif isinstance(v, datetime.datetime):
                    cell = {"t": "d", "v": v.isoformat(), "fmt": c.number_format}
                elif isinstance(v, (int, float)):
                    cell = {"t": "n", "v": v}
                else:
                    cell = {"t": "s", "v": v}
                cell["r"] = c.row
                cell["c"] = c.column
                cell["bold"] = bool(c.font and c.font.b)
                cells.append(cell)
        widths = {k: d.width for k, d in ws.column_dimensions.items() if d.width}
        out.append({"name": ws.title, "freeze": ws.freeze_panes, "widths": widths, "cells": cells})
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
