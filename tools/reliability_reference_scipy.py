"""Reference correlations from scipy for the 6-item Likert fixture.

Run from the repository root with Debian's Python (it has scipy and pandas):
    /usr/bin/python3 tools/reliability_reference_scipy.py > tests/fixtures/reliability/reference_scipy.txt
The fixture itself is written by tools/reliability_reference.R.
"""
import pandas as pd
import scipy
from scipy import stats

data = pd.read_csv("tests/fixtures/reliability/likert_6x120.csv")
print(f"# scipy {scipy.__version__}, pairwise-complete rows, two-sided")
for a, b in [("item1", "item2"), ("item3", "item5"), ("x", "y")]:
    d = data[[a, b]].dropna()
    tag = f"{a}_{b}"
    pr = stats.pearsonr(d[a], d[b])
    sr = stats.spearmanr(d[a], d[b])
    kt = stats.kendalltau(d[a], d[b], variant="b", method="asymptotic")
    print(f"{tag}.n = {len(d)}")
    print(f"{tag}.pearsonr = {pr[0]!r} p = {pr[1]!r}")
    print(f"{tag}.spearmanr = {sr[0]!r} p = {sr[1]!r}")
    print(f"{tag}.kendalltau_b = {kt[0]!r} p = {kt[1]!r}")
