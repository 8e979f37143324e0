#!/usr/bin/env bash
# Benchmarks under Wine: usage run.sh <build folder>
#   Each measured run against its floor program (bench/floor_*) of the executable's own width, in alternating runs,
#   as the ratio of the medians, printed with its goal; each program runs with the Wine loader of its width. Every
#   floor prints what it did, which is checked, and a "checks:" line says what was verified. BENCH_RUNS (default 5)
#   runs of each kind (three times as many of the pending lists shorter than the goal's, whose medians the per-pair
#   costs subtract or divide by, and twice as many at the goal's; BENCH_START_RUNS, default 41, of the short
#   window-less starts); BENCH_SIZES (default "20000 100000") files of the folder deletes; BENCH_PENDING_SIZES
#   (default "500 5000 20000") pairs of the pending list; BENCH_EXES (default trivalen.exe and, once it is built,
#   trivalen64.exe) the executables; BENCH_PARTS (default "start delete pending processes window") the measurements.
#   A run counts only when the program and the floor both did the whole job.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=${1:-build}
. "$here/common.sh"
bench_prefix bench-wineprefix
sizes=${BENCH_SIZES:-20000 100000}
parts=" ${BENCH_PARTS:-start delete pending processes window} "
bin="$build/bench"
helper="$bin/bench-helper.exe"
bench="$WINEPREFIX/drive_c/bench"
work=$bench

exes=()
if [ -n "${BENCH_EXES:-}" ]; then
    read -r -a exes <<<"$BENCH_EXES"
else
    for exe in "$build/trivalen.exe" "$build/trivalen64.exe"; do
        [ -f "$exe" ] && exes+=("$exe")
    done
