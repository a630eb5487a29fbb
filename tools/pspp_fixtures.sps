* Written by tools/make_statpkg_fixtures.R through pspp (run from the repository root).
* Covers what haven does not write: a duration (DTIME) and a time-of-day (TIME) format,
* LO/HI missing-value ranges, a string variable with value labels, and a long string.
DATA LIST LIST /id (F4.0) dur (DTIME14) tod (TIME8) dt (DATETIME20) score (F8.2) rating (F3.0) city (A12) note (A300).
BEGIN DATA
1 "1 02:03:04" "13:45:00" "07-MAR-2021 13:45:30" 2.5 1 "Oslo" "first"
2 "0 00:00:10" "00:00:00" "01-JAN-2000 00:00:00" -1 9 "Bergen" "second note"
3 "10 00:00:00" "23:59:59" "29-FEB-2024 23:59:59" 99.125 -3 "Oslo" "x"
END DATA.
VARIABLE LABELS score "Score with range" city "Home city".
MISSING VALUES score (LO THRU -1) rating (-5 THRU -1, 9).
VALUE LABELS rating 1 "Low" 9 "Refused" /city "Oslo" "Capital".
COMPUTE note = CONCAT(RTRIM(note), " ", "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789-tail").
EXECUTE.
SAVE OUTFILE="tests/fixtures/spss/pspp_compressed.sav" /COMPRESSED.
SAVE OUTFILE="tests/fixtures/spss/pspp_uncompressed.sav" /UNCOMPRESSED.
