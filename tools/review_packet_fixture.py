#!/usr/bin/env python3
"""Writes the presentation-packet fixtures from the packet format's field tables, independently
of the C++ encoder: the live form in declaration order and compact, the file form pretty-printed
with keys sorted at every level. Run from the repository root."""
import json

item = {"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "title": "Calm by group",
        "apaSummary": "t(38) = 2.10, p = .042, d = 0.66",
        "caution": "A group difference is association, not causation."}
hint = {"id": item["id"], "category": "groupDifference", "testType": "Group comparison", "evidence": "strong",
        "effectLabel": "Moderate", "statistic": "t(38) = 2.10", "pValue": "p = .042", "effectSize": "d = 0.66",
        "confidenceInterval": "\u2014"}
packet = {
    "schemaVersion": "1.4", "zentraVersion": "0.9.92", "exportedAt": "2026-03-01T14:05:09Z",
    "datasetName": "Wellbeing study", "rowCount": 2, "columnCount": 2,
    "variables": [
        {"name": "q1", "role": "psychometric_item", "construct": "Calm", "isReverseCoded": False,
         "includeInReliability": True},
        {"name": "group", "role": "grouping", "isReverseCoded": False, "includeInReliability": False}],
    "constructs": ["Calm"],
    "surveyDesign": {"isActive": False, "weight": "", "strata": "", "cluster": "", "estimand": "mean"},
    "findings": [item],
    "transformationLog": ["Imported Wellbeing study"],
    "previewHeaders": ["q1", "group"],
    "previewRows": [["4", "a"], ["5", "b"]],
    "reviewFindings": [hint],
    "reliability": [{"constructName": "Calm", "itemNames": ["q1", "q2"], "itemCount": 2, "casesUsed": 2,
                     "alpha": 0.75, "qualityLabel": "Adequate", "interpretation": "Acceptable.",
                     "recommendedAction": "Keep.", "warnings": []}],
}
with open("tests/fixtures/review/packet_live.json", "w", encoding="utf-8") as f:
    f.write(json.dumps(packet, ensure_ascii=False, separators=(",", ":")) + "\n")
with open("tests/fixtures/review/packet_file.json", "w", encoding="utf-8") as f:
    f.write(json.dumps(packet, ensure_ascii=False, indent=2, sort_keys=True) + "\n")
