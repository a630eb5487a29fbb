#!/usr/bin/python3
"""Writes the small hostile and edge-case import fixtures, and copies each into the corpus of
the fuzz target that reads its kind (tests/fixtures/fuzz/<target>/<sha1>), so the corpus
replay runs them too. Run from the repository root:  python3 tools/make_hostile_import_fixtures.py

- stata/short_data.dta: declares 3 observations; its data section holds 2 (the next section's
  tags follow where a third row would be).
- numbers/*.numbers: a zip bomb (20 MB of zeros packed 1000 to 1), an entry declaring 4 GB over
  1 KB of data, an entry declaring 1000 bytes that inflates to 2 MB, binary garbage, renamed
  CSV text, and a package whose Index/Document.iwa is damaged.
- xlsx/one_column.xlsx: one sheet, one column ("score") of three numbers, inline strings.
- csv/mixed_utf8_latin1.csv: "Zürich" written in UTF-8, "Köln" in Latin-1, in one file.
- csv/bom_latin1.csv: a UTF-8 byte-order mark before a quoted header "id,x" and a Latin-1 "Malmö".
- ordo/*.ordo, *.ordofield: rows that are not lists, short and empty columns, a row wider than
  the 10,000 variables a package may hold, a field manifest with 10,001 metadata columns.
"""

import hashlib
import json
import os
import random
import shutil
import struct
import zipfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures")
FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def write(relative, data, fuzz_target=None):
    path = os.path.join(ROOT, relative)
    with open(path, "wb") as out:
        out.write(data)
    if fuzz_target:
        folder = os.path.join(ROOT, "fuzz", fuzz_target)
        os.makedirs(folder, exist_ok=True)
        shutil.copyfile(path, os.path.join(folder, hashlib.sha1(data).hexdigest()))


def zip_bytes(entries, method=zipfile.ZIP_DEFLATED):
    """A zip archive of (name, bytes) pairs with fixed times."""
    import io

    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.compress_type = method
            archive.writestr(info, data)
    return buffer.getvalue()


def raw_deflate(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


def one_entry_zip(name, packed, declared_size, crc=0):
    """A one-entry DEFLATE archive whose records declare `declared_size` unpacked bytes."""
    name = name.encode()
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(packed), declared_size,
                        len(name), 0) + name + packed
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc, len(packed),
                          declared_size, len(name), 0, 0, 0, 0, 0, 0) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
    return local + central + end


def stata_short_data():
    """Release 118, little-endian, one double variable x; N says 3, the data section holds 2."""
    out = bytearray()
    out += b"<stata_dta><header><release>118</release><byteorder>LSF</byteorder><K>"
    out += struct.pack("<H", 1) + b"</K><N>" + struct.pack("<Q", 3) + b"</N><label>"
    out += struct.pack("<H", 0) + b"</label><timestamp>" + bytes([17]) + b" 1 Jan 2024 10:00"
    out += b"</timestamp></header>"
    offsets = [0] * 14
    offsets[1] = len(out)
    out += b"<map>"
    map_at = len(out)
    out += bytes(14 * 8) + b"</map>"

    def section(index, tag, body):
        offsets[index] = len(out)
        out.extend(b"<" + tag + b">" + body + b"</" + tag + b">")

    section(2, b"variable_types", struct.pack("<H", 65526))
    section(3, b"varnames", b"x".ljust(129, b"\0"))
    section(4, b"sortlist", bytes(4))
    section(5, b"formats", b"%9.0g".ljust(57, b"\0"))
    section(6, b"value_label_names", bytes(129))
    section(7, b"variable_labels", bytes(321))
    section(8, b"characteristics", b"")
    section(9, b"data", struct.pack("<dd", 1.0, 2.0))
    section(10, b"strls", b"")
    section(11, b"value_labels", b"")
    offsets[12] = len(out)
    out += b"</stata_dta>"
    offsets[13] = len(out)
    out[map_at:map_at + 14 * 8] = b"".join(struct.pack("<Q", o) for o in offsets)
    return bytes(out)


