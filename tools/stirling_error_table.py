#!/usr/bin/env python3
"""Prints the table of the Stirling error at n = 0.5, 1, 1.5, ..., 15 that
core/numerics/math_distributions.cpp holds for the Poisson log-probability:

    stirlingError(n) = ln Gamma(n + 1) - (n + 1/2) ln n + n - ln sqrt(2 pi)

computed with 40 significant digits (mpmath), printed to 25, one C++ literal per line.
Run: python3 tools/stirling_error_table.py
"""
import mpmath

mpmath.mp.dps = 40


def stirling_error(n):
    n = mpmath.mpf(n)
    return mpmath.loggamma(n + 1) - (n + mpmath.mpf(1) / 2) * mpmath.log(n) + n - mpmath.log(mpmath.sqrt(2 * mpmath.pi))


for twice in range(1, 31):
    n = mpmath.mpf(twice) / 2
    print(f"    {mpmath.nstr(stirling_error(n), 25, min_fixed=-30, max_fixed=30)},  // n = {mpmath.nstr(n, 3)}")
