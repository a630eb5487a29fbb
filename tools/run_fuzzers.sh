#!/usr/bin/env bash
# Builds the libFuzzer targets of the binary readers with clang and runs each for a while
# (default 600 s), seeded with the committed fixtures and corpus; then merges what was found into
# the small committed corpus under tests/fixtures/fuzz/<reader>/, which core_import_tests replays.
#
#   tools/run_fuzzers.sh [seconds]        run from the repository root
set -euo pipefail
seconds=${1:-600}
out=build/fuzz
mkdir -p "$out"
common=(core/import/binary_text.cpp)
flags=(-std=c++20 -O1 -g -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
declare -A sources=([spss]=core/import/spss_reader.cpp [stata]=core/import/stata_reader.cpp)
declare -A seeds=([spss]=tests/fixtures/spss [stata]=tests/fixtures/stata)
for reader in spss stata; do
    clang++ "${flags[@]}" "tests/fuzz/${reader}_reader_fuzz.cpp" "${sources[$reader]}" "${common[@]}" \
        $(pkg-config --libs icu-uc) -o "$out/${reader}_reader_fuzz"
done
pids=()
for reader in spss stata; do
    work="$out/corpus_$reader"
    mkdir -p "$work" "tests/fixtures/fuzz/$reader"
    cp "${seeds[$reader]}"/*.{sav,dta} "$work"/ 2>/dev/null || true
    "$out/${reader}_reader_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 \
        -max_len=65536 -timeout=10 "$work" "tests/fixtures/fuzz/$reader" > "$out/${reader}.log" 2>&1 &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for reader in spss stata; do
    tail -n 3 "$out/${reader}.log"
    merged="$out/merged_$reader"
    rm -rf "$merged" && mkdir -p "$merged"
    "$out/${reader}_reader_fuzz" -merge=1 "$merged" "$out/corpus_$reader" >> "$out/${reader}.log" 2>&1
    # Keep the committed corpus small: the smallest inputs that still add coverage.
    rm -f "tests/fixtures/fuzz/$reader"/*
    find "$merged" -type f -size -8k -printf '%s %p\n' | sort -n | head -n 150 | cut -d' ' -f2- |
        while read -r f; do cp "$f" "tests/fixtures/fuzz/$reader/"; done
done
exit $status
