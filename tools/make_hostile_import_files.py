#!/usr/bin/python3
"""Writes the large hostile import files whose memory and time the import benchmarks measure
(bench/import_peak_memory.cpp through tools/measure_hostile_imports.sh). Not committed: run it
into a scratch folder.

    python3 tools/make_hostile_import_files.py OUT_FOLDER

- short_rows_800k.csv, short_rows_4m.csv: a header of eight columns over rows of two one-digit
  cells (200,000 and 1,000,000 rows): every row is padded with six cells and is reported.
- header_only.csv: one line of 100 MB (8,000 fields of 12.5 KB) and nothing after it.
- blank_lines.csv: 200 headers, 900,000 blank lines and one data row (901 KB).
- blank_lines_wide.csv: 2,000 headers, 9,000,000 blank lines and one data row (9 MB).
- quoted_crossing.csv: 50 MB of records whose quoted comments hold line ends, so that the line
  ends where a read in parts would cut mostly lie inside quotes.
- quoted_block.csv: 50 MB of survey rows with one quoted field of 20 MB in the middle that
  holds lines of comma-separated digits: parts that begin inside it read those lines as rows.
- strl.dta: release 118, 25,000 observations each naming one 8 KB long string (209 KB).
- shared_strings.xlsx: 10,000 cells naming one 10 KB shared string.
- xfd.xlsx: a header row reaching column XFD over 1,518 rows of one value.
- workbook_50000x40.xlsx: not hostile; the workbook of bench/xlsx_import.cpp (shared-string
  headers and groups, Likert codes, decimals, 2 % blank cells) as a package other readers open,
  for the import benchmarks beside them.
"""

import io
import os
import random
import struct
import sys
import zipfile

FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def short_rows(path, rows):
    with open(path, "w") as f:
        f.write("a,b,c,d,e,f,g,h\n")
        f.write("1,2\n" * rows)


def header_only(path):
    field = "h" * 12_500
    with open(path, "w") as f:
        f.write(",".join(field + str(k) for k in range(8_000)) + "\n")


def blank_lines(path, columns, blanks):
    with open(path, "w") as f:
        f.write(",".join(f"c{k}" for k in range(columns)) + "\n")
        f.write("\n" * blanks)
        f.write(",".join("1" for _ in range(columns)) + "\n")


def quoted_crossing(path, target):
    rng = random.Random(77)
    with open(path, "w") as f:
        f.write("id,score,group,comment\n")
        written, i = 0, 0
        while written < target:
            comment = "\n".join(f"line {k} of answer {i}, said twice" for k in range(rng.randint(2, 6)))
            line = f'{i},{rng.randint(1, 5)},g{rng.randint(1, 4)},"{comment}"\n'
            f.write(line)
            written += len(line)
            i += 1


def quoted_block(path, target, block):
    rng = random.Random(78)
    with open(path, "w") as f:
        f.write("id,score,group,comment\n")
        written, i, placed = 0, 0, False
        while written < target:
            if not placed and written >= (target - block) // 2:
                inner = "".join(f"{k % 10},{k % 7},{k % 5},{k % 3},{k % 2}\n" for k in range(block // 10))
                line = f'{i},1,g1,"{inner}"\n'
                placed = True
            else:
                line = f"{i},{rng.randint(1, 5)},g{rng.randint(1, 4)},answer {rng.randint(0, 999)}\n"
            f.write(line)
            written += len(line)
            i += 1


def strl_dta(path, cases, text):
    out = bytearray()
    out += b"<stata_dta><header><release>118</release><byteorder>LSF</byteorder><K>"
    out += struct.pack("<H", 1) + b"</K><N>" + struct.pack("<Q", cases) + b"</N><label>"
    out += struct.pack("<H", 0) + b"</label><timestamp>" + bytes([0]) + b"</timestamp></header>"
    offsets = [0] * 14
    offsets[1] = len(out)
    out += b"<map>"
    map_at = len(out)
    out += bytes(14 * 8) + b"</map>"

    def section(index, tag, body):
        offsets[index] = len(out)
        out.extend(b"<" + tag + b">" + body + b"</" + tag + b">")

    section(2, b"variable_types", struct.pack("<H", 32768))
    section(3, b"varnames", b"note".ljust(129, b"\0"))
    section(4, b"sortlist", bytes(4))
    section(5, b"formats", b"%9s".ljust(57, b"\0"))
    section(6, b"value_label_names", bytes(129))
    section(7, b"variable_labels", bytes(321))
    section(8, b"characteristics", b"")
    # Every observation names (v = 1, o = 1): 2 bytes of v, 6 of o in release 118.
    section(9, b"data", (struct.pack("<H", 1) + (1).to_bytes(6, "little")) * cases)
    gso = b"GSO" + struct.pack("<I", 1) + struct.pack("<Q", 1) + bytes([129]) + struct.pack("<I", len(text)) + text
    section(10, b"strls", gso)
    section(11, b"value_labels", b"")
    offsets[12] = len(out)
    out += b"</stata_dta>"
    offsets[13] = len(out)
    out[map_at:map_at + 14 * 8] = b"".join(struct.pack("<Q", o) for o in offsets)
    with open(path, "wb") as f:
        f.write(out)


def column_letters(k):
    letters = ""
    k += 1
    while k:
        k, rest = divmod(k - 1, 26)
        letters = chr(65 + rest) + letters
    return letters


def xlsx(path, rows_xml, shared=None):
    sheet = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
             + rows_xml + "</sheetData></worksheet>")
    parts = [
        ("[Content_Types].xml",
         '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/xl/workbook.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
         '<Override PartName="/xl/worksheets/sheet1.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
         '<Override PartName="/xl/sharedStrings.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
         '</Types>'),
        ("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
                        'officeDocument" Target="xl/workbook.xml"/></Relationships>'),
        ("xl/workbook.xml", '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
                            '<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>'),
        ("xl/_rels/workbook.xml.rels",
         '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" '
         'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
         'Target="worksheets/sheet1.xml"/><Relationship Id="rId2" '
         'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" '
         'Target="sharedStrings.xml"/></Relationships>'),
        ("xl/worksheets/sheet1.xml", sheet),
    ]
    if shared is not None:
        parts.append(("xl/sharedStrings.xml", '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' + "".join(f"<si><t>{s}</t></si>" for s in shared) + "</sst>"))
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in parts:
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)


