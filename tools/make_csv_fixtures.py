#!/usr/bin/python3
"""Writes the delimited-text import fixtures and the cells each one must import to.

Every fixture is written byte for byte here, in the encoding it tests. The expected cells are
not ours: they are what pandas reads from the same bytes with the delimiter and encoding
given explicitly (read_csv with dtype=str, keep_default_na=False), stored beside the files in
expected_cells.json so that the C++ tests need neither Python nor pandas.

Run with Debian's interpreter from the repository root:
    /usr/bin/python3 tools/make_csv_fixtures.py
"""

import io
import json
import pathlib

import pandas

OUT = pathlib.Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "csv"


def lines(*rows, end="\n"):
    return end.join(rows) + end


# name -> (bytes, delimiter pandas is told, encoding pandas is told)
FIXTURES = {}

# Plain UTF-8: accents, a quoted comma, doubled quotes, a line break inside quotes.
FIXTURES["utf8.csv"] = (
    lines(
        "id,name,city,comment",
        '1,José Müller,Zürich,"Très bien, merci"',
        '2,Ørjan Åsen,Tromsø,"He said ""hi"" twice"',
        '3,Zoë Brontë,Kraków,"line one',
        'line two"',
        "4,李小龙,北京,NA",
    ).encode("utf-8"),
    ",",
    "utf-8",
)

# The same text behind a UTF-8 byte-order mark.
FIXTURES["utf8_bom.csv"] = (b"\xef\xbb\xbf" + FIXTURES["utf8.csv"][0], ",", "utf-8-sig")

# UTF-16 little-endian with its byte-order mark, as spreadsheet programs write "Unicode text".
_utf16_text = lines(
    "respondent\tanswer\tscore",
    "r1\tÇa va très bien\t4",
    "r2\tΚαλά, ευχαριστώ\t5",
    "r3\tХорошо\t3",
)
FIXTURES["utf16_bom.txt"] = (_utf16_text.encode("utf-16"), "\t", "utf-16")
FIXTURES["utf16be_bom.csv"] = (
    "\ufeff".encode("utf-16-be") + lines("a,b", "ä,ö", "1,2").encode("utf-16-be"),
    ",",
    "utf-16",
)

# Windows-1252: the euro sign and curly quotes live in 0x80..0x9F, where Latin-1 has controls.
FIXTURES["cp1252.csv"] = (
    lines(
        "item,price,note",
        "Kaffee,3\u20ac,\u201cgut\u201d",
        "Tee,2\u20ac,\u2018okay\u2019 \u2013 mild",
        "Saft,4\u20ac,na\u00efve caf\u00e9",
    ).encode("cp1252"),
    ",",
    "cp1252",
)

# Latin-1 text of odd and of even byte length: an even length must not be taken for UTF-16.
_latin1_rows = ["name,town", "Jürgen,Köln", "Søren,Århus", "Inés,Cádiz"]
_latin1_odd = lines(*_latin1_rows).encode("latin-1")
_latin1_even = lines(*_latin1_rows, "Ève,Orléans").encode("latin-1")
if len(_latin1_odd) % 2 == 0:
    _latin1_odd += b"\n"  # a trailing blank line changes the length, not the cells
if len(_latin1_even) % 2 == 1:
    _latin1_even += b"\n"
FIXTURES["latin1_odd.csv"] = (_latin1_odd, ",", "latin-1")
FIXTURES["latin1_even.csv"] = (_latin1_even, ",", "latin-1")

# Tab-separated answers whose text holds more commas than the lines hold tabs, so that counting
# delimiters alone would split the answers at their commas.
FIXTURES["answers.tsv"] = (
    lines(
        "id\tanswer\trating",
        "1\tslow, noisy, crowded, dirty, but cheap\t2",
        "2\tfine\t4",
        "3\tfriendly, helpful staff, clean rooms, good breakfast, fast wifi, quiet\t5",
    ).encode("utf-8"),
    "\t",
    "utf-8",
)

# The same answers in a .txt file, where the delimiter has to be found from the text.
FIXTURES["answers_tab.txt"] = (FIXTURES["answers.tsv"][0], "\t", "utf-8")

# Semicolons between fields and decimal commas inside them, as European spreadsheets export;
# the decimal commas outnumber the semicolons in the first eight lines.
FIXTURES["semicolon_decimal_comma.csv"] = (
    lines(
        "weight;height;bmi;waist",
        "72,5;1,80;22,4;81,5",
        "64,0;1,65;23,5;70,1",
        "88,2;1,92;23,9;90,0",
        "55,1;1,60;21,5;66,2",
        "91,3;1,85;26,7;99,9",
        "70,0;1,75;22,9;80,4",
        "60,6;1,70;20,9;72,3",
    ).encode("utf-8"),
    ";",
    "utf-8",
)

# CRLF line ends, and the same records with CR alone.
_crlf_rows = ["a,b,c", "1,2,3", '"x, y",z,"multi', 'line"']
FIXTURES["crlf.csv"] = (lines(*_crlf_rows, end="\r\n").encode("utf-8"), ",", "utf-8")


def expected_cells(data, delimiter, encoding):
    frame = pandas.read_csv(
        io.BytesIO(data),
        sep=delimiter,
        encoding=encoding,
        dtype=str,
        keep_default_na=False,
        engine="python",
    )
    headers = [str(h) for h in frame.columns]
    rows = [[str(v) for v in row] for row in frame.itertuples(index=False, name=None)]
    # pandas keeps a CR LF inside quotes as it stands; the importer reads every line end as LF.
    rows = [[v.replace("\r\n", "\n").replace("\r", "\n") for v in row] for row in rows]
    return {"headers": headers, "rows": rows}


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    expected = {}
    for name, (data, delimiter, encoding) in FIXTURES.items():
        (OUT / name).write_bytes(data)
        expected[name] = expected_cells(data, delimiter, encoding)
    with open(OUT / "expected_cells.json", "w", encoding="utf-8") as f:
        json.dump(expected, f, ensure_ascii=False, indent=2, sort_keys=True)
        f.write("\n")
    for name, (data, _, _) in FIXTURES.items():
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
