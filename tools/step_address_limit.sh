#!/bin/bash
# Steps `ulimit -v` upward in 2,000-KiB steps over an import of each of the shapes whose guard
# under an address-space limit once refused files that fit, on one core and on four, and tells
# for each: the lowest limit the guard lets the file in at, the lowest limit at which it imports
# when the guard does not see the limit (ZENTRA_HIDE_ADDRESS_LIMIT=1), their ratio, and how many
# steps at or above the guard's threshold failed late (ran out of memory part way, or the process
# ended) rather than importing.
#
#   tools/step_address_limit.sh BUILD_DIR [SCRATCH_FOLDER]
#
# BUILD_DIR is a release build with bench_import_under_limit built. The files are written to the
# scratch folder (default /tmp/zentra-address-limit) and not kept. Settings by environment:
#   STEP_FILES    the files to step over (default: the first four below)
#   STEP_CORES    the processors of each round (default "0 0-3")
#   STEP_KIB      the step (default 2000); STEP_UNTIL goes on to that limit in KiB even past
#                 five imports in a row, for a guard that refuses again higher up
#   STEP_UNSEEN   0: not the runs the guard does not see the limit in (default 1)
# The files of the other shapes: ten_columns.csv (13 MB: ten columns, about 1 MiB of one-digit
# rows, then 600,000 rows of ten 1s and a last row of ten 15-digit numbers), padded_1000.csv
# (1.5 MB: a 1,000-column header, about 1 MiB of full rows, then 200,000 rows of one cell) and
# ragged_abc.csv (800 KB: header a,b,c, then 200,000 rows of two cells).
#
# 2026-12-16, release, one core (taskset -c 0) / four (-c 0-3); KiB of `ulimit -v`; the program
# itself starts from 44,000-46,000:
#   file                                   guard lets in    imports unseen   ratio       late steps
#   blank_lines.csv (200 headers, 900,000  46,000 / 46,000  46,000 / 46,000  1.00 / 1.00  0 / 0
#     blank lines, 901 KB)
#   empty_lines_9m.csv (2,000 headers,     62,000 / 62,000  66,000 / 56,000  0.94 / 1.11  2 / 2 (out of
#     9,000,000 blank lines, 9 MB)                                                       memory at 62,000-64,000)
#   ragged_200k.csv (200,000 rows of 2     80,000 / 80,000  62,000 / 88,000  1.29 / 0.91  0 / 0
#     under 8 headers)
#   wide_200000.sav (200,000 variables,    438,000 / 438,000 406,000 / 558,000 1.08 / 0.78 0 / 0
#     one case, 8 MB)
# The other shapes, 2026-12-16, release, four cores (taskset -c 0-3) / one (-c 0), steps of
# 10,000 KiB up to 600,000, the build before and this one (the guard now weighs the rows' whole
# need before threads start, and goes on with fewer where its charge passes their room):
#   ten_columns.csv   before: let in from 120,000 on both (120,000 ran out part way, 130,000-
#                     150,000 refused, as on one core); on four refused again at 190,000-230,000,
#                     260,000-300,000 and 340,000-370,000, imported from 380,000; on one from 160,000.
#                     After: four cores as one, imported at every step from 160,000.
#   padded_1000.csv   before: let in from 580,000 on four cores, 360,000 on one. After: 360,000
#                     on both; its stated need at 150,000 ("about 367 MB") runs out part way at
#                     358,398 and imports at that x 1.05 (376,318).
#   ragged_abc.csv    before: let in from 70,000 on both, refused again at 280,000 on four.
#                     After: 70,000 on both, never refused past it.
# Before (the guard setting 3 x 72 MiB aside on four cores, none for .sav): the blank lines refused
# under 200,000 and 100,000 on four cores, the ragged file let in from 288,270, the .sav let in
# from 430,082 and failing late at every step up to about 561,000.
set -u
build=${1:?build folder}
scratch=${2:-/tmp/zentra-address-limit}
bench="$build/bench/bench_import_under_limit"
tools=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$scratch"

python3 - "$scratch" "$tools" <<'PY'
import os, sys
out, tools = sys.argv[1], sys.argv[2]
sys.path.insert(0, tools)
import make_dictionary_heavy_import_files as heavy

def blank_lines(path, columns, blanks):
    with open(path, "w") as f:
        f.write(",".join(f"c{k}" for k in range(columns)) + "\n")
        f.write("\n" * blanks)
        f.write(",".join("1" for _ in range(columns)) + "\n")

