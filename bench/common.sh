# Sourced by the benchmark scripts, which set $build first: the Wine environment and the benchmarks' own prefix,
# server and display, failures, and medians, spreads, ratios and verdicts of lists of times.
. "$(dirname "${BASH_SOURCE[0]}")/../tools/wine-env.sh"
failures=0
runs=${BENCH_RUNS:-5}

# bench_prefix <name>: the build tree's prefix of that name, apart from the tests' so that the pending list a
# benchmark fills and the server it stops never meet a test run's.
bench_prefix() {
    export WINEPREFIX
    WINEPREFIX=$(realpath -m "$build/$1")
}

# bench_start [display]: creates the prefix once and starts a server of the script's own; with "display" first a
# private Xvfb, and the prefix's desktop on it (a server whose desktop was started without a display makes no
# window at all). On exit, bench_stop runs.
bench_start() {
    use_prefix "$WINEPREFIX"
    trap bench_stop EXIT
    [ "${1:-}" != display ] || start_xvfb
    stop_wineserver
    start_wineserver
    [ "${1:-}" != display ] || start_desktop
}

# Runs the script's bench_cleanup, when it has one, ends the server and the Xvfb and removes $work.
bench_stop() {
    trap - EXIT
    ! declare -F bench_cleanup >/dev/null || bench_cleanup
    stop_wineserver_and_xvfb
    [ -z "${work:-}" ] || rm -rf "$work"
}

# The Wine loader of a program's own width. Debian's wine runs a 64-bit program through a 32-bit start.exe (with
# shell32 and user32), which would add a start of its own to every 64-bit run measured.
wine64_loader=${WINE64_LOADER:-/usr/lib/wine/wine64}
is_pe64() {
    local offset
    offset=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
    [ "$(od -An -t x2 -j $((offset + 24)) -N 2 "$1" | tr -d ' ')" = 020b ]
}

# wine_of <program>: the loader for a Windows program; bench_wine <program> [args...] runs it with that loader.
wine_of() {
    if [ -x "$wine64_loader" ] && [ -f "$1" ] && is_pe64 "$1"; then echo "$wine64_loader"; else echo wine; fi
}
bench_wine() {
    "$(wine_of "$1")" "$@"
}

# The folder of the benchmarks' programs (floors, drivers) of an executable's width.
bench_bin_of() {
    if is_pe64 "$1"; then echo "$build/x64/bench"; else echo "$build/bench"; fi
}

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

median() {
    [ $# -gt 0 ] || { echo n/a; return; }
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# "[min..max of n]"
spread() {
    [ $# -gt 0 ] || { echo "[no run counted]"; return; }
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "[%s..%s of %d]", v[1], v[NR], NR }'
}

ratio() {
    [[ "$1" =~ ^[0-9.]+$ && "$2" =~ ^[0-9.]+$ ]] || { echo n/a; return; }
    awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'
}

# verdict <ratio> <goal> <lt|le>
verdict() {
    [ "$1" != n/a ] || { echo "not measured"; return; }
    awk -v r="$1" -v g="$2" -v op="$3" 'BEGIN { print ((op == "lt") ? r < g : r <= g) ? "goal met" : "goal missed" }'
}

# per_item <ms> <ms of the empty run> <count>: microseconds per item
per_item() {
    [[ "$1" =~ ^[0-9]+$ && "$2" =~ ^[0-9]+$ ]] || { echo n/a; return; }
    awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.1f", (a - b) * 1000 / n }'
}
