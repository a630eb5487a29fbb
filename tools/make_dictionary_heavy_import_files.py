#!/usr/bin/python3
"""Writes import files that are small for what their dictionaries make the readers build, for the
peak memory measured by bench/import_peak_memory.cpp (tools/measure_import_memory.sh, or one file
at a time with ZENTRA_IMPORT_FILE). Not committed: run it into a scratch folder.

    python3 tools/make_dictionary_heavy_import_files.py OUT_FOLDER

- labels_1000x1000.sav, labels_10000x1000.sav: 1,000 numeric variables and one case; one value
  label set of 1,000 (10,000) labels names every variable (60 KB, 204 KB).
- labels_1000x1000.dta, labels_10000x1000.dta: the same as release 118 files, every variable naming
  one <lbl> table.
- wide_200000.sav: 200,000 numeric variables and one case, uncompressed (8 MB).
- strl_one_8k.dta: 25,000 observations naming one 8,000-byte long string (209 KB).
- strl_one_40.dta: 1,000,000 observations naming one 40-byte long string.
- strl_distinct_200.dta: 100,000 observations, each naming a 200-byte long string of its own.
- strl_two_vars.dta: 20,000 observations of two long-string variables naming a 2,000-byte and a
  300-byte string.
- survey_1000001.ordo: a survey package of one column and 1,000,001 rows (5 MB), one past the
  1,000,000 cases a package may hold.
"""

import os
import struct
import sys


def sav(path, variables, labels, cases=1):
    """An uncompressed little-endian system file of numeric variables V1..Vn, one value-label set
    of `labels` labels naming every variable when labels > 0."""
    out = bytearray()
    out += b"$FL2" + b"@(#) dictionary-heavy test file".ljust(60) + struct.pack("<iiiii", 2, variables, 0, 0, cases)
    out += struct.pack("<d", 100.0) + b"01 Jan 00" + b"00:00:00" + b"".ljust(64) + bytes(3)
    fmt = (5 << 16) | (8 << 8)
    for v in range(variables):
        out += struct.pack("<iiiiii", 2, 0, 0, 0, fmt, fmt) + ("V%d" % (v + 1)).encode().ljust(8)
    if labels:
        out += struct.pack("<ii", 3, labels)
        for k in range(labels):
            text = ("L%d" % k).encode()[:7].ljust(7)
            out += struct.pack("<d", float(k)) + bytes([len(text)]) + text
        out += struct.pack("<ii", 4, variables) + b"".join(struct.pack("<i", v + 1) for v in range(variables))
    out += struct.pack("<ii", 999, 0)
    for _ in range(cases):
        out += b"".join(struct.pack("<d", float(v % 7)) for v in range(variables))
    with open(path, "wb") as f:
        f.write(out)


def dta(path, types, observations, data, strls=b"", labels=None, label_name=b""):
    """A release-118 .dta: `types` the type code of each variable, `data` the data section's bytes,
    `strls` its GSO records, `labels` a list of (value, text) of one table named by every
    variable when given."""
    k = len(types)
    out = bytearray()
    out += b"<stata_dta><header><release>118</release><byteorder>LSF</byteorder><K>"
    out += struct.pack("<H", k) + b"</K><N>" + struct.pack("<Q", observations) + b"</N><label>"
    out += struct.pack("<H", 0) + b"</label><timestamp>" + bytes([0]) + b"</timestamp></header>"
    offsets = [0] * 14
    offsets[1] = len(out)
    out += b"<map>"
    map_at = len(out)
    out += bytes(14 * 8) + b"</map>"

    def section(index, tag, body):
        offsets[index] = len(out)
        out.extend(b"<" + tag + b">" + body + b"</" + tag + b">")

    section(2, b"variable_types", b"".join(struct.pack("<H", t) for t in types))
    section(3, b"varnames", b"".join(("v%d" % (v + 1)).encode().ljust(129, b"\0") for v in range(k)))
    section(4, b"sortlist", bytes(2 * (k + 1)))
    section(5, b"formats", b"%9.0g".ljust(57, b"\0") * k)
    section(6, b"value_label_names", label_name.ljust(129, b"\0") * k)
    section(7, b"variable_labels", bytes(321 * k))
    section(8, b"characteristics", b"")
    section(9, b"data", data)
    section(10, b"strls", strls)
    table = b""
    if labels:
        texts = bytearray()
        offs = bytearray()
        values = bytearray()
        for value, text in labels:
            offs += struct.pack("<I", len(texts))
            values += struct.pack("<i", value)
            texts += text + b"\0"
        body = struct.pack("<II", len(labels), len(texts)) + offs + values + texts
        table = b"<lbl>" + struct.pack("<I", len(body)) + label_name.ljust(129, b"\0") + bytes(3) + body + b"</lbl>"
    section(11, b"value_labels", table)
    offsets[12] = len(out)
    out += b"</stata_dta>"
    offsets[13] = len(out)
    out[map_at:map_at + 14 * 8] = b"".join(struct.pack("<Q", o) for o in offsets)
    with open(path, "wb") as f:
        f.write(out)


def labels_dta(path, variables, labels):
    data = b"".join(struct.pack("<d", float(v % 7)) for v in range(variables))
    table = [(k, ("L%d" % k).encode()) for k in range(labels)]
    dta(path, [65526] * variables, 1, data, labels=table, label_name=b"shared")


def gso(v, o, text):
    return b"GSO" + struct.pack("<I", v) + struct.pack("<Q", o) + bytes([129]) + struct.pack("<I", len(text)) + text


def ref(v, o):
    # 2 bytes of v, 6 of o in release 118.
    return struct.pack("<H", v) + o.to_bytes(6, "little")


def strl_one(path, observations, text):
    dta(path, [32768], observations, ref(1, 1) * observations, gso(1, 1, text))


def strl_distinct(path, observations, length):
    data = b"".join(ref(1, o + 1) for o in range(observations))
    strls = b"".join(gso(1, o + 1, (b"%08d" % o) * (length // 8)) for o in range(observations))
    dta(path, [32768], observations, data, strls)


def strl_two_vars(path, observations):
    data = (ref(1, 1) + ref(2, 1)) * observations
    dta(path, [32768, 32768], observations, data, gso(1, 1, b"a" * 2000) + gso(2, 1, b"b" * 300))


def ordo_rows(path, rows):
    with open(path, "w") as f:
        f.write('{"app": "Veritrace Tessel Studio", "project": {"title": "rows"}, "data": {"headers": ["q"], "rows": [')
        f.write(",".join(["[12]"] * rows))
        f.write("]}}")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    sav(os.path.join(out, "labels_1000x1000.sav"), 1000, 1000)
    sav(os.path.join(out, "labels_10000x1000.sav"), 1000, 10000)
    labels_dta(os.path.join(out, "labels_1000x1000.dta"), 1000, 1000)
    labels_dta(os.path.join(out, "labels_10000x1000.dta"), 1000, 10000)
    sav(os.path.join(out, "wide_200000.sav"), 200_000, 0)
    strl_one(os.path.join(out, "strl_one_8k.dta"), 25_000, b"s" * 8_000)
    strl_one(os.path.join(out, "strl_one_40.dta"), 1_000_000, b"t" * 40)
    strl_distinct(os.path.join(out, "strl_distinct_200.dta"), 100_000, 200)
    strl_two_vars(os.path.join(out, "strl_two_vars.dta"), 20_000)
    ordo_rows(os.path.join(out, "survey_1000001.ordo"), 1_000_001)


if __name__ == "__main__":
    main()