def numbers_fixtures():
    document = "Index/Document.iwa"
    zeros = bytes(20_000_000)
    write("numbers/bomb.numbers", zip_bytes([(document, zeros)]), "numbers_package_fuzzer")
    kilobyte = bytes(range(256)) * 4
    write("numbers/declared_4gb.numbers", one_entry_zip(document, raw_deflate(kilobyte), 4_000_000_000),
          "numbers_package_fuzzer")
    write("numbers/lying_size.numbers", one_entry_zip(document, raw_deflate(bytes(2_000_000)), 1000),
          "numbers_package_fuzzer")
    garbage = random.Random(49).randbytes(512)
    write("numbers/binary_garbage.numbers", garbage, "numbers_package_fuzzer")
    write("numbers/renamed_text.numbers", b"id,score\n1,4\n2,5\n", "numbers_package_fuzzer")
    # A Snappy frame header announcing more than follows, then bytes that are no message.
    damaged_iwa = b"\x00\x40\x00\x00" + b"\x7f" * 16
    write("numbers/damaged.numbers",
          zip_bytes([(document, damaged_iwa), ("Metadata/Properties.plist", b"bplist00")]),
          "numbers_package_fuzzer")


def one_column_xlsx():
    content_types = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '</Types>')
    root_rels = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" '
        'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
        'Target="xl/workbook.xml"/></Relationships>')
    workbook = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
        '<sheets><sheet name="Scores" sheetId="1" r:id="rId1"/></sheets></workbook>')
    workbook_rels = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" '
        'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
        'Target="worksheets/sheet1.xml"/></Relationships>')
    rows = '<row r="1"><c r="A1" t="inlineStr"><is><t>score</t></is></c></row>'
    for r, value in enumerate([4, 2.5, 5], start=2):
        rows += f'<row r="{r}"><c r="A{r}"><v>{value}</v></c></row>'
    sheet = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
             f'<sheetData>{rows}</sheetData></worksheet>')
    data = zip_bytes([("[Content_Types].xml", content_types), ("_rels/.rels", root_rels),
                      ("xl/workbook.xml", workbook), ("xl/_rels/workbook.xml.rels", workbook_rels),
                      ("xl/worksheets/sheet1.xml", sheet)])
    write("xlsx/one_column.xlsx", data, "zip_archive_reader_fuzzer")


def csv_fixture():
    text = "city,count\n".encode() + "Zürich,1\n".encode("utf-8") + "Köln,2\n".encode("latin-1")
    write("csv/mixed_utf8_latin1.csv", text, "csv_text_fuzzer")
    # 30 bytes: the UTF-8 mark, a quoted first header holding the delimiter, and one Latin-1 letter.
    text = b"\xef\xbb\xbf" + b'"id,x",name\n1,Malm\xf6\n2,Oslo\n'
    write("csv/bom_latin1.csv", text, "csv_text_fuzzer")


def ordo_fixtures():
    def compact(document):
        return json.dumps(document, separators=(",", ":"), ensure_ascii=False).encode()

    write("ordo/rows_not_lists.ordo",
          compact({"app": "Veritrace Studio", "data": {"headers": ["id", "score"],
                                                        "rows": [[1, 4], {"id": 2, "score": 5}, [3, 3], 7]}}),
          "ordo_reader_fuzzer")
    write("ordo/short_columns.ordo",
          compact({"app": "Veritrace Studio", "data": {"columns": [
              {"name": "id", "values": [1, 2, 3]}, {"name": "q1", "values": [4, 5]},
              {"name": "q2", "values": [2]}, {"name": "q3", "values": []}]}}),
          "ordo_reader_fuzzer")
    write("ordo/too_wide.ordo",
          compact({"app": "Veritrace Studio", "data": {"headers": ["a"], "rows": [[0] * 10_001]}}),
          "ordo_reader_fuzzer")
    manifest = compact({"format": "ordofield",
                        "cases": [{"metadata": {f"m{i}": 0 for i in range(10_001)}}]})
    write("ordo/too_wide.ordofield", zip_bytes([("manifest.json", manifest)]), "ordo_field_reader_fuzzer")


def main():
    write("stata/short_data.dta", stata_short_data(), "stata_reader_fuzzer")
    numbers_fixtures()
    one_column_xlsx()
    csv_fixture()
    ordo_fixtures()


if __name__ == "__main__":
    main()
