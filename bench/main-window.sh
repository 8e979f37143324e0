#!/usr/bin/env bash
# Benchmarks of the main window under Wine and a private Xvfb: usage main-window.sh <build folder> [<exe>]
#   Start-up with 10 000 pending pairs against start-up with none (goal: at most twice as long); the folder-delete
#   add command over a folder of 20 000 files against a floor that walks the folder and inserts a row for each item
#   into a list view of the same styles with redrawing off (goal: at most 1.5 times; the command runs in
#   bench_add_folder, built from the product's own libraries, and both are of the executable's width and carry its
#   manifest, common controls 6); Apply over 2 000 pending deletes against a floor that backs up and clears the
#   pending list and deletes the files, both timed inside their process from the start of the work to its end (goal:
#   at most 1.5 times). BENCH_RUNS (default 5) runs of each, alternating, median reported. Uses run.sh's prefix with
#   a server of its own, started with the display.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=${1:-build}
. "$here/common.sh"
bench_prefix bench-wineprefix
rows=${BENCH_STARTUP_ROWS:-10000}
apply_rows=2000
add_files=20000
exe=$(realpath "${2:-$build/trivalen.exe}")
name=$(basename "$exe")
driver="$build/bench/window-driver.exe"
helper="$build/bench/bench-helper.exe"
# The programs of the executable's width.
bits_bench=$(bench_bin_of "$exe")
adder="$bits_bench/bench_add_folder.exe"
floor="$bits_bench/floor_list_insert.exe"
apply_floor="$bits_bench/floor_apply.exe"
work="$WINEPREFIX/drive_c/bench-window"
win_work='C:\bench-window'
# A copy of the program, so that the log that Apply writes beside it stays inside the bench's folder.
win_exe="$win_work\\bin\\$name"

for f in "$exe" "$driver" "$adder" "$floor" "$apply_floor" "$helper"; do
    [ -f "$f" ] || { echo "missing $f: run make build" >&2; exit 1; }
done

bench_cleanup() {
    wine "$driver" pending-clear >/dev/null 2>&1 </dev/null || true
    wine "$driver" unmanaged "$name" off >/dev/null 2>&1 </dev/null || true
    wine "$driver" unmanaged bench_add_folder.exe off >/dev/null 2>&1 </dev/null || true
}
bench_start display

# Runs the driver; sets ms (empty when the run failed) and rc.
drive() {
    local out
    rc=0
    out=$(timeout 1200 wine "$driver" "$@" 2>"$work/driver.err" </dev/null) || rc=$?
    ms=$(printf '%s\n' "$out" | tr -d '\r' | tail -n 1)
    if [ "$rc" != 0 ] || ! [[ "$ms" =~ ^[0-9]+$ ]]; then
        fail "window-driver $*: exit code $rc; $(tr -d '\r' <"$work/driver.err" | tail -n 3 | tr '\n' ' ')"
        ms=
    fi
}




make_files() {
    rm -rf "${work:?}/$1"
    mkdir -p "$work/$1"
    seq -f "$work/$1/f%05g.txt" 0 $(($2 - 1)) | xargs touch
}

check_gone() {
    local left
    left=$(find "$work/apply" -type f | wc -l)
    [ "$left" = 0 ] || { fail "$1 left $left of $apply_rows files"; return 1; }
}

rm -rf "$work"
mkdir -p "$work/bin"
cp "$exe" "$work/bin/$name"
wine "$driver" unmanaged "$name" on </dev/null || fail "could not take the windows from the window manager"
wine "$driver" unmanaged bench_add_folder.exe on </dev/null || fail "could not take the windows from the window manager"
wine "$driver" pending-clear </dev/null || fail "could not clear the pending list"
# The first window of a server pays for loading the display driver and the fonts.
drive startup "$win_exe" 0

# --- start-up ------------------------------------------------------------------------------------
echo "main window: start-up, $runs runs of each kind"
make_files rows "$rows"
st_empty=() st_rows=()
for n in $(seq "$runs"); do
    wine "$driver" pending-clear </dev/null || fail "could not clear the pending list"
    drive startup "$win_exe" 0
    [ -z "$ms" ] || st_empty+=("$ms")
    wine "$driver" pending-deletes "$win_work\\rows" "$rows" </dev/null || fail "could not write the pending list"
    drive startup "$win_exe" "$rows"
    [ -z "$ms" ] || st_rows+=("$ms")
done
wine "$driver" pending-clear </dev/null || true
# Where the start-up's time goes: the existence check of each pending source, and inserting the rows.
query_us=() insert_us=()
for n in $(seq "$runs"); do
    out=$(wine "$helper" query-time "$win_work\\rows" "$rows" 2>/dev/null </dev/null | tr -d '\r') || true
    [[ "$out" =~ ^[0-9]+$ ]] && query_us+=($((out / 1000)))
    out=$(bench_wine "$floor" "$rows" 2>/dev/null </dev/null | tr -d '\r') || true
    read -r got us major <<<"$out" || true
    [ "${got:-}" = "$rows" ] && insert_us+=($((us / 1000)))
done

