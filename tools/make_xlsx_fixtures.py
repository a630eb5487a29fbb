#!/usr/bin/python3
"""Writes the workbook and zip fixtures under tests/fixtures/xlsx/.

Workbooks come from independent writers: openpyxl (python3-openpyxl), LibreOffice
(`soffice --headless --convert-to xlsx` of a CSV file) and one package written by hand with
inline strings. The hostile archives are built with Python's zipfile and then patched byte by
byte. Run from the repository root:  /usr/bin/python3 tools/make_xlsx_fixtures.py
"""

import datetime
import os
import shutil
import struct
import subprocess
import tempfile
import zipfile

import openpyxl

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "xlsx")
FIXED_TIME = (2024, 1, 1, 0, 0, 0)


def path(name):
    return os.path.join(OUT, name)


def openpyxl_survey():
    """survey.xlsx: a codebook sheet first, then "Wave 1" with a title row above the headers."""
    wb = openpyxl.Workbook()
    codebook = wb.active
    codebook.title = "Codebook"
    codebook.append(["variable", "label"])
    codebook.append(["id", "Respondent id"])
    codebook.append(["score", "Total score"])

    wave = wb.create_sheet("Wave 1")
    wave["A1"] = "Wave 1 responses"  # one-cell title row, skipped by the importer
    wave.append([])
    wave.append(["id", "group", "score", "consent", "visited", "doubled", "note"])
    rows = [
        # id, group (shared string), score, consent (bool), date, formula, note
        [1, "control", 2.5, True, datetime.date(2024, 3, 15), "=C4*2", "first"],
        [2, "treatment", None, False, datetime.date(2023, 12, 31), "=C5*2", None],
        [3, None, 4, None, None, None, "  spaced  "],
    ]
    for row in rows:
        wave.append(row)
    wave.append([])  # an empty row in the middle of the data is dropped
    wave.append([4, "control", 1e-3, True, datetime.date(1900, 3, 1), "=C8*2", "last"])
    wb.save(path("survey.xlsx"))


def openpyxl_codebook_only():
    """codebook_only.xlsx: the one sheet with data is called "Variable CODEBOOK"."""
    wb = openpyxl.Workbook()
    empty = wb.active
    empty.title = "Notes"
    empty["A1"] = "Only a note here"
    book = wb.create_sheet("Variable CODEBOOK")
    book.append(["name", "values"])
    book.append(["age", "years"])
    wb.save(path("codebook_only.xlsx"))


def openpyxl_header_only():
    """header_only.xlsx: one sheet with headers and no data rows."""
    wb = openpyxl.Workbook()
    wb.active.title = "Only headers"
    wb.active.append(["a", "b", "c"])
    wb.save(path("header_only.xlsx"))


def libreoffice_from_csv():
    """libreoffice.xlsx: LibreOffice Calc's conversion of a CSV file, formulas evaluated."""
    if not shutil.which("soffice"):
        raise SystemExit("soffice (libreoffice-calc-nogui) is needed for libreoffice.xlsx")
    with tempfile.TemporaryDirectory() as work:
        csv = os.path.join(work, "libreoffice.csv")
        with open(csv, "w", encoding="utf-8") as f:
            f.write("id,item1,item2,sum,city\n")
            f.write("1,4,5,=B2+C2,Zürich\n")
            f.write("2,3,,=B3+C3,Lyon\n")
            f.write("3,N/A,2,=B4+C4,\n")
        # Filter options: comma separator, double-quote text delimiter, UTF-8 (76), first line 1.
        subprocess.run(["soffice", "--headless", "--infilter=CSV:44,34,76,1", "--convert-to",
                        "xlsx", "--outdir", work, csv],
                       check=True, capture_output=True, timeout=180)
        shutil.copyfile(os.path.join(work, "libreoffice.xlsx"), path("libreoffice.xlsx"))


CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    '</Types>')
ROOT_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
    '</Relationships>')


