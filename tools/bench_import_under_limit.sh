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
# 2026-12-16, release, two runs of five rounds (ten imports a setting), the machine shared (load
# average 7.6-19.7 on 8 cores during the runs, so figures are up to 2-3 times a quiet machine's
# and differences under a tenth are noise); wall ms median [range], the build before the rows'
# whole need was weighed (b050996) / this one, with the threads each read the rows on:
#   four cores (taskset -c 0-3)
#   survey  no limit     1,878 [1,240-2,902] / 1,888 [1,356-2,071]  4 / 4
#           64 GiB       1,692 [1,101-2,250] / 1,685 [1,268-2,174]  4 / 4
#           545,000 KiB  1,571 [1,073-2,595] / 1,597 [995-2,158]    2 / 2 (not weighed: samples)
#           760,000 KiB  1,565 [1,062-2,577] / 1,748 [948-3,135]    4 / 4
#   fwrite  no limit     3,218 [1,740-6,492] / 3,136 [1,836-5,520]  4 / 4
#           64 GiB       3,169 [1,669-6,910] / 3,441 [2,046-5,581]  4 / 4
#           1,540,000    3,153 [2,565-4,294] / 3,568 [2,711-4,356]  4 / 4
#   one core (taskset -c 0)
#   survey  no limit     2,186 [1,583-4,507] / 2,430 [1,330-3,889]
#           64 GiB       2,778 [1,957-4,310] / 2,447 [1,973-8,175]
#           545,000 KiB  2,356 [1,336-4,271] / 2,173 [1,284-4,724]
#           760,000 KiB  2,720 [1,350-6,955] / 2,417 [1,291-6,913]
#   fwrite  no limit     5,564 [3,092-14,974] / 7,345 [3,345-16,168]
#           64 GiB       6,143 [4,697-16,564] / 6,427 [4,387-11,962]
#           1,540,000    6,098 [3,557-10,733] / 6,119 [4,184-12,589]
# Between them, four cores, three rounds: the survey at 500,000-800,000 KiB in steps of 50,000
# took 0.81-1.21 times the build before (700,000 and 800,000 again over five rounds: 1.16 and
# 1.11), fwrite at 1,220,000 and 1,300,000 1.08 times (1,400,000 over five rounds: 0.98), on
# as many threads. The build before the samples (weighing the
# whole text on the import's threads wherever the head's charge with a quarter more did not fit)
# took 2,268 ms [2,141-2,592] at 545,000 KiB beside 1,386 [1,063-1,755] before the weighing.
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
