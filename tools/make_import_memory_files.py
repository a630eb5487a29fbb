#!/usr/bin/python3
"""Writes large files of each importable kind, in the shapes that cost an importer most memory
per byte of file, for tools/measure_import_memory.sh. Not committed: run it into a scratch folder.

    python3 tools/make_import_memory_files.py OUT_FOLDER [MEGABYTES]

Each kind comes in a typical shape (a survey: ids, Likert answers, a few scores and short texts)
and in its worst shape (the smallest cells the format can write: one digit between separators,
one-byte codes). Sizes are near MEGABYTES (default 60), large enough that what the process held
before the import does not count.
"""

import io
import json
import os
import random
import struct
import sys
import zipfile

FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def rows_for(target_bytes, row_bytes):
    return max(1, target_bytes // row_bytes)


# ---- delimited text -------------------------------------------------------------------------

def survey_row(rng, i):
    likert = ",".join(str(rng.randint(1, 5)) for _ in range(30))
    return f"{i},{likert},{rng.randint(18, 90)},{rng.random() * 100:.2f},group{rng.randint(1, 4)},note {rng.randint(0, 999)}\n"


def csv_files(out, target, rng):
    header = "id," + ",".join(f"q{k}" for k in range(30)) + ",age,score,group,note\n"
    sample = survey_row(rng, 1)
    with open(os.path.join(out, "survey.csv"), "w") as f:
        f.write(header)
        for i in range(rows_for(target, len(sample))):
            f.write(survey_row(rng, i))
    # One digit per cell, 100 columns: two bytes of file per cell.
    with open(os.path.join(out, "digits.csv"), "w") as f:
        f.write(",".join(f"c{k}" for k in range(100)) + "\n")
        line = ",".join("1" for _ in range(100)) + "\n"
        for i in range(rows_for(target, len(line))):
            f.write(",".join(str((i + k) % 10) for k in range(100)) + "\n")
    # Mostly empty cells: one byte of file per cell.
    with open(os.path.join(out, "empties.csv"), "w") as f:
        f.write(",".join(f"c{k}" for k in range(100)) + "\n")
        line = "1" + "," * 99 + "\n"
        for i in range(rows_for(target, len(line))):
            f.write(str(i % 10) + "," * 99 + "\n")
    # Long free-text answers.
    words = ["calm", "tired", "busy", "happy", "Zürich", "clinic", "visit", "again", "never", "often"]
    with open(os.path.join(out, "text.csv"), "w", encoding="utf-8") as f:
        f.write("id,answer,comment\n")
        written = 0
        i = 0
        while written < target:
            line = f"{i},{' '.join(rng.choice(words) for _ in range(20))},{' '.join(rng.choice(words) for _ in range(8))}\n"
            f.write(line)
            written += len(line.encode())
            i += 1
    # Tables of numbers, whose columns keep digits: 50 columns with four decimals, 50 with one
    # written as R's fwrite writes them (12.0 as 12, so the decimals vary), 10 with up to two.
    def numbers(name, columns, scale, wholes, fwrite):
        with open(os.path.join(out, name), "w") as f:
            f.write(",".join(f"x{k}" for k in range(columns)) + "\n")
            written = 0
            decimals = len(str(scale)) - 1
            while written < target:
                cells = []
                for _ in range(columns):
                    value = rng.randrange(wholes * scale)
                    text = f"{value // scale}.{value % scale:0{decimals}d}"
                    if fwrite:
                        text = text.rstrip("0").rstrip(".")
                    cells.append(text)
                line = ",".join(cells) + "\n"
                f.write(line)
                written += len(line)
    numbers("decimals.csv", 50, 10000, 100, False)
    numbers("fwrite.csv", 50, 10, 100, True)
    numbers("varying.csv", 10, 100, 1000, True)
    # The survey in Latin-1 with one letter outside ASCII: the decoding path copies the text.
    with open(os.path.join(out, "survey_latin1.csv"), "wb") as f:
        f.write(header.encode())
        for i in range(rows_for(target, len(sample))):
            f.write(survey_row(rng, i).replace("note", "n\u00f6te").encode("latin-1"))


# ---- SPSS -----------------------------------------------------------------------------------

def sav_file(path, cases, variables, compressed, numeric_value):
    out = bytearray()
    out += b"$FL2" + b"@(#) memory measure".ljust(60)
    out += struct.pack("<iiiii", 2, variables, 1 if compressed else 0, 0, cases) + struct.pack("<d", 100.0)
    out += b"14 Dec 26" + b"05:31:00" + b" " * 64 + b"\0" * 3
    for v in range(variables):
        out += struct.pack("<iiiiii", 2, 0, 0, 0, (5 << 16) | (8 << 8), (5 << 16) | (8 << 8))
        out += f"V{v}".encode().ljust(8)
    out += struct.pack("<ii", 999, 0)
    if compressed:
        codes = bytearray()
        for c in range(cases):
            for v in range(variables):
                codes.append(100 + numeric_value(c, v))
        codes += bytes((-len(codes)) % 8)
        out += codes
    else:
        for c in range(cases):
            for v in range(variables):
                out += struct.pack("<d", float(numeric_value(c, v)))
    with open(path, "wb") as f:
        f.write(out)


def sav_files(out, target, rng):
    variables = 100
    likert = lambda c, v: 1 + (c * 7 + v * 3) % 5
    # Bytecode-compressed small codes: one byte of file per cell.
    sav_file(os.path.join(out, "codes_compressed.sav"), rows_for(target, variables), variables, True, likert)
    # Uncompressed: eight bytes per cell.
    sav_file(os.path.join(out, "uncompressed.sav"), rows_for(target, variables * 8), variables, False, likert)


# ---- Stata ----------------------------------------------------------------------------------

def dta_file(path, cases, types, cell):
    """Release 118, little-endian; `types` are Stata type codes; cell(c, v) gives the cell's bytes."""
    out = bytearray()
    out += b"<stata_dta><header><release>118</release><byteorder>LSF</byteorder><K>"
    out += struct.pack("<H", len(types)) + b"</K><N>" + struct.pack("<Q", cases) + b"</N><label>"
    out += struct.pack("<H", 0) + b"</label><timestamp>" + bytes([0]) + b"</timestamp></header>"
    offsets = [0] * 14
    offsets[1] = len(out)
    out += b"<map>"
    map_at = len(out)
    out += bytes(14 * 8) + b"</map>"

    def section(index, tag, body):
        offsets[index] = len(out)
        out.extend(b"<" + tag + b">" + body + b"</" + tag + b">")

    k = len(types)
    section(2, b"variable_types", b"".join(struct.pack("<H", t) for t in types))
    section(3, b"varnames", b"".join(f"v{v}".encode().ljust(129, b"\0") for v in range(k)))
    section(4, b"sortlist", bytes(2 * (k + 1)))
    section(5, b"formats", b"".join(b"%9.0g".ljust(57, b"\0") for _ in range(k)))
    section(6, b"value_label_names", bytes(129 * k))
    section(7, b"variable_labels", bytes(321 * k))
    section(8, b"characteristics", b"")
    offsets[9] = len(out)
    out += b"<data>"
    for c in range(cases):
        for v in range(k):
            out += cell(c, v)
    out += b"</data>"
    section(10, b"strls", b"")
    section(11, b"value_labels", b"")
    offsets[12] = len(out)
    out += b"</stata_dta>"
    offsets[13] = len(out)
    out[map_at:map_at + 14 * 8] = b"".join(struct.pack("<Q", o) for o in offsets)
    with open(path, "wb") as f:
        f.write(out)


def dta_files(out, target, rng):
    variables = 100
    dta_file(os.path.join(out, "bytes.dta"), rows_for(target, variables), [65530] * variables,
             lambda c, v: bytes([1 + (c + v) % 5]))
    dta_file(os.path.join(out, "doubles.dta"), rows_for(target, variables * 8), [65526] * variables,
             lambda c, v: struct.pack("<d", ((c * 31 + v) % 10000) / 100.0))


# ---- survey packages ------------------------------------------------------------------------

def ordo_files(out, target, rng):
    # A package holds at most 10,000,000 values: the files stay below that whatever the target.
    variables = 50
    row = "[" + ",".join("1" for _ in range(variables)) + "]"
    count = min(rows_for(target, len(row) + 1), 9_000_000 // (variables + 2))
    with open(os.path.join(out, "digits.ordo"), "w") as f:
        f.write('{"app":"Veritrace Studio","data":{"headers":[')
        f.write(",".join(f'"q{k}"' for k in range(variables)))
        f.write('],"rows":[')
        f.write(",".join("[" + ",".join(str((i + k) % 10) for k in range(variables)) + "]" for i in range(count)))
        f.write("]}}")
    sample = json.dumps([1, "group2", 34.25, "free text answer here"] + [3] * 20, separators=(",", ":"))
    count = min(rows_for(target, len(sample) + 1), 9_000_000 // 26)
    with open(os.path.join(out, "survey.ordo"), "w") as f:
        f.write('{"app":"Veritrace Studio","data":{"headers":["id","group","score","note"')
        f.write("".join(f',"q{k}"' for k in range(20)))
        f.write('],"rows":[')
        f.write(",".join(json.dumps([i, f"group{i % 4}", round(rng.random() * 100, 2), f"free text answer {i % 977}"]
                                    + [1 + (i + k) % 5 for k in range(20)], separators=(",", ":"))
                         for i in range(count)))
        f.write("]}}")


# ---- workbooks ------------------------------------------------------------------------------

def xlsx_file(path, rows, columns, cell_xml, shared):
    sheet = io.StringIO()
    sheet.write('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>')
    letters = [chr(65 + k // 26 - 1) + chr(65 + k % 26) if k >= 26 else chr(65 + k) for k in range(columns)]
    sheet.write('<row r="1">' + "".join(f'<c r="{letters[k]}1" t="inlineStr"><is><t>c{k}</t></is></c>'
                                         for k in range(columns)) + "</row>")
    for r in range(2, rows + 2):
        sheet.write(f'<row r="{r}">' + "".join(cell_xml(letters[k], r, k) for k in range(columns)) + "</row>")
    sheet.write("</sheetData></worksheet>")
    parts = [
        ("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'),
        ("xl/workbook.xml", '<workbook xmlns:r="urn:r"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>'),
        ("xl/_rels/workbook.xml.rels",
         '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>'),
        ("xl/worksheets/sheet1.xml", sheet.getvalue()),
    ]
    if shared:
        parts.append(("xl/sharedStrings.xml",
                      "<sst>" + "".join(f"<si><t>{s}</t></si>" for s in shared) + "</sst>"))
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in parts:
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)


def xlsx_files(out, target, rng):
    # The sheet's XML is about 30 bytes a cell; the target is for the unpacked sheet.
    columns = 40
    rows = rows_for(target, columns * 30)
    xlsx_file(os.path.join(out, "numbers.xlsx"), rows, columns,
              lambda col, r, k: f'<c r="{col}{r}"><v>{(r * 7 + k) % 5 + 1}</v></c>', None)
    # Cells without references, as some writers leave them: the fewest bytes a value can take.
    xlsx_file(os.path.join(out, "compact.xlsx"), rows_for(target, columns * 16), columns,
              lambda col, r, k: f"<c><v>{(r + k) % 10}</v></c>", None)
    shared = [f"answer {i}" for i in range(50)]
    xlsx_file(os.path.join(out, "shared.xlsx"), rows, columns,
              lambda col, r, k: f'<c r="{col}{r}" t="s"><v>{(r + k) % 50}</v></c>' if k % 2 else
              f'<c r="{col}{r}"><v>{(r * 13 + k) % 1000 / 10}</v></c>', shared)


# ---- Numbers documents ----------------------------------------------------------------------

def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def snappy_framed(data):
    """IWA framing: chunks of [0][length, 3 bytes][Snappy block of literals]."""
    out = bytearray()
    for at in range(0, len(data), 65536):
        piece = data[at:at + 65536]
        block = bytearray(varint(len(piece)))
        for lit in range(0, len(piece), 65536):
            literal = piece[lit:lit + 65536]
            block.append(62 << 2)
            block += struct.pack("<I", len(literal) - 1)[:3]
            block += literal
        out += b"\0" + struct.pack("<I", len(block))[:3] + block
    return bytes(out)


def iwa_archive(identifier, messages):
    """One IWA archive: its info (id, one record per message) and the messages' bytes."""
    info = bytearray(b"\x08" + varint(identifier))
    for message in messages:
        record = b"\x08" + varint(9999) + b"\x18" + varint(len(message))
        info += b"\x12" + varint(len(record)) + record
    return varint(len(info)) + bytes(info) + b"".join(messages)


def numbers_files(out, target, rng, template):
    """survey.numbers (the committed fixture) with one more object archive file: a few large
    messages (bulk bytes, as tables' cell storage is), or very many one-byte messages (every one an
    object in the script)."""
    with zipfile.ZipFile(template) as archive:
        parts = [(info.filename, archive.read(info.filename)) for info in archive.infolist()]

    def write(name, extra):
        with zipfile.ZipFile(os.path.join(out, name), "w") as archive:
            for part, data in parts + [("Index/Padding.iwa", snappy_framed(extra))]:
                info = zipfile.ZipInfo(part, FIXED_TIME)
                info.compress_type = zipfile.ZIP_STORED
                archive.writestr(info, data)

    size = target // 4
    write("bulk.numbers", b"".join(iwa_archive(10_000_000 + i, [rng.randbytes(1 << 20)])
                                   for i in range(max(1, size >> 20))))
    write("messages.numbers", b"".join(iwa_archive(10_000_000 + i, [b"x"]) for i in range(size // 12)))


def main():
    out = sys.argv[1]
    target = int(float(sys.argv[2]) * 1e6) if len(sys.argv) > 2 else 60_000_000
    os.makedirs(out, exist_ok=True)
    rng = random.Random(49)
    csv_files(out, target, rng)
    sav_files(out, target, rng)
    dta_files(out, target, rng)
    ordo_files(out, target, rng)
    xlsx_files(out, target, rng)
    template = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "numbers",
                            "survey.numbers")
    numbers_files(out, target, rng, template)


if __name__ == "__main__":
    main()