def shared_strings_xlsx(path, rows, text):
    out = io.StringIO()
    out.write('<row r="1"><c r="A1" t="inlineStr"><is><t>id</t></is></c><c r="B1" t="inlineStr"><is><t>answer</t></is></c></row>')
    for r in range(2, rows + 2):
        out.write(f'<row r="{r}"><c r="A{r}"><v>{r}</v></c><c r="B{r}" t="s"><v>0</v></c></row>')
    xlsx(path, out.getvalue(), [text])


def xfd_xlsx(path, rows):
    out = io.StringIO()
    out.write('<row r="1">' + "".join(f'<c r="{column_letters(k)}1" t="inlineStr"><is><t>v{k}</t></is></c>'
                                      for k in range(16_384)) + "</row>")
    for r in range(2, rows + 2):
        out.write(f'<row r="{r}"><c r="A{r}"><v>{r}</v></c></row>')
    xlsx(path, out.getvalue())


def survey_xlsx(path, rows=50_000, columns=40):
    shared = [f"item_{c + 1}" for c in range(columns)] + ["control", "treatment"]
    out = io.StringIO()
    out.write('<row r="1">' + "".join(f'<c r="{column_letters(c)}1" t="s"><v>{c}</v></c>' for c in range(columns)) + "</row>")
    state = 12345
    for r in range(2, rows + 2):
        out.write(f'<row r="{r}">')
        for c in range(columns):
            state = (state * 1103515245 + 12345) % 2**32
            draw = state >> 8
            if draw % 50 == 0:
                continue
            ref = f"{column_letters(c)}{r}"
            if c == 1:
                out.write(f'<c r="{ref}" t="s"><v>{columns + draw % 2}</v></c>')
            elif c % 3 == 0:
                out.write(f'<c r="{ref}"><v>{draw % 1000}.{draw % 97}</v></c>')
            else:
                out.write(f'<c r="{ref}"><v>{1 + draw % 5}</v></c>')
        out.write("</row>")
    xlsx(path, out.getvalue(), shared)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    short_rows(os.path.join(out, "short_rows_800k.csv"), 200_000)
    short_rows(os.path.join(out, "short_rows_4m.csv"), 1_000_000)
    header_only(os.path.join(out, "header_only.csv"))
    blank_lines(os.path.join(out, "blank_lines.csv"), 200, 900_000)
    blank_lines(os.path.join(out, "blank_lines_wide.csv"), 2_000, 9_000_000)
    quoted_crossing(os.path.join(out, "quoted_crossing.csv"), 50_000_000)
    quoted_block(os.path.join(out, "quoted_block.csv"), 50_000_000, 20_000_000)
    strl_dta(os.path.join(out, "strl.dta"), 25_000, b"s" * 8_000)
    shared_strings_xlsx(os.path.join(out, "shared_strings.xlsx"), 10_000, "t" * 10_000)
    xfd_xlsx(os.path.join(out, "xfd.xlsx"), 1_518)
    survey_xlsx(os.path.join(out, "workbook_50000x40.xlsx"))


if __name__ == "__main__":
    main()