def hand_inline_strings():
    """inline_strings.xlsx: a package written by hand whose text cells are inline strings, with
    an absolute relationship target and cells addressed as $B$2."""
    workbook = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
        '<sheets><sheet name="Inline" sheetId="1" r:id="rId7"/></sheets></workbook>')
    rels = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet1.xml"/>'
        '</Relationships>')
    sheet = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
        '<row r="1"><c r="$A$1" t="inlineStr"><is><t>name</t></is></c>'
        '<c r="$B$1" t="inlineStr"><is><r><t>rich </t></r><r><t>header</t></r></is></c></row>'
        '<row r="2"><c r="$A$2" t="inlineStr"><is><t xml:space="preserve">  Ana  </t></is></c>'
        '<c r="$B$2" t="n"><v> 7 </v></c></row>'
        '<row r="3"><c r="$B$3" t="e"><v>#DIV/0!</v></c><c r="$A$3" t="str"><v>Bo</v></c></row>'
        '</sheetData></worksheet>')
    with zipfile.ZipFile(path("inline_strings.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in [("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", ROOT_RELS),
                           ("xl/workbook.xml", workbook), ("xl/_rels/workbook.xml.rels", rels),
                           ("xl/worksheets/sheet1.xml", sheet)]:
            z.writestr(zipfile.ZipInfo(name, FIXED_TIME), text, zipfile.ZIP_DEFLATED)


def plain_zip(name, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path(name), "w", method) as z:
        for entry_name, data in entries:
            z.writestr(zipfile.ZipInfo(entry_name, FIXED_TIME), data, method)


def patch(name, offset, fmt, value):
    with open(path(name), "r+b") as f:
        f.seek(offset)
        f.write(struct.pack(fmt, value))


def central_directory(name):
    """(offset of the end record, offset of the first central-directory record)."""
    data = open(path(name), "rb").read()
    eocd = data.rfind(b"PK\x05\x06")
    return eocd, struct.unpack_from("<I", data, eocd + 16)[0]


def hostile_archives():
    with open(path("not_a_zip.xlsx"), "w") as f:
        f.write("id,score\n1,2\n")

    plain_zip("traversal_dotdot.zip", [("ok.txt", b"fine"), ("../evil.txt", b"escaped")])
    plain_zip("traversal_absolute.zip", [("/tmp/evil.txt", b"escaped")])

    # 8 MiB of zeros packs to about 8 KiB: over a thousand to one.
    plain_zip("bomb.zip", [("zeros.bin", bytes(8 << 20))])

    # One packed MiB of zeros listed 64 times in the central directory: each entry alone looks
    # modest, together they unpack to 64 MiB from a few KiB.
    plain_zip("overlap_bomb.zip", [("a.bin", bytes(1 << 20))])
    data = bytearray(open(path("overlap_bomb.zip"), "rb").read())
    eocd, cd = central_directory("overlap_bomb.zip")
    record = bytes(data[cd:eocd])
    fixed, name = record[:46], b"a.bin"
    records = b""
    for i in range(64):
        n = ("a%02d.bin" % i).encode()
        records += fixed[:28] + struct.pack("<H", len(n)) + fixed[30:] + n
    end = bytearray(data[eocd:])
    struct.pack_into("<HHII", end, 8, 64, 64, len(records), cd)
    with open(path("overlap_bomb.zip"), "wb") as f:
        f.write(bytes(data[:cd]) + records + bytes(end))

    # The end record promises three entries; the directory holds one.
    plain_zip("truncated_directory.zip", [("data.txt", b"hello")])
    eocd, _ = central_directory("truncated_directory.zip")
    patch("truncated_directory.zip", eocd + 8, "<H", 3)
    patch("truncated_directory.zip", eocd + 10, "<H", 3)

    # The only directory record's file name runs past the end of the file.
    plain_zip("truncated_name.zip", [("data.txt", b"hello")])
    _, cd = central_directory("truncated_name.zip")
    patch("truncated_name.zip", cd + 28, "<H", 0xFFF0)

    # The entry claims more packed bytes than the file holds.
    plain_zip("truncated_entry.zip", [("data.txt", b"hello world " * 100)])
    _, cd = central_directory("truncated_entry.zip")
    patch("truncated_entry.zip", cd + 20, "<I", 1 << 20)

    # Absurd declared size: 4 GiB minus 2 unpacked from a few bytes.
    plain_zip("absurd_size.zip", [("data.txt", b"hello world " * 100)])
    _, cd = central_directory("absurd_size.zip")
    patch("absurd_size.zip", cd + 24, "<I", 0xFFFFFFFE)

    # Declared size larger than what the stream holds, and smaller.
    plain_zip("short_inflate.zip", [("data.txt", b"hello world " * 100)])
    _, cd = central_directory("short_inflate.zip")
    patch("short_inflate.zip", cd + 24, "<I", 1300)
    plain_zip("long_inflate.zip", [("data.txt", b"hello world " * 100)])
    _, cd = central_directory("long_inflate.zip")
    patch("long_inflate.zip", cd + 24, "<I", 1100)

    # A directory offset of 0xFFFFFFFF marks a ZIP64 archive.
    plain_zip("zip64_marker.zip", [("data.txt", b"hello")])
    eocd, _ = central_directory("zip64_marker.zip")
    patch("zip64_marker.zip", eocd + 16, "<I", 0xFFFFFFFF)

    plain_zip("bzip2_entry.zip", [("data.txt", b"hello " * 50)], zipfile.ZIP_BZIP2)

    # Stored and deflated entries, a folder entry, a nested path and a trailing comment.
    with zipfile.ZipFile(path("mixed.zip"), "w") as z:
        z.writestr(zipfile.ZipInfo("folder/", FIXED_TIME), b"")
        z.writestr(zipfile.ZipInfo("folder/inner/stored.txt", FIXED_TIME), b"stored text",
                   zipfile.ZIP_STORED)
        z.writestr(zipfile.ZipInfo("deflated.txt", FIXED_TIME), b"deflated " * 200,
                   zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("empty.txt", FIXED_TIME), b"", zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("caf\u00e9.txt", FIXED_TIME), b"accent", zipfile.ZIP_STORED)
        z.comment = b"written by make_xlsx_fixtures.py"


def main():
    os.makedirs(OUT, exist_ok=True)
    openpyxl_survey()
    openpyxl_codebook_only()
    openpyxl_header_only()
    libreoffice_from_csv()
    hand_inline_strings()
    hostile_archives()


if __name__ == "__main__":
    main()
