#!/usr/bin/env python3
"""Writes a large survey-like CSV for trying imports by hand and for the virtual-display walk:
a row number, age, a gender text, education 1-5, six 1-6 items with about 2 % "NA", a score with
two decimals and one of twenty group labels. 1,000,000 rows make about 40 MB. Never commit the
output.

    tools/make_large_csv.py out.csv [rows]
"""
import random
import sys


def main() -> None:
    path = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    rng = random.Random(20261214)
    genders = ("female", "male", "diverse")
    with open(path, "w", newline="\n") as out:
        out.write("id,age,gender,education,A1,A2,A3,A4,A5,A6,score,group\n")
        lines = []
        for r in range(1, rows + 1):
            items = ["NA" if rng.random() < 0.02 else str(rng.randint(1, 6)) for _ in range(6)]
            lines.append(
                f"{r},{rng.randint(18, 90)},{genders[rng.randrange(3)]},{rng.randint(1, 5)},"
                f"{','.join(items)},{rng.randrange(10000) / 100:.2f},g{rng.randint(1, 20)}\n"
            )
            if len(lines) == 50_000:
                out.writelines(lines)
                lines.clear()
        out.writelines(lines)


if __name__ == "__main__":
    main()
