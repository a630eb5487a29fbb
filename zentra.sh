#!/usr/bin/env bash
# Zentra's single entry script.
#   ./zentra.sh run    install what is missing, build the release preset and start the app
#   ./zentra.sh test   install what is missing, build the dev preset (ASan+UBSan) and run every test,
#                      then the import tests under a real address-space limit (the limits preset)
#   ./zentra.sh bench  build the release preset and run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_debian_packages() {
    local wanted=() pkg
    while read -r pkg; do
        pkg=${pkg%%#*}; pkg=$(echo "$pkg" | tr -d '[:space:]')
        [ -n "$pkg" ] || continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            wanted+=("$pkg")
        fi
    done < "$ROOT/debian-packages.txt"
    # Node.js and npm only when the commands are absent: another installation may already
    # provide them, and Debian's npm package conflicts with it.
    command -v node >/dev/null 2>&1 || wanted+=(nodejs)
    command -v npm >/dev/null 2>&1 || wanted+=(npm)
    if [ ${#wanted[@]} -gt 0 ]; then
        echo "zentra: installing ${wanted[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${wanted[@]}"
    fi
}

ensure_test_locale() {
    # Tests prove that numbers in text never follow the process locale.
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        echo "zentra: generating the de_DE.UTF-8 locale for the locale tests"
        if [ -f /etc/locale.gen ]; then
            as_root sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
            grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
            as_root locale-gen >/dev/null || true
        fi
    fi
}

install_npm_assets() {
    # The spreadsheet script is installed, never committed. Without the registry the build
    # still succeeds and the importer reports the script unavailable.
    if [ ! -f "$ROOT/resources/node_modules/xlsx/dist/xlsx.full.min.js" ] && command -v npm >/dev/null 2>&1; then
        (cd "$ROOT/resources" && npm ci --no-audit --no-fund --loglevel=error) \
            || echo "zentra: npm install failed; the Numbers importer will report its script unavailable"
    fi
}

configure_and_build() {
    local preset=$1
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
}

case "${1:-}" in
    run)
        install_debian_packages
        install_npm_assets
        configure_and_build release
        shift
        if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
            echo "zentra: no display; starting under xvfb-run"
            exec xvfb-run -a "$ROOT/build/release/app/zentra" "$@"
        fi
        exec "$ROOT/build/release/app/zentra" "$@"
        ;;
    test)
        install_debian_packages
        ensure_test_locale
        install_npm_assets
        configure_and_build dev
        QT_QPA_PLATFORM=offscreen ctest --preset dev
        # The sanitizers reserve terabytes of address space: the imports under a real
        # address-space limit run in a plain release build of the import tests (a few minutes).
        configure_and_build limits
        ctest --preset limits
        ;;
    bench)
        install_debian_packages
        install_npm_assets
        configure_and_build release
        shift
        for b in "$ROOT"/build/release/bench/bench_*; do
            [ -x "$b" ] && "$b" "$@"
        done
        ;;
    *)
        echo "usage: $0 run|test|bench" >&2
        exit 2
        ;;
esac