fi
[ ${#exes[@]} -gt 0 ] || { echo "missing $build/trivalen.exe: run make build" >&2; exit 1; }
for exe in "${exes[@]}"; do
    for f in floor_start floor_folder_delete floor_pending; do
        [ -f "$(bench_bin_of "$exe")/$f.exe" ] || { echo "missing $(bench_bin_of "$exe")/$f.exe: run make build" >&2; exit 1; }
    done
done
for f in "$helper" "$bin/bench_parts.exe"; do
    [ -f "$f" ] || { echo "missing $f: run make build" >&2; exit 1; }
done

bench_cleanup() {
    [ ! -d "$bench" ] || touch "$bench/release"
    sleep 0.2
}
bench_start
mkdir -p "$bench"
# The first processes of a new server pay for wineboot and for loading the DLLs from disk.
wine cmd /c exit >/dev/null 2>&1 </dev/null || true
for exe in "${exes[@]}"; do
    bench_wine "$exe" /processlist >/dev/null 2>&1 </dev/null || true
    bench_wine "$(bench_bin_of "$exe")/floor_start.exe" >/dev/null 2>&1 </dev/null || true
done

# Runs a Windows program under Wine with the loader of its width; sets ms, rc and out (what it printed).
timed() {
    local t0 t1
    t0=$(date +%s%N)
    rc=0
    bench_wine "$@" >"$work/out.txt" 2>/dev/null </dev/null || rc=$?
    t1=$(date +%s%N)
    ms=$(((t1 - t0) / 1000000))
    out=$(tr -d '\r' <"$work/out.txt")
}

# --- window-less start ---------------------------------------------------------------------------------------------
# An empty window-less run, /processlist with nothing pending (exit code 0), against a bare console program of the
# same width that does nothing.
[[ "$parts" == *" start "* ]] && start_exes=("${exes[@]}") || start_exes=()
start_runs=${BENCH_START_RUNS:-41}
for exe in "${start_exes[@]}"; do
    name=$(basename "$exe")
    floor="$(bench_bin_of "$exe")/floor_start.exe"
    [ "$(wine "$helper" pending-dump </dev/null | tr -d '\r')" = - ] || fail "operations are pending before the start runs"
    tv=() fl=()
    for n in $(seq "$start_runs"); do
        for who in $([ $((n % 2)) = 1 ] && echo "tv floor" || echo "floor tv"); do
            if [ "$who" = floor ]; then timed "$floor"; else timed "$exe" /processlist; fi
            if [ "$rc" = 0 ]; then
                [ "$who" = tv ] && tv+=("$ms") || fl+=("$ms")
            else
                fail "$who, an empty run: exit code $rc"
            fi
        done
    done
    [ "$(wine "$helper" pending-dump </dev/null | tr -d '\r')" = - ] || fail "$name left operations pending"
    m_tv=$(median "${tv[@]}")
    m_fl=$(median "${fl[@]}")
    r=$(ratio "$m_tv" "$m_fl")
    echo "window-less start, nothing pending: $name /processlist $m_tv ms $(spread "${tv[@]}"), a bare console" \
        "program of its width $m_fl ms $(spread "${fl[@]}") (process start to end)"
    echo "checks: $name ended with exit code 0 in ${#tv[@]} of $start_runs runs and left nothing pending;" \
        "floor_start ended with 0 in ${#fl[@]} of $start_runs"
    echo "summary: empty window-less run: $name/floor = $r (goal at most 1.10: $(verdict "$r" 1.10 le))"
done

# A tree of <files> files: top folders of 100 files and 9 subfolders of 100 files each, 1 % of the files read-only
# (a file without write permission is read-only to Wine).
make_tree() {
    local files=$1 t s
    rm -rf "$bench/tree"
    for t in $(seq -w 0 $((files / 1000 - 1))); do
        mkdir -p "$bench/tree/d$t"
        touch "$bench/tree/d$t"/f{000..099}.txt
        for s in 1 2 3 4 5 6 7 8 9; do
            mkdir "$bench/tree/d$t/s$s"
            touch "$bench/tree/d$t/s$s"/f{000..099}.txt
        done
    done
    chmod a-w "$bench"/tree/d*/f042.txt "$bench"/tree/d*/s*/f042.txt
}

check_gone() {
    if [ -e "$1" ]; then
        fail "$2 left $(find "$1" | wc -l) items in $1"
        rm -rf "$1"
        return 1
    fi
}

# --- folder delete -------------------------------------------------------------------------------
# One window-less delete of the tree; sets ms, and ok when the run counts. The floor prints what it removed: every
# file and every folder of the tree (the tree itself, 10 folders to each 1 000 files).
delete_run() {
    local who=$1 files=$2 exe=$3
    ok=
    if [ "$files" = 0 ]; then
        mkdir -p "$bench/tree"
    else
        make_tree "$files"
    fi
    local good said=1
    if [ "$who" = floor ]; then
        timed "$(bench_bin_of "$exe")/floor_folder_delete.exe" 'C:\bench\tree'
        good=0
        [ "$out" = "$files $((files / 100 + 1))" ] || { fail "floor on $files files removed \"$out\" (files folders)"; said=; }
    else
        timed "$exe" 'C:\bench\tree'
        good=5
    fi
    [ "$rc" = "$good" ] || fail "$who on $files files: exit code $rc"
    if check_gone "$bench/tree" "$who" && [ "$rc" = "$good" ] && [ -n "$said" ]; then
        ok=1
    fi
}

# Alternating runs of the program and the floor over <files>; sets m_tv, m_fl and their lists.
delete_pair() {
    local files=$1 exe=$2 n
    tv=() fl=()
    for n in $(seq "$runs"); do
        # Which goes first alternates too, so that neither always meets a freshly made tree's caches.
        for who in $([ $((n % 2)) = 1 ] && echo "tv floor" || echo "floor tv"); do
            delete_run "$who" "$files" "$exe"
            [ -z "$ok" ] || { [ "$who" = tv ] && tv+=("$ms") || fl+=("$ms"); }
        done
    done
    m_tv=$(median "${tv[@]}")
    m_fl=$(median "${fl[@]}")
    checks="checks: $name ended with exit code 5 and floor_folder_delete removed all $files files and"
    checks+=" $((files / 100 + 1)) folders, the tree gone, in ${#tv[@]} and ${#fl[@]} of $runs runs"
}

[[ "$parts" == *" delete "* ]] && delete_exes=("${exes[@]}") || delete_exes=()
for exe in "${delete_exes[@]}"; do
    name=$(basename "$exe")
    delete_pair 0 "$exe"
    m_tv_empty=$m_tv m_fl_empty=$m_fl
    echo "folder delete  empty folder: $name $m_tv ms $(spread "${tv[@]}"), floor $m_fl ms $(spread "${fl[@]}")"
    echo "$checks"
    declare -A per_file=()
    for files in $sizes; do
        delete_pair "$files" "$exe"
        r=$(ratio "$m_tv" "$m_fl")
        per_file[$files]=$(per_item "$m_tv" "$m_tv_empty" "$files")
        echo "folder delete  $files files: $name $m_tv ms $(spread "${tv[@]}"), floor $m_fl ms $(spread "${fl[@]}");" \
            "per file past start-up: $name ${per_file[$files]} us, floor $(per_item "$m_fl" "$m_fl_empty" "$files") us"
        echo "$checks"
        echo "summary: folder delete of $files files: $name/floor = $r (goal at most 1.10: $(verdict "$r" 1.10 le))"
    done
    first=${sizes%% *}
    for files in $sizes; do
        [ "$files" != "$first" ] || continue
        r=$(ratio "${per_file[$files]}" "${per_file[$first]}")
        lin=$(awk -v r="$r" 'BEGIN { print (r != "n/a" && r >= 0.9 && r <= 1.1) ? "goal met" : "goal missed" }')
        echo "summary: folder delete time per file, $files against $first files: $name = $r (goal 0.90 to 1.10: $lin)"
    done
    # Where the time goes: the engine's steps timed one by one in bench_parts, once per size, apart from the
    # timed runs (32-bit only).
    if [ "$name" = trivalen.exe ]; then
        for files in $sizes; do
            make_tree "$files"
            read -r t_expand t_exec result < <(wine "$bin/bench_parts.exe" delete 'C:\bench\tree' </dev/null | tr -d '\r')
            check_gone "$bench/tree" bench_parts || true
            [ "$result" = 5 ] || fail "bench_parts on $files files: result $result"
            echo "folder delete  parts, $files files: the expansion (walk and entries) $t_expand ms, running the entries $t_exec ms"
        done
    fi
    # The peak working set, read apart from the timed runs, since reading it takes the machine's time too.
    peak0=
    for files in 0 $sizes; do
        if [ "$files" = 0 ]; then mkdir -p "$bench/tree"; else make_tree "$files"; fi
        read -r rc bytes < <(wine "$helper" peak "$(winepath -w "$exe" 2>/dev/null)" 'C:\bench\tree' </dev/null | tr -d '\r')
        [ "$rc" = 5 ] || fail "$name for the working set on $files files: exit code $rc"
        check_gone "$bench/tree" "$name" || true
        if [ "$files" = 0 ]; then
            peak0=$bytes
            echo "folder delete  peak working set, empty folder: $name $bytes bytes"
        else
            echo "folder delete  peak working set, $files files: $name $bytes bytes," \
                "$(awk -v a="$bytes" -v b="$peak0" -v n="$files" 'BEGIN { printf "%.0f", (a - b) / n }') bytes per file above the empty run"
        fi
    done
    unset per_file
done

# --- pending list --------------------------------------------------------------------------------
# <pairs> pairs in folders of 100: each folder's 50 deletes of existing files alternate with 50 moves of others into
# its subfolder "out"; the odd-numbered files of both kinds are held open by another process, so that half the pairs
# are registered again. Folders stay small because Wine looks a missing name up by reading the whole folder, which
# would make one big target folder measure Wine rather than the program. The floor registers each held pair with
# MoveFileExA, which rewrites the whole growing list each time. 0 pairs: an empty list, for the cost of start-up.
pending_sizes=${BENCH_PENDING_SIZES:-500 5000 20000}
pending_goal_size=5000
make_pending() {
    rm -rf "$bench/pend" "$bench/held" "$bench/release"
    holder=
    if [ "$pairs" = 0 ]; then
        : >"$bench/pending.txt"
        wine "$helper" pending-set 'C:\bench\pending.txt' </dev/null || fail "could not write the pending list"
        return 0
    fi
    local g last=$((pairs / 100 - 1))
    for g in $(seq -w 0 "$last"); do
        mkdir -p "$bench/pend/$g/out"
        touch "$bench/pend/$g"/d{000..049}.txt "$bench/pend/$g"/m{000..049}.txt
    done
    seq -w 0 "$last" | awk -v step=1 -v per=50 -v names=0 -f "$here/pairs.awk" >"$bench/pending.txt"
    seq -w 0 "$last" | awk -v step=2 -v per=50 -v names=1 -f "$here/pairs.awk" >"$bench/hold.txt"
    seq -w 0 "$last" | awk -v step=2 -v per=50 -v names=0 -f "$here/pairs.awk" >"$bench/expected.txt"
    wine "$helper" pending-set 'C:\bench\pending.txt' </dev/null || fail "could not write the pending list"
    wine "$helper" hold 'C:\bench\hold.txt' 'C:\bench' >/dev/null 2>"$bench/hold.err" </dev/null &
    holder=$!
    local i
    for i in $(seq 1200); do
        [ -f "$bench/held" ] && return 0
        kill -0 "$holder" 2>/dev/null || break
        sleep 0.1
    done
    fail "the held files are not held: $(cat "$bench/hold.err")"
}

release_pending() {
    touch "$bench/release"
    [ -z "$holder" ] || wait "$holder" 2>/dev/null || true
}

# The pairs that are free are done, the held ones are pending again in their order, the backup has them all.
check_pending() {
    local left moved
    if [ "$pairs" = 0 ]; then
        [ "$(wine "$helper" pending-dump </dev/null | tr -d '\r')" = - ] || { fail "$1 left the empty list"; return 1; }
        return 0
    fi
    left=$(find "$bench/pend" -path '*/out' -prune -o -type f -print | wc -l)
    moved=$(find "$bench/pend" -path '*/out/*' -type f | wc -l)
    [ "$left" = $((pairs / 2)) ] && [ "$moved" = $((pairs / 4)) ] || {
        fail "$1 left $left sources of $((pairs / 2)) held, moved $moved of $((pairs / 4)) free"
        return 1
    }
    wine "$helper" pending-dump </dev/null | tr -d '\r' >"$bench/dump.txt"
    cmp -s "$bench/dump.txt" "$bench/expected.txt" || { fail "$1: the pending list is not the held pairs in order"; return 1; }
    local counts
    counts=$(wine "$helper" pending-count </dev/null | tr -d '\r')
    [ "$counts" = "$pairs $((2 * pairs))" ] || { fail "$1: strings in value and backup: $counts"; return 1; }
}

# Alternating runs of the program and the floor over $pairs pairs; sets m_tv, m_fl, their lists and pair_runs. The
# short lists run more often, since a start's noise of 10 ms is 20 us a pair at 500 pairs, and so does the goal's.
pending_pair() {
    local exe=$1 n who good said
    tv=() fl=()
    pair_runs=$runs
    [ "$pairs" -gt "$pending_goal_size" ] || pair_runs=$((2 * runs))
    [ "$pairs" -ge "$pending_goal_size" ] || pair_runs=$((3 * runs))
    for n in $(seq "$pair_runs"); do
        for who in $([ $((n % 2)) = 1 ] && echo "tv floor" || echo "floor tv"); do
            make_pending
            said=1
            if [ "$who" = floor ]; then
                timed "$(bench_bin_of "$exe")/floor_pending.exe"
                good=0
                [ "$out" = "$((pairs / 2)) $((pairs / 2))" ] || { fail "floor did and registered \"$out\" pairs"; said=; }
            else
                timed "$exe" /processlist
                good=$([ "$pairs" = 0 ] && echo 0 || echo 6)
            fi
            [ "$rc" = "$good" ] || fail "$who over $pairs pending pairs: exit code $rc"
            if check_pending "$who" && [ "$rc" = "$good" ] && [ -n "$said" ]; then
                [ "$who" = tv ] && tv+=("$ms") || fl+=("$ms")
            fi
            release_pending
        done
    done
    m_tv=$(median "${tv[@]}")
    m_fl=$(median "${fl[@]}")
}

[[ "$parts" == *" pending "* ]] && pending_exes=("${exes[@]}") || pending_exes=()
for exe in "${pending_exes[@]}"; do
    name=$(basename "$exe")
    pairs=0
    pending_pair "$exe"
    m_tv_empty=$m_tv m_fl_empty=$m_fl
    echo "/processlist   empty list: $name $m_tv ms $(spread "${tv[@]}"), floor $m_fl ms $(spread "${fl[@]}")"
    echo "checks: $name and floor_pending ended with exit code 0 and left no list, in ${#tv[@]} and ${#fl[@]} of $pair_runs runs"
    declare -A per_pair=()
    for pairs in $pending_sizes; do
        pending_pair "$exe"
        r=$(ratio "$m_tv" "$m_fl")
        per_pair[$pairs]=$(per_item "$m_tv" "$m_tv_empty" "$pairs")
        echo "/processlist   $pairs pairs, half held: $name $m_tv ms $(spread "${tv[@]}"), floor $m_fl ms" \
            "$(spread "${fl[@]}"); per pair past start-up: $name ${per_pair[$pairs]} us, floor" \
            "$(per_item "$m_fl" "$m_fl_empty" "$pairs") us"
        echo "checks: $name (exit code 6) and floor_pending (exit code 0, $((pairs / 2)) pairs done and $((pairs / 2))" \
            "registered again, as it printed) each left the free pairs done, the held ones pending again in their order" \
            "and all $pairs in the backup, in ${#tv[@]} and ${#fl[@]} of $pair_runs runs"
        if [ "$pairs" = "$pending_goal_size" ]; then
            echo "summary: /processlist over $pairs pairs: $name/floor = $r (goal at most 0.60: $(verdict "$r" 0.60 le))"
        else
            echo "summary: /processlist over $pairs pairs: $name/floor = $r (goal only at $pending_goal_size pairs)"
        fi
    done
    first=${pending_sizes%% *} last=${pending_sizes##* }
    if [ "$first" != "$last" ]; then
        r=$(ratio "${per_pair[$last]}" "${per_pair[$first]}")
        lin=$(awk -v r="$r" 'BEGIN { print (r != "n/a" && r >= 0.9 && r <= 1.1) ? "goal met" : "goal missed" }')
        echo "summary: /processlist time per pair, $last against $first pairs: $name = $r (goal 0.90 to 1.10: $lin)"
    fi
    unset per_pair
    # Where the time goes, apart from the timed runs (32-bit only).
    [ "$name" = trivalen.exe ] || continue
    for pairs in $pending_sizes; do
        make_pending
        read -r t_load t_clear t_exec result < <(wine "$bin/bench_parts.exe" pending </dev/null | tr -d '\r')
        check_pending bench_parts && [ "$result" = 6 ] || fail "bench_parts over the pending list: result $result"
        release_pending
        echo "/processlist   parts, $pairs pairs: loading the pairs $t_load ms, backing up and clearing $t_clear ms," \
            "running them $t_exec ms"
    done
    # The 9x/Me store's writer, line by line (a run of many writes its lines at once): a line costs more the longer
    # the file is.
    for lines in 1000 4000; do
        read -r t_first t_second < <(wine "$bin/bench_parts.exe" wininit "$lines" </dev/null | tr -d '\r')
        echo "WININIT.INI    $lines lines written one by one: the first half $t_first ms, the second $t_second ms"
    done
done
bench_stop

# --- process listing -----------------------------------------------------------------------------
# Its own script, prefix, server and Xvfb, with the programs of each executable's width; it prints its own summary.
[[ "$parts" == *" processes "* ]] && process_exes=("${exes[@]}") || process_exes=()
for exe in "${process_exes[@]}"; do
    "$here/processes.sh" "$build" "$exe" || fail "the process listing benchmark of $(basename "$exe")"
done

# --- main window ---------------------------------------------------------------------------------
# Its own script, prefix, server and Xvfb; it prints its own summary lines.
[[ "$parts" == *" window "* ]] && window_exes=("${exes[@]}") || window_exes=()
for exe in "${window_exes[@]}"; do
    "$here/main-window.sh" "$build" "$exe" || fail "the main window benchmark of $(basename "$exe")"
done
[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
