#!/usr/bin/python3
"""Writes resources/SampleEIStudy.csv: the synthetic study the application offers as its sample.

Sixty respondents of a workplace training study: an ID, demographics (age, gender, education,
tenure), a grouping variable (Control or Training), six items of an emotional-intelligence scale
(EI1..EI6, 1-5 Likert, EI4 worded negatively), five items of a well-being scale (WB1..WB5, 1-5
Likert), and a job-satisfaction outcome (1-10). A handful of cells are left blank or marked "NA".
Fixed seed: running it again gives the same file.
"""
import csv
import pathlib
import random

rng = random.Random(20260803)
out = pathlib.Path(__file__).resolve().parent.parent / "resources" / "SampleEIStudy.csv"

def likert(latent, noise=0.8):
    return max(1, min(5, round(3 + latent + rng.gauss(0, noise))))

header = ["ParticipantID", "Age", "Gender", "Education", "TenureYears", "Group",
          "EI1", "EI2", "EI3", "EI4", "EI5", "EI6",
          "WB1", "WB2", "WB3", "WB4", "WB5", "JobSatisfaction"]
rows = []
for i in range(1, 61):
    group = "Training" if i % 2 == 0 else "Control"
    ei = rng.gauss(0.35 if group == "Training" else 0.0, 0.8)
    wb = 0.6 * ei + rng.gauss(0, 0.7)
    ei_items = [likert(ei) for _ in range(6)]
    ei_items[3] = 6 - likert(ei)  # negatively worded: agreement means lower EI
    wb_items = [likert(wb) for _ in range(5)]
    satisfaction = max(1, min(10, round(6 + 1.2 * wb + rng.gauss(0, 1.2))))
    rows.append([f"P{i:03d}", str(rng.randint(22, 61)), rng.choice(["Female", "Male", "Female", "Male", "Non-binary"]),
                 rng.choice(["Secondary", "Bachelor", "Bachelor", "Master", "Doctorate"]),
                 str(rng.randint(0, 25)), group, *map(str, ei_items), *map(str, wb_items), str(satisfaction)])

# A few missing answers, as real surveys have.
for r, c, marker in [(4, 8, ""), (11, 13, "NA"), (17, 1, ""), (23, 10, ""), (35, 15, "NA"), (48, 17, ""), (52, 7, "")]:
    rows[r][c] = marker

with out.open("w", newline="", encoding="utf-8") as f:
    w = csv.writer(f, lineterminator="\n")
    w.writerow(header)
    w.writerows(rows)
print(out)
