#!/bin/sh
# Renders the first page of the sample report as LibreOffice lays out our .docx and .rtf, into
# docs/screenshots/report_{docx,rtf}_libreoffice.png. Needs soffice and poppler-utils, and a
# built dev tree (cmake --build --preset dev --target app_report_gui_tests).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
keep=$(mktemp -d)
trap 'rm -rf "$keep"' EXIT
cd "$root/build/dev"
ZENTRA_KEEP_PDF_DIR="$keep" QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
    ./tests/app_report_gui_tests --gtest_filter='Formats/LibreOfficeReader.*'
for format in docx rtf; do
    pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$keep/report_${format}_libreoffice.pdf" \
        "$root/docs/screenshots/report_${format}_libreoffice"
done