blank_lines(os.path.join(out, "blank_lines.csv"), 200, 900_000)        # 901 KB
blank_lines(os.path.join(out, "empty_lines_9m.csv"), 2_000, 9_000_000) # 9 MB
with open(os.path.join(out, "ragged_200k.csv"), "w") as f:             # 200,000 rows of 2 under 8 headers
    f.write("a,b,c,d,e,f,g,h\n" + "1,2\n" * 200_000)
heavy.sav(os.path.join(out, "wide_200000.sav"), 200_000, 0)            # 8 MB

def digits_then(path, columns, rows, tail):
    with open(path, "w") as f:
        text = [",".join(f"c{k}" for k in range(columns)) + "\n"]
        size, r = len(text[0]), 0
        while size <= 1 << 20:
            line = ",".join(str((r + c) % 10) for c in range(columns)) + "\n"
            text.append(line)
            size += len(line)
            r += 1
        f.write("".join(text))
        f.write(tail * rows)

digits_then(os.path.join(out, "ten_columns.csv"), 10, 600_000, ",".join(["1"] * 10) + "\n")
with open(os.path.join(out, "ten_columns.csv"), "a") as f:
    f.write(",".join(["123456789012345"] * 10) + "\n")
digits_then(os.path.join(out, "padded_1000.csv"), 1000, 200_000, "1\n")
with open(os.path.join(out, "ragged_abc.csv"), "w") as f:
    f.write("a,b,c\n" + "1,2\n" * 200_000)
PY

# The outcome of one import under a limit of $1 KiB on cores $2, the guard seeing the limit
# unless $3 is 1: 0 imported, 1 refused, 2 out of memory part way, 3 another error, 4 ended.
run() {
    local line
    line=$( (ulimit -v "$1"; ZENTRA_HIDE_ADDRESS_LIMIT=$3 ZENTRA_IMPORT_FILE=$file \
             taskset -c "$2" "$bench" --benchmark_format=console 2>&1 >/dev/null) | grep -m1 '^OUTCOME')
    if [ -z "$line" ]; then echo 4; else echo "$line" | cut -d' ' -f2; fi
}

printf '%-20s %5s %10s %12s %12s %6s %6s\n' file cores starts_KiB guard_KiB unseen_KiB ratio late
step=${STEP_KIB:-2000}
until=${STEP_UNTIL:-0}
for name in ${STEP_FILES:-blank_lines.csv empty_lines_9m.csv ragged_200k.csv wide_200000.sav}; do
    file="$scratch/$name"
    for cores in ${STEP_CORES:-0 0-3}; do
        started="" guard="" unseen="" late=0 seenOk=0 hiddenOk=0 trace=""
        for ((limit = 20000; limit <= 2000000; limit += step)); do
            seen=$([ -n "$guard" ] && [ "$seenOk" -ge 5 ] && [ "$limit" -gt "$until" ] && echo 0 || run "$limit" "$cores" 0)
            if [ "${STEP_UNSEEN:-1}" = 0 ]; then
                hidden=0
            else
                hidden=$([ -n "$unseen" ] && [ "$hiddenOk" -ge 5 ] && echo 0 || run "$limit" "$cores" 1)
            fi
            # Below some limit the program cannot even reach the guard (it ends, or an allocation
            # fails, before the file is judged): those limits count for neither.
            if [ -z "$started" ]; then
                if [ "$seen" != 0 ] && [ "$seen" != 1 ]; then continue; fi
                started=$limit
            fi
            if [ -z "$guard" ] && [ "$seen" != 1 ]; then guard=$limit; fi
            if [ -n "$guard" ] && [ "$seen" != 0 ]; then late=$((late + 1)); trace="$trace $limit:$seen"; fi
            if [ -z "$unseen" ] && [ "$hidden" = 0 ]; then unseen=$limit; fi
            [ "$seen" = 0 ] && seenOk=$((seenOk + 1)) || seenOk=0
            [ "$hidden" = 0 ] && hiddenOk=$((hiddenOk + 1)) || hiddenOk=0
            if [ "$seenOk" -ge 5 ] && [ "$hiddenOk" -ge 5 ] && [ "$limit" -gt "$until" ]; then break; fi
        done
        ratio=$(awk -v g="${guard:-0}" -v u="${unseen:-1}" 'BEGIN { printf "%.2f", g / u }')
        printf '%-20s %5s %10s %12s %12s %6s %6s%s\n' "$name" "$cores" "${started:--}" "${guard:--}" "${unseen:--}" "$ratio" "$late" "${trace:+ (late at$trace)}"
    done
done
rm -rf "$scratch"
