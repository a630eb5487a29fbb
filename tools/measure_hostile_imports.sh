#!/bin/sh
# Time and peak memory of importing each hostile file of tools/make_hostile_import_files.py, one
# process per file (bench_import_peak_memory under /usr/bin/time), for one or more release builds,
# and of R reading the same files where it reads them (data.table::fread, haven::read_dta,
# readxl::read_xlsx), all pinned to the same cores.
#
#   tools/measure_hostile_imports.sh FOLDER BUILD [BUILD...]     e.g. build/release /tmp/base/build/release
#   ZENTRA_BENCH_CORES=4-7   cores for every program (default 4-7)
#   ZENTRA_HOSTILE_R=0       leave R out
set -eu
folder=$1
shift
cores=${ZENTRA_BENCH_CORES:-4-7}
[ -f "$folder/short_rows_4m.csv" ] || python3 "$(dirname "$0")/make_hostile_import_files.py" "$folder"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "load average $(cut -d' ' -f1-3 /proc/loadavg), cores $cores"
for build in "$@"; do
    echo "== $build"
    for file in "$folder"/*; do
        ZENTRA_IMPORT_FILE="$file" taskset -c "$cores" /usr/bin/time -f "%e %M" -o "$log.time" \
            "$build/bench/bench_import_peak_memory" --benchmark_format=json > "$log" 2>/dev/null || true
        outcome=$(python3 - "$log" <<'PY'
import json, sys
try:
    run = json.load(open(sys.argv[1]))["benchmarks"][0]
except Exception:
    print("crashed"); sys.exit(0)
if run.get("error_occurred"):
    print("refused: " + run["error_message"][:100])
else:
    guard = f", guard {run['guard_MB']:.1f} MB" if "guard_MB" in run else ""
    print(f"imported in {run['real_time'] / 1000:.2f} s, {run['peak_MB']:.1f} MB above the start{guard}")
PY
)
        set -- $(tail -1 "$log.time")
        printf '%-22s %7.2f s %9.1f MB  %s\n' "$(basename "$file")" "$1" "$(echo "$2" | awk '{print $1 / 1000}')" "$outcome"
    done
done
[ "${ZENTRA_HOSTILE_R:-1}" = 0 ] && exit 0
echo "== R"
for job in "fread short_rows_800k.csv" "fread short_rows_4m.csv" "fread header_only.csv" "fread blank_lines.csv" \
           "fread quoted_crossing.csv" "read_dta strl.dta" "read_xlsx shared_strings.xlsx" "read_xlsx xfd.xlsx" \
           "read_xlsx workbook_50000x40.xlsx"; do
    set -- $job
    taskset -c "$cores" /usr/bin/time -f "%e %M" -o "$log.time" Rscript -e "
        suppressMessages({library(data.table); library(haven); library(readxl)})
        f <- file.path('$folder', '$2')
        r <- tryCatch({ t <- system.time(d <- switch('$1', fread = fread(f), read_dta = read_dta(f), read_xlsx = read_xlsx(f)))
                        sprintf('%.2f s inside R, %d x %d', t[['elapsed']], nrow(d), ncol(d)) },
                      error = function(e) paste('error:', conditionMessage(e)))
        cat(r)" > "$log" 2>&1 || true
    set -- $(tail -1 "$log.time") 
    printf '%-32s %7.2f s %9.1f MB  %s\n' "$job" "$1" "$(echo "$2" | awk '{print $1 / 1000}')" "$(tail -c 200 "$log" | tr '\n' ' ')"
done
