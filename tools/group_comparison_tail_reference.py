#!/usr/bin/python3
"""Writes tests/fixtures/compare/reference_scipy.txt: the Tukey HSD and Games-Howell p values of
the compare fixtures as upper tails of scipy.stats.studentized_range (scipy 1.10, adaptive
quadrature of the survival function itself), for the tests of the far upper tail.

R's ptukey (the reference of tools/group_comparison_reference.R) forms the upper tail as 1 minus
a probability near 1 and is accurate only to about 1e-9 absolute there: at p = 2e-8 it is 5e-4
off in relative terms. The tests check R to 1e-5 relative above that level and these values
everywhere.

Run from the repository root with Debian's python (python3-scipy), after the R script:
    /usr/bin/python3 tools/group_comparison_tail_reference.py
Lines: "key = value" with the keys of reference_r.txt ("<set>.pair.<i>.<j>.tukey.p" and
"<set>.pair.<i>.<j>.games_howell.p")."""

import csv
import math
import warnings

from scipy.stats import studentized_range

SETS = [("toothgrowth", "len", "dose"), ("iris", "Sepal.Length", "Species"),
        ("plantgrowth", "weight", "group"), ("insectsprays", "count", "spray")]

warnings.simplefilter("ignore")  # scipy warns of slow integration in the far tail
lines = ["# scipy.stats.studentized_range.sf, scipy " + __import__("scipy").__version__]
for name, outcome, group in SETS:
    groups = {}
    with open(f"tests/fixtures/compare/{name}.csv", newline="") as f:
        for row in csv.DictReader(f):
            groups.setdefault(row[group], []).append(float(row[outcome]))
    values = list(groups.values())  # order of first appearance
    k = len(values)
    n = [len(v) for v in values]
    mean = [sum(v) / len(v) for v in values]
    var = [sum((x - m) ** 2 for x in v) / (len(v) - 1) for v, m in zip(values, mean)]
    df_within = sum(n) - k
    mse = sum((ni - 1) * vi for ni, vi in zip(n, var)) / df_within
    for i in range(k):
        for j in range(i + 1, k):
            diff = abs(mean[i] - mean[j])
            q_tukey = diff / math.sqrt(mse / 2 * (1 / n[i] + 1 / n[j]))
            a_i, a_j = var[i] / n[i], var[j] / n[j]
            df_pair = (a_i + a_j) ** 2 / (a_i ** 2 / (n[i] - 1) + a_j ** 2 / (n[j] - 1))
            q_gh = diff / math.sqrt((a_i + a_j) / 2)
            key = f"{name}.pair.{i + 1}.{j + 1}"
            lines.append(f"{key}.tukey.p = {float(studentized_range.sf(q_tukey, k, df_within))!r}")
            lines.append(f"{key}.games_howell.p = {float(studentized_range.sf(q_gh, k, df_pair))!r}")

with open("tests/fixtures/compare/reference_scipy.txt", "w") as out:
    out.write("\n".join(lines) + "\n")
