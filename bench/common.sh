# Sourced by the benchmark scripts: medians, spreads, ratios and verdicts of lists of times.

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
