#!/usr/bin/python3
"""Writes tests/fixtures/distributions/studentized_range.csv: the studentized range
distribution function and quantiles from scipy.stats.studentized_range (scipy 1.10, adaptive
quadrature to 1e-11), for the engine's tests (CI has no scipy). R's ptukey is not used here: at
df 2 to 5 it is off by up to several percent in the upper tail.

Run from the repository root with Debian's python:  /usr/bin/python3 tools/studentized_range_reference.py
Columns: function, p or q, k, df, expected value (repr, 17 significant digits)."""

import csv
import math
import os

from scipy.stats import studentized_range

rows = []
for k in (2, 3, 5, 10, 20, 50):
    for df in (2, 3, 5, 10, 20, 60, 120, 1000, 10000, 30000, math.inf):
        for p in (0.1, 0.5, 0.9, 0.95, 0.99, 0.999):
            q = float(studentized_range.ppf(p, k, df))
            rows.append(("tukey_quantile", p, k, df, q))
            for scale in (0.6, 1.3):
                x = q * scale
                rows.append(("tukey_cdf", x, k, df, float(studentized_range.cdf(x, k, df))))

os.makedirs("tests/fixtures/distributions", exist_ok=True)
with open("tests/fixtures/distributions/studentized_range.csv", "w", newline="") as out:
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(("fn", "a", "b", "c", "value"))
    for fn, a, b, c, value in rows:
        writer.writerow((fn, repr(float(a)), repr(float(b)), repr(float(c)), repr(value)))
print(len(rows), "rows")
