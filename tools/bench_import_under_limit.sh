#!/bin/bash
# Times imports under `ulimit -v` beside the same imports without a limit: the 1,000,000 x 12
# survey and the 1,000,000 x 50 table of four-decimal numbers as fwrite writes them (the files of
# bench_csv_import), with no limit, a 64 GiB limit and the tight limits at which the rows' need
# decides how many threads fit, on one core and on four. Each import runs in a process of its
# own (bench_import_under_limit); the rounds go through every setting in turn, and through the
# builds given in turn, so that the load of a shared machine falls on all alike. Prints the
# median and range of the wall time of each setting, with the CPU time beside it (CPU / wall
# tells how many threads read the rows) and the outcome.
#
#   tools/bench_import_under_limit.sh BUILD_DIR [BUILD_DIR...]
#
# Each BUILD_DIR is a release build with bench_import_under_limit and bench_csv_import built.
# Settings by environment:
#   LIMIT_ROUNDS   rounds (default 5)
#   LIMIT_CORES    the processor sets (default "0 0-3")
#   LIMIT_FILES    where the files are written and kept (default /tmp/zentra-limit-bench)
#   LIMIT_SURVEY   the survey's limits in KiB, "none" for no limit (default "none 67108864 545000 760000")
#   LIMIT_FWRITE   the fwrite file's (default "none 67108864 1540000")
#   LIMIT_RESULTS  a file the runs are added to and kept in (default: a temporary one)
#
# 2026-12-16, release, five rounds, the machine shared (load average 17-27 on 8 cores, so every
# figure is 2-5 times a quiet machine's); wall ms median [range], four cores (taskset -c 0-3),
# the build before (weighing the rows' whole need on one thread under any limit) / this one:
#   survey  no limit     2,032 [1,350-2,387] / 2,042 [1,603-2,664]
#           64 GiB       3,142 [2,605-6,446] / 1,647 [1,159-3,272]
#           545,000 KiB  4,714 [3,582-6,386] / 2,564 [2,051-5,982]
#           760,000 KiB  4,635 [2,671-6,671] / 1,971 [1,319-2,397]
#   fwrite  no limit     3,948 [2,076-4,249] / 3,353 [2,385-4,351]
#           64 GiB      10,776 [8,723-14,425] / 2,688 [2,602-3,699]
#           1,540,000   13,897 [9,713-17,398] / 3,647 [1,490-4,523]
# On one core (taskset -c 0) the two builds took alike at every limit (no weighing either way).
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [BUILD_DIR...]" >&2; exit 2; }
rounds=${LIMIT_ROUNDS:-5}
cores=${LIMIT_CORES:-"0 0-3"}
folder=${LIMIT_FILES:-/tmp/zentra-limit-bench}
declare -A limits=([survey.csv]="${LIMIT_SURVEY:-none 67108864 545000 760000}"
                   [fwrite.csv]="${LIMIT_FWRITE:-none 67108864 1540000}")

mkdir -p "$folder"
if [ ! -f "$folder/survey.csv" ] || [ ! -f "$folder/fwrite.csv" ]; then
    ZENTRA_BENCH_FILES="$folder" "$1/bench/bench_csv_import" \
        --benchmark_filter='BM_ImportGeneratedCSV|BM_ImportFwriteDecimalsCSV' >/dev/null
fi

results=${LIMIT_RESULTS:-$(mktemp)}
[ -n "${LIMIT_RESULTS:-}" ] || trap 'rm -f "$results"' EXIT
for round in $(seq "$rounds"); do
    for file in survey.csv fwrite.csv; do
        for limit in ${limits[$file]}; do
            for set in $cores; do
                for build in "$@"; do
                    ulimitCommand="ulimit -v unlimited"
                    [ "$limit" != none ] && ulimitCommand="ulimit -v $limit"
                    line=$( (bash -c "$ulimitCommand; ZENTRA_IMPORT_FILE='$folder/$file' /usr/bin/time -f 'TIME %U %S' \
                        taskset -c $set '$build/bench/bench_import_under_limit' --benchmark_format=csv" 2>&1) || true)
                    wall=$(echo "$line" | awk -F, '/^"BM_ImportUnderLimit/ {print $3}')
                    cpu=$(echo "$line" | awk '/^TIME/ {print $2 + $3}')
                    outcome=$(echo "$line" | awk '/^OUTCOME/ {print $2}')
                    echo "$build $file $limit $set ${wall:-0} ${cpu:-0} ${outcome:-x}" >>"$results"
                done
            done
        done
    done
done

python3 - "$results" <<'SUMMARY'
import collections, statistics, sys
runs = collections.defaultdict(list)
for line in open(sys.argv[1]):
    build, file, limit, cores, wall, cpu, outcome = line.split()
    runs[(file, limit, cores, build)].append((float(wall), float(cpu), outcome))
print(f"{'file':<11} {'limit KiB':<9} {'cores':<5} {'wall ms: median [range]':<24} {'CPU s':>6}  outcomes  build")
for (file, limit, cores, build), values in sorted(runs.items()):
    walls = sorted(v[0] for v in values)
    cpus = sorted(v[1] for v in values)
    shown = f"{statistics.median(walls):.0f} [{walls[0]:.0f}-{walls[-1]:.0f}]"
    print(f"{file:<11} {limit:<9} {cores:<5} {shown:<24} {statistics.median(cpus):6.2f}  {''.join(v[2] for v in values):<8}  {build}")
SUMMARY
