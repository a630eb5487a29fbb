#!/usr/bin/python3
"""Writes the delimited files whose import outgrows what the first MiB of them shows, and the
mixed tables of numbers and texts, for measuring the CSV import's memory charge against its peak
(bench/import_peak_memory.cpp through tools/measure_import_memory.sh, or one file at a time with
ZENTRA_IMPORT_FILE). Not committed: run it into a scratch folder.

    python3 tools/make_csv_charge_files.py OUT_FOLDER [SCALE]

- short_after_head.csv (1.5 MB): a first MiB of full rows of 1,000 one-digit columns, then
  200,000 rows of a single "1": each later row is padded with 999 blank cells.
- wide_short_rows.csv (9.1 MB): 200 one-digit columns, a first MiB of full rows, then 4,000,000
  rows of a single "1".
- total_row.csv (13 MB): 100 columns of one-digit numbers and a last row of "x" in every column,
  as a "Total" line turns every column to text.
- letters_after_digits.csv (13 MB): 100 columns, a first 2 MiB of one-digit numbers, then rows of
  one-letter cells.
- likert_text.csv (200,000 x 205): an id, 200 Likert answers 1-5 (2 % blank) and four short text
  columns (a group, a site, a country code and a comment of a few words).
- fwrite_1m.csv (1,000,000 x 50): numbers with one decimal as R's fwrite writes them, a tenth of
  the 10,000,000-row table of the import benchmark.
SCALE (default 1) multiplies the rows of every file.
"""

import os
import random
import sys

MIB = 1 << 20


def full_rows_for(path_file, columns, head_bytes, cell):
    row = ",".join(cell(k) for k in range(columns)) + "\n"
    count = head_bytes // len(row) + 1
    for i in range(count):
        path_file.write(",".join(cell(i + k) for k in range(columns)) + "\n")


def short_after_head(path, columns, short_rows):
    with open(path, "w") as f:
        f.write(",".join(f"c{k}" for k in range(columns)) + "\n")
        full_rows_for(f, columns, MIB, lambda k: str(k % 10))
        block = "1\n" * 10_000
        for _ in range(short_rows // 10_000):
            f.write(block)


def digits_then(path, columns, target, head_bytes, tail_row):
    """One-digit rows up to head_bytes (or the whole file), then tail_row(i) up to target."""
    with open(path, "w") as f:
        f.write(",".join(f"c{k}" for k in range(columns)) + "\n")
        written = 0
        i = 0
        while written < target:
            line = ",".join(str((i + k) % 10) for k in range(columns)) + "\n" if written < head_bytes else tail_row(i)
            f.write(line)
            written += len(line)
            i += 1


def likert_text(path, rows, rng):
    groups = ("Control", "Treatment A", "Treatment B", "Waitlist")
    sites = ("North", "South", "East", "West", "Online")
    countries = ("DE", "AT", "CH", "FR", "NL", "BE", "IT", "ES")
    words = ("helpful", "slow", "clear", "friendly", "confusing", "quick", "noisy", "calm", "fine")
    with open(path, "w") as f:
        f.write("id," + ",".join(f"item{k}" for k in range(1, 201)) + ",group,site,country,comment\n")
        lines = []
        for r in range(1, rows + 1):
            items = ",".join("" if rng.random() < 0.02 else str(rng.randint(1, 5)) for _ in range(200))
            comment = " ".join(rng.choice(words) for _ in range(rng.randint(1, 4)))
            lines.append(f"{r},{items},{rng.choice(groups)},{rng.choice(sites)},{rng.choice(countries)},{comment}\n")
            if len(lines) == 10_000:
                f.writelines(lines)
                lines.clear()
        f.writelines(lines)


def fwrite_numbers(path, rows, columns, rng):
    with open(path, "w") as f:
        f.write(",".join(f"x{k}" for k in range(1, columns + 1)) + "\n")
        lines = []
        for _ in range(rows):
            cells = []
            for _ in range(columns):
                value = rng.randrange(1000)
                cells.append(str(value // 10) if value % 10 == 0 else f"{value // 10}.{value % 10}")
            lines.append(",".join(cells) + "\n")
            if len(lines) == 20_000:
                f.writelines(lines)
                lines.clear()
        f.writelines(lines)


def main():
    out = sys.argv[1]
    scale = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    os.makedirs(out, exist_ok=True)
    rng = random.Random(84)
    short_after_head(os.path.join(out, "short_after_head.csv"), 1000, int(200_000 * scale))
    short_after_head(os.path.join(out, "wide_short_rows.csv"), 200, int(4_000_000 * scale))
    total = int(13_000_000 * scale)
    letters = "abcdefghijklmnopqrstuvwxyz"
    digits_then(os.path.join(out, "total_row.csv"), 100, total, total, None)
    with open(os.path.join(out, "total_row.csv"), "a") as f:
        f.write(",".join("x" for _ in range(100)) + "\n")
    digits_then(os.path.join(out, "letters_after_digits.csv"), 100, total, 2 * MIB,
                lambda i: ",".join(letters[(i + k) % 26] for k in range(100)) + "\n")
    likert_text(os.path.join(out, "likert_text.csv"), int(200_000 * scale), rng)
    fwrite_numbers(os.path.join(out, "fwrite_1m.csv"), int(1_000_000 * scale), 50, rng)


if __name__ == "__main__":
    main()
