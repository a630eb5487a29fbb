#!/usr/bin/env bash
# Builds the libFuzzer targets of the package, Numbers and delimited-text readers with clang
# and runs each for a while (default 600 s), in parallel, seeded with the committed fixtures and corpus;
# then merges what was found into the small committed corpus tests/fixtures/fuzz/<target>/,
# which the <target>_corpus test replays in every build.
#
#   tools/run_fuzzers.sh [seconds] [target...]   run from the repository root (default: all six)
set -euo pipefail
seconds=${1:-600}
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DZENTRA_FUZZ=ON -DZENTRA_BUILD_APP=OFF \
    -DZENTRA_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(spss_reader_fuzzer stata_reader_fuzzer ordo_reader_fuzzer ordo_field_reader_fuzzer
                                     numbers_package_fuzzer csv_text_fuzzer)
cmake --build "$build" --target "${targets[@]}" > /dev/null
declare -A seeds=([spss_reader_fuzzer]=tests/fixtures/spss [stata_reader_fuzzer]=tests/fixtures/stata
                  [ordo_reader_fuzzer]=tests/fixtures/ordo [ordo_field_reader_fuzzer]=tests/fixtures/ordo
                  [numbers_package_fuzzer]=tests/fixtures/numbers [csv_text_fuzzer]=tests/fixtures/csv)
declare -A dictionaries=([ordo_reader_fuzzer]=fuzz/package_json.dict [ordo_field_reader_fuzzer]=fuzz/package_json.dict)
pids=()
for target in "${targets[@]}"; do
    work="$build/corpus_$target"
    mkdir -p "$work" "tests/fixtures/fuzz/$target"
    cp "${seeds[$target]}"/*.{sav,dta,ordo,ordofield,numbers,csv,tsv,txt} "$work"/ 2>/dev/null || true
    dict=()
    [ -n "${dictionaries[$target]:-}" ] && dict=(-dict="${dictionaries[$target]}")
    "$build/fuzz/$target" "${dict[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 \
        -max_len=65536 -timeout=10 "$work" "tests/fixtures/fuzz/$target" > "$build/$target.log" 2>&1 &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for target in "${targets[@]}"; do
    tail -n 1 "$build/$target.log"
    merged="$build/merged_$target"
    rm -rf "$merged" && mkdir -p "$merged"
    "$build/fuzz/$target" -merge=1 "$merged" "$build/corpus_$target" "tests/fixtures/fuzz/$target" \
        >> "$build/$target.log" 2>&1
    # Keep the committed corpus small: the smallest inputs that still add coverage.
    rm -f "tests/fixtures/fuzz/$target"/*
    find "$merged" -type f -size -8k -printf '%s %p\n' | sort -n | head -n 150 | cut -d' ' -f2- |
        while read -r f; do cp "$f" "tests/fixtures/fuzz/$target/"; done
done
exit $status