# --- Apply ---------------------------------------------------------------------------------------
echo "main window: Apply, $runs runs of each kind"
tv_apply=() fl_apply=()
for n in $(seq "$runs"); do
    for who in $([ $((n % 2)) = 1 ] && echo "tv floor" || echo "floor tv"); do
        make_files apply "$apply_rows"
        wine "$driver" pending-deletes "$win_work\\apply" "$apply_rows" </dev/null || fail "could not write the pending list"
        if [ "$who" = tv ]; then
            drive apply "$win_exe" "$apply_rows"
            check_gone trivalen && [ -n "$ms" ] && tv_apply+=("$ms")
        else
            out=$(bench_wine "$apply_floor" 2>/dev/null </dev/null | tr -d '\r') || true
            read -r deleted left us <<<"$out" || true
            if [ "${deleted:-}" = "$apply_rows" ] && [ "${left:-}" = 0 ] && check_gone floor_apply; then
                fl_apply+=($((us / 1000)))
            else
                fail "floor_apply: \"$out\" (files deleted, files left, microseconds)"
            fi
        fi
        wine "$driver" pending-clear </dev/null || true
    done
done

# --- folder-delete add ----------------------------------------------------------------------------
# The command's rows: the folder's files and the folder itself.
add_us=() floor_us=() expand_us=() walk_us=()
echo "main window: folder-delete add, $runs runs of each kind"
make_files add "$add_files"
for n in $(seq "$runs"); do
    for who in $([ $((n % 2)) = 1 ] && echo "tv floor" || echo "floor tv"); do
        if [ "$who" = tv ]; then
            out=$(timeout 1200 "$(wine_of "$adder")" "$adder" "$win_work\\add" $((add_files + 1)) 2>"$work/add.err" </dev/null) || true
            read -r got us expand major <<<"$(printf '%s' "$out" | tr -d '\r')" || true
        else
            out=$(timeout 1200 "$(wine_of "$floor")" "$floor" $((add_files + 1)) "$win_work\\add" 2>"$work/add.err" </dev/null) || true
            read -r got us major <<<"$(printf '%s' "$out" | tr -d '\r')" || true
        fi
        if [ "${got:-}" = $((add_files + 1)) ] && [[ "${us:-}" =~ ^[0-9]+$ ]] && [ "${major:-}" = 6 ]; then
            if [ "$who" = tv ]; then
                add_us+=($((us / 1000)))
                expand_us+=($((expand / 1000)))
            else
                floor_us+=($((us / 1000)))
            fi
        else
            fail "folder-delete add ($who): \"$out\" $(tr -d '\r' <"$work/add.err" | tail -n 2 | tr '\n' ' ')"
        fi
    done
    # The walk that the command cannot do without and the floor does not make: one FindFirstFileA listing.
    out=$(wine "$helper" walk-time "$win_work\\add" 2>/dev/null </dev/null | tr -d '\r') || true
    [[ "$out" =~ ^[0-9]+$ ]] && walk_us+=($((out / 1000)))
done

m_empty=$(median "${st_empty[@]}")
m_rows=$(median "${st_rows[@]}")
m_apply=$(median "${tv_apply[@]}")
m_fl_apply=$(median "${fl_apply[@]}")
r_start=$(ratio "$m_rows" "$m_empty")
r_apply=$(ratio "$m_apply" "$m_fl_apply")
echo "start-up       nothing pending: $name $m_empty ms $(spread "${st_empty[@]}") (process start to settled dialog)"
echo "start-up       $rows pending: $name $m_rows ms $(spread "${st_rows[@]}") (process start to rows and question 14)"
echo "start-up       parts: the sources' existence checks $(median "${query_us[@]}") ms $(spread "${query_us[@]}")," \
    "$rows rows inserted with redrawing off $(median "${insert_us[@]}") ms $(spread "${insert_us[@]}")"
echo "checks: the dialog showed 0 rows and no box, and $rows rows and question 14, the pending list kept as it was," \
    "in ${#st_empty[@]} and ${#st_rows[@]} of $runs runs"
echo "summary: start-up with $rows pending pairs: $name/with none = $r_start (goal at most 2: $(verdict "$r_start" 2 le))"
if [ ${#add_us[@]} -gt 0 ]; then
    m_add=$(median "${add_us[@]}")
    m_floor=$(median "${floor_us[@]}")
    r_add=$(ratio "$m_add" "$m_floor")
    echo "folder add     $add_files files: $name $m_add ms $(spread "${add_us[@]}") (command to the last row drawn)," \
        "floor $m_floor ms $(spread "${floor_us[@]}"); the expansion alone (walk and entries, timed apart)" \
        "$(median "${expand_us[@]}") ms $(spread "${expand_us[@]}"), a bare listing of the folder" \
        "$(median "${walk_us[@]}") ms $(spread "${walk_us[@]}")"
    echo "checks: the command's list and the floor's held all $((add_files + 1)) rows (the files and the folder), drawn" \
        "with common controls 6 in both, in ${#add_us[@]} and ${#floor_us[@]} of $runs runs"
    echo "summary: folder-delete add of $add_files files: $name/floor = $r_add (goal at most 1.5: $(verdict "$r_add" 1.5 le))"
fi
echo "Apply          $apply_rows pending deletes: $name $m_apply ms $(spread "${tv_apply[@]}") (Apply command to summary)," \
    "floor $m_fl_apply ms $(spread "${fl_apply[@]}") (backup and clearing of the list and the deletes, inside its process)"
echo "checks: Apply's summary reported $apply_rows files done and the floor deleted $apply_rows with none left; all" \
    "files gone after each, in ${#tv_apply[@]} and ${#fl_apply[@]} of $runs runs"
echo "summary: Apply over $apply_rows deletes: $name/floor = $r_apply (goal at most 1.5: $(verdict "$r_apply" 1.5 le))"
[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
