#!/usr/bin/env bash
# Measures the peak memory of each import per byte of its file, which the importers' memory
# guards are set from (kCSVMemoryPerFileByte, kSPSSMemoryPerFileByte, kStataMemoryPerFileByte,
# kOrdoMemoryPerFileByte, kXLSXMemoryPerPartByte, kNumbersMemoryPerUnpackedByte): writes large
# files of every kind in their typical and their costliest shapes, then imports each in a
# process of its own under /usr/bin/time -v, release build.
#
#   tools/measure_import_memory.sh [megabytes] [folder]   run from the repository root
set -euo pipefail
megabytes=${1:-60}
folder=${2:-$(mktemp -d)}
cmake --preset release > /dev/null
cmake --build --preset release --target bench_import_peak_memory > /dev/null
[ -f "$folder/survey.csv" ] || python3 tools/make_import_memory_files.py "$folder" "$megabytes"
[ -f "$folder/survey.numbers" ] || cp tests/fixtures/numbers/survey.numbers "$folder/"
printf '%-24s %10s %10s %10s %14s %14s %18s\n' file file_MB maxRSS_MB peak_MB peak/file_byte import/file peak/unpacked_byte
results=$(mktemp -d)
for file in "$folder"/*; do
    ZENTRA_IMPORT_FILE="$file" /usr/bin/time -v -o "$results/time.txt" build/release/bench/bench_import_peak_memory \
        --benchmark_out="$results/bench.json" --benchmark_out_format=json > "$results/log.txt" 2>&1 ||
        { cat "$results/log.txt"; continue; }
    python3 - "$file" "$results" <<'PY'
import json, os, re, sys
folder = sys.argv[2]
counters = json.load(open(os.path.join(folder, "bench.json")))["benchmarks"][0]
if counters.get("error_occurred"):
    print(f"{os.path.basename(sys.argv[1]):<24} refused: {counters.get('error_message')}")
    sys.exit(0)
rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", open(os.path.join(folder, "time.txt")).read()).group(1))
unpacked = counters.get("peak_per_unpacked_byte")
print(f"{os.path.basename(sys.argv[1]):<24} {counters['file_MB']:10.1f} {rss / 1000:10.1f} {counters['peak_MB']:10.1f} "
      f"{counters['peak_per_file_byte']:14.2f} {counters['import_peak_per_file_byte']:14.2f} {'' if unpacked is None else format(unpacked, '.2f'):>18}")
PY
done
rm -rf "$results"
