#!/usr/bin/python3
"""Reference values for the descriptive statistics and normality tests.

Run once with Debian's /usr/bin/python3 (scipy, statsmodels) and R (Rscript with psych) installed:

    /usr/bin/python3 tools/make_describe_references.py

It writes tests/fixtures/describe/references.json, which the engine's tests read, so CI needs
neither R nor scipy. Every sample is stored next to its reference values; each value is named by
the tool that produced it:

- scipy:        numpy mean / var(ddof=1), scipy.stats.sem, scipy.stats.skew(bias=False),
                scipy.stats.t.interval, scipy.stats.shapiro
- statsmodels:  statsmodels.stats.diagnostic.lilliefors (D and its table p value)
- R:            mean, var, sd, psych::describe(x, type = 2) (skew, se), t.test(x)$conf.int,
                shapiro.test(x)
- formula:      the Lilliefors D written out from its definition in R with pnorm,
                max over i of i/n - F(x_i) and F(x_i) - (i - 1)/n
"""

import json
import os
import subprocess
import tempfile

import numpy as np
import scipy
import scipy.stats as st
import statsmodels
from statsmodels.stats.diagnostic import lilliefors

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "describe", "references.json")

rng = np.random.default_rng(20261213)

# Values are rounded to a few decimals so the decimal text in the file is the sample itself.
SAMPLES = {
    "hand10": [2.1, 3.4, 1.9, 5.6, 4.4, 3.3, 2.8, 6.1, 3.9, 4.0],
    "small4": [1.0, 2.0, 4.0, 10.0],
    "ties7": [3.0, 3.0, 4.0, 5.0, 5.0, 5.0, 9.0],
    "lognormal25": [round(v, 3) for v in rng.lognormal(0.0, 0.8, 25)],
    "normal50": [round(v, 2) for v in rng.normal(100.0, 15.0, 50)],
    "likert40": [float(v) for v in rng.integers(1, 6, 40)],
    "exponential300": [round(v, 3) for v in rng.exponential(2.0, 300)],
    "uniform1000": [round(v, 4) for v in rng.uniform(0.0, 1.0, 1000)],
    "normal5000": [round(v, 3) for v in rng.normal(0.0, 1.0, 5000)],
}

R_SCRIPT = r"""
suppressMessages(library(psych))
args <- commandArgs(trailingOnly = TRUE)
x <- scan(args[1], quiet = TRUE)
n <- length(x)
d <- psych::describe(x, type = 2)
ci95 <- t.test(x)$conf.int
ci90 <- t.test(x, conf.level = 0.90)$conf.int
sw <- shapiro.test(x)
z <- pnorm((sort(x) - mean(x)) / sd(x))
i <- seq_len(n)
D <- max(max(i / n - z), max(z - (i - 1) / n))
out <- c(mean(x), var(x), sd(x), d$skew, d$se, ci95[1], ci95[2], ci90[1], ci90[2],
         unname(sw$statistic), sw$p.value, D)
cat(sprintf("%.17g", out), sep = "\n")
"""
R_KEYS = ["mean", "variance", "sd", "psych_skew_type2", "psych_se", "t_test_ci95_lower", "t_test_ci95_upper",
          "t_test_ci90_lower", "t_test_ci90_upper", "shapiro_test_W", "shapiro_test_p", "lilliefors_D_formula"]


def r_values(values):
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "x.txt")
        script = os.path.join(tmp, "ref.R")
        with open(data, "w") as f:
            f.write("\n".join(repr(v) for v in values))
        with open(script, "w") as f:
            f.write(R_SCRIPT)
        out = subprocess.run(["Rscript", script, data], check=True, capture_output=True, text=True).stdout
    numbers = [float(line) for line in out.split()]
    return dict(zip(R_KEYS, numbers))


def scipy_values(values):
    x = np.array(values)
    n = len(x)
    out = {
        "mean": float(np.mean(x)),
        "variance": float(np.var(x, ddof=1)),
        "sem": float(st.sem(x)),
        "skew_bias_false": float(st.skew(x, bias=False)),
    }
    for level, key in ((0.95, "t_interval95"), (0.90, "t_interval90")):
        lo, hi = st.t.interval(level, n - 1, loc=np.mean(x), scale=st.sem(x))
        out[key + "_lower"] = float(lo)
        out[key + "_upper"] = float(hi)
    if n <= 5000:
        w, p = st.shapiro(x)
        out["shapiro_W"] = float(w)
        out["shapiro_p"] = float(p)
    return out


def statsmodels_values(values):
    d, p = lilliefors(np.array(values), dist="norm")
    return {"lilliefors_D": float(d), "lilliefors_p_table": float(p)}


def main():
    doc = {
        "generator": "tools/make_describe_references.py",
        "versions": {
            "scipy": scipy.__version__,
            "statsmodels": statsmodels.__version__,
            "R": subprocess.run(["Rscript", "-e", "cat(R.version.string)"], capture_output=True,
                                text=True).stdout.strip(),
        },
        "samples": [],
    }
    for name, values in SAMPLES.items():
        doc["samples"].append({
            "name": name,
            "values": values,
            "R": r_values(values),
            "scipy": scipy_values(values),
            "statsmodels": statsmodels_values(values),
        })
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")
    print("wrote", OUT)


if __name__ == "__main__":
    main()
