#!/usr/bin/env python3
"""k-means++ seed rows as the engine draws them, written independently of the engine.

SplitMix64 (state += 0x9e3779b97f4a7c15; two xor-shift-multiply rounds), first seed row
next() mod n, each later one the first row whose running sum of squared distances to the
nearest chosen seed reaches total * nextUnitDouble(). Prints the 1-based rows, one line.

Usage: kmeans_seed_rows.py CSV K SEED [standardize]   (its numeric columns; header line skipped)
"""
import csv
import math
import sys

MASK = (1 << 64) - 1


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def unit(self):
        return (self.next() >> 11) * 2.0 ** -53


def squared(a, b):
    s = 0.0
    for x, y in zip(a, b):
        s += (x - y) * (x - y)
    return s


def standardize(rows):
    n = len(rows)
    out = [list(r) for r in rows]
    for j in range(len(rows[0])):
        mean = sum(r[j] for r in rows) / n
        sd = math.sqrt(sum((r[j] - mean) ** 2 for r in rows) / (n - 1))
        for r in out:
            r[j] = (r[j] - mean) / sd if sd > 0 else 0.0
    return out


def seeds(rows, k, seed):
    n = len(rows)
    g = SplitMix64(seed)
    chosen = [g.next() % n]
    d = [squared(r, rows[chosen[0]]) for r in rows]
    while len(chosen) < k:
        total = 0.0
        for v in d:
            total += v
        if total <= 0:
            raise SystemExit("degenerate data")
        target = total * g.unit()
        running, pick = 0.0, n - 1
        for i, v in enumerate(d):
            running += v
            if target <= running:
                pick = i
                break
        chosen.append(pick)
        d = [min(v, squared(r, rows[pick])) if squared(r, rows[pick]) < v else v for v, r in zip(d, rows)]
    return chosen


def is_number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


def main():
    path, k, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3], 0)
    with open(path) as f:
        reader = csv.reader(f)
        next(reader)
        lines = [line for line in reader if line]
    numeric = [j for j, cell in enumerate(lines[0]) if is_number(cell)]
    rows = [[float(line[j]) for j in numeric] for line in lines]
    if len(sys.argv) > 4 and sys.argv[4] == "standardize":
        rows = standardize(rows)
    print(" ".join(str(i + 1) for i in seeds(rows, k, seed)))


if __name__ == "__main__":
    main()
