#!/usr/bin/env bash
# Restarts of the Wine prefix that carry out what was registered for the next restart.
# Usage: restart.sh <wine-run wrapper> <build folder> held|pending|reboot|wininit|system|names [executable]
# The executable under test is trivalen.exe unless named.
# The prefix is the wrapper's: $WINEPREFIX, else the build tree's own. A restart ends every Wine process
# of that prefix, so nothing else may run in it meanwhile.
set -uo pipefail

wine_run=$1
build=$2
scenario=$3
exe=$build/${4:-trivalen.exe}
bin=$build/tests/bin
reg_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager'

failures=0
holders=()

ok() { echo "ok: $*"; }
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
check() {
    local what=$1
    shift
    if "$@"; then ok "$what"; else fail "$what"; fi
}

# Every Windows program runs bounded, so a hang fails the test instead of stopping the run.
win() { timeout 60 "$wine_run" "$@" </dev/null >/dev/null 2>&1; }

drive_c=$(timeout 60 "$wine_run" winepath -u 'C:\' 2>/dev/null </dev/null)
drive_c=${drive_c%/}
if [ ! -d "$drive_c" ]; then
    echo "cannot find drive C: of the prefix"
    exit 1
fi
name=trivalen-restart-$$
work=$drive_c/$name
windir=$drive_c/windows

# A path below the work folder, as Linux and as Windows programs see it.
u() { echo "$work/$1"; }
w() {
    local rel=${1//\//\\}
    echo "C:\\$name\\$rel"
}

has() { [ "$(cat "$(u "$1")" 2>/dev/null)" = "$2" ]; }
gone() { [ ! -e "$(u "$1")" ]; }
no_pending() {
    local values
    values=$(timeout 60 "$wine_run" reg query "$reg_key" 2>/dev/null </dev/null) &&
        ! grep -q '^ *PendingFileRenameOperations[[:space:]]' <<<"$values"
}

clear_pending() {
    win reg delete "$reg_key" /v PendingFileRenameOperations /f
    win reg delete "$reg_key" /v PendingFileRenameOperations.Backup /f
}

# Starts holder.exe on a file below the work folder and waits until it holds it; with "window" the holder
# has a hidden window, which a restart started by a program ends as well.
hold() { hold_path "$(w "$1")" "${2:-}"; }
hold_path() {
    local marker
    marker=ready-${#holders[@]}
    "$wine_run" "$bin/holder.exe" "$1" "$(w "$marker")" ${2:-} </dev/null >/dev/null 2>&1 &
    holders+=($!)
    local i
    for i in $(seq 300); do
        if [ -e "$(u "$marker")" ]; then
            rm -f "$(u "$marker")"
            return 0
        fi
        sleep 0.1
    done
    fail "holder did not take $1"
    return 1
}

trivalen() {
    local want=$1
    shift
    local got=0
    win "$exe" "$@" || got=$?
    if [ "$got" = "$want" ]; then ok "trivalen $* -> $got"; else fail "trivalen $* -> $got, expected $want"; fi
}

# A restart is over once the system has run the RunOnce commands, which come after the pending operations.
# The marker command is set before each restart; "wineboot -k -r" itself returns early, because the 64-bit
# wineboot that the 32-bit one hands over to ends it with every other process.
run_once='HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce'
expect_restart() {
    rm -f "$(u restarted)"
    win reg add "$run_once" /v "$name" /d "C:\windows\system32\cmd.exe /c echo done > $(w restarted)" /f ||
        fail "cannot set the RunOnce marker"
}
wait_restart() {
    local i
    for i in $(seq 600); do
        [ -e "$(u restarted)" ] && return 0
        sleep 0.1
    done
    fail "the restart did not finish within a minute"
    return 1
}
# wineboot -k -r leaves Wine's mount manager stopped, and without it the system names no volume any more, so no
# delayed move between two folders could be registered after it; a real restart starts the services again. A new
# server does: its start-up finds the pending list that the restart used up, and the desktop is started with its
# output away from the test's, as at the start of the run.
restart_services() {
    (
        export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
        . "$(dirname "$0")/../../tools/wine-env.sh"
        stop_wineserver
        start_wineserver
        start_desktop
    )
}
restart() {
    expect_restart
    timeout 120 "$wine_run" wineboot -k -r </dev/null >/dev/null 2>&1 || fail "wineboot -k -r"
    wait_restart
    restart_services
}

# WININIT.INI and WININIT.BAK of the prefix, found whatever the case of their names on the Linux side,
# and put back as they were.
windows_file() { find "$windir" -maxdepth 1 -iname "$1" -print -quit; }
saved_wininit=()
save_wininit() {
    local f path
    for f in wininit.ini wininit.bak; do
        path=$(windows_file $f)
        if [ -n "$path" ]; then
            mv "$path" "$work/saved-$f"
            saved_wininit+=("$f")
        fi
    done
}
restore_wininit() {
    local f path
    for f in wininit.ini wininit.bak; do
        path=$(windows_file $f)
        [ -n "$path" ] && rm -f "$path"
    done
    for f in "${saved_wininit[@]}"; do mv "$work/saved-$f" "$windir/$f"; done
}

cleanup() {
    local pid
    for pid in "${holders[@]}"; do kill "$pid" 2>/dev/null; done
    clear_pending
    win reg delete "$run_once" /v "$name" /f
    [ "$scenario" = wininit ] && restore_wininit
    rm -f "$windir/system32/$name.txt" "$windir/syswow64/$name.txt"
    rm -rf "$work"
}

scenario_held() {
    mkdir -p "$(u other)" "$(u F/S)"
    echo new >"$(u new.txt)"
    echo old >"$(u replaced.txt)"
    echo delete >"$(u deleted.txt)"
    echo move >"$(u moved.txt)"
    echo rename >"$(u renamed.txt)"
    echo free >"$(u F/free.txt)"
    echo held >"$(u F/S/held.txt)"
    local f
    for f in replaced.txt deleted.txt moved.txt renamed.txt F/S/held.txt; do hold "$f" || return; done

    trivalen 6 "$(w new.txt)" "$(w replaced.txt)"
    trivalen 6 "$(w deleted.txt)"
    trivalen 6 "$(w moved.txt)" "$(w other/moved.txt)"
    trivalen 6 "$(w renamed.txt)" "$(w renamed-now.txt)"
    trivalen 6 "$(w F)"
    local untouched=yes
    has replaced.txt old && has deleted.txt delete && has moved.txt move && has renamed.txt rename &&
        has F/S/held.txt held || untouched=no
    check "before the restart the held files are untouched" test $untouched = yes

    restart
    check "replace: the target has the source's data" has replaced.txt new
    check "replace: the source is used up" gone new.txt
    check "delete: the file is gone" gone deleted.txt
    check "move: the file is in the other folder" has other/moved.txt move
    check "move: the old name is gone" gone moved.txt
    check "rename: the file has its new name" has renamed-now.txt rename
    check "rename: the old name is gone" gone renamed.txt
    check "folder delete: the folder is gone" gone F
    check "the pending list is used up" no_pending
}

# /processlist over a list as the system keeps it: a chain whose first source is held, and a pair whose path a legacy
# ANSI code page cannot spell: under the program's UTF-8 it is moved at once, by the build that runs under the
# system's code page (as Windows before 10 version 1903 runs it) it is kept for the restart. The restart must carry
# out all of it, in the list's order.
scenario_pending() {
    echo one >"$(u a.txt)"
    echo old >"$(u c.txt)"
    echo hangul >"$(u 한글.txt)"
    hold a.txt || return
    local p='\??\'
    win reg add "$reg_key" /v PendingFileRenameOperations /t REG_MULTI_SZ \
        /d "$p$(w a.txt)\\0$p$(w b.txt)\\0$p$(w b.txt)\\0!$p$(w c.txt)\\0$p$(w 한글.txt)\\0$p$(w moved.txt)" /f ||
        fail "cannot write the pending list"

    trivalen 6 /processlist
    local untouched=yes
    has a.txt one && has c.txt old || untouched=no
    check "before the restart the chain has not moved" test $untouched = yes
    if [ "$(basename "$exe")" = trivalen_syscp.exe ]; then
        check "the pair the code page cannot spell: kept for the restart" has 한글.txt hangul
    else
        check "the pair of any name: moved at once" has moved.txt hangul
    fi

    restart
    check "chain: the last target has the first source's data" has c.txt one
    check "chain: the first source is used up" gone a.txt
    check "chain: the name between is gone" gone b.txt
    check "the pair the code page cannot spell: moved" has moved.txt hangul
    check "the pair the code page cannot spell: its source is gone" gone 한글.txt
    check "the pending list is used up" no_pending
}

# Names that no legacy code page spells but UTF-8, and paths past MAX_PATH: held files registered and carried out by
# the restart, and a five-level tree of 60-character folders deleted at once and, with a held file at its bottom,
# finished by the restart with nothing left.
name60() {
    local n=$1 name
    name="Данные-한글😀-$n-"
    while [ "${#name}" -lt 59 ]; do name+=é; done
    echo "$name"
}
make_tree() {
    local path=$1 n
    mkdir -p "$(u "$path")"
    for n in 1 2 3 4 5; do
        path+=/$(name60 "$n")
        mkdir -p "$(u "$path")"
        echo "level $n" >"$(u "$path/Ünïcödé 中文.txt")"
    done
    echo "$path/Ünïcödé 中文.txt"
}
scenario_names() {
    export LC_ALL=C.UTF-8
    mkdir -p "$(u Данные)"
    echo new >"$(u 'Ünïcödé 中文.txt')"
    echo old >"$(u 한글😀.txt)"
    echo delete >"$(u Данные/한글😀.txt)"
    echo move >"$(u 'm-Ünïcödé 中文.txt')"
    local f
    for f in 한글😀.txt Данные/한글😀.txt 'm-Ünïcödé 中文.txt'; do hold "$f" || return; done
    trivalen 6 "$(w 'Ünïcödé 中文.txt')" "$(w 한글😀.txt)"
    trivalen 6 "$(w Данные/한글😀.txt)"
    trivalen 6 "$(w 'm-Ünïcödé 中文.txt')" "$(w 'Данные/m-Ünïcödé 中文.txt')"

    local deep
    deep=$(make_tree tree)
    trivalen 5 "$(w tree)"
    check "the tree without a held file is deleted at once" gone tree
    deep=$(make_tree tree)
    check "the deepest file lies past MAX_PATH" test "${#deep}" -gt 300
    hold "$deep" || return
    trivalen 6 "$(w tree)"
    check "before the restart the held file is there" has "$deep" "level 5"
    local long=long/$(name60 1)/$(name60 2)/$(name60 3)/$(name60 4)/$(name60 5)
    mkdir -p "$(u "$long")"
    long+=/replaced.txt
    echo long >"$(u long-source.txt)"
    echo old >"$(u "$long")"
    hold "$long" || return
    trivalen 6 "$(w long-source.txt)" "$(w "$long")"

    restart
    check "replace: the target has the source's data" has 한글😀.txt new
    check "replace: the source is used up" gone 'Ünïcödé 中文.txt'
    check "delete: the file is gone" gone Данные/한글😀.txt
    check "move: the file is in the other folder" has 'Данные/m-Ünïcödé 中文.txt' move
    check "move: the old name is gone" gone 'm-Ünïcödé 中文.txt'
    check "the tree with a held file is gone after the restart" gone tree
    check "replace past MAX_PATH: the target has the source's data" has "$long" long
    check "replace past MAX_PATH: the source is used up" gone long-source.txt
    check "the pending list is used up" no_pending
}

scenario_reboot() {
    if [ -z "${DISPLAY:-}" ]; then
        echo "skipped: Wine ends programs at a restart only through their windows, which need a display"
        exit 77
    fi
    local switch n=0
    for switch in /reboot /REBOOTNOW /rebo -REB /; do
        n=$((n + 1))
        echo "source $n" >"$(u source-$n.txt)"
        echo "target $n" >"$(u target-$n.txt)"
        hold "target-$n.txt" window || return
        expect_restart
        trivalen 6 "$switch" "$(w source-$n.txt)" "$(w target-$n.txt)"
        # The restart runs on after trivalen.exe has ended.
        wait_restart || return
        check "$switch: the restart replaced the held target" has "target-$n.txt" "source $n"
        check "$switch: the source is used up" gone "source-$n.txt"
    done
    check "the pending list is used up" no_pending
}

scenario_wininit() {
    save_wininit
    mkdir -p "$(u 'Sub Folder')"
    echo one >"$(u 'Long Name One.txt')"
    echo two >"$(u 'Long Name Two.txt')"
    echo old >"$(u 'Replaced File.txt')"
    echo three >"$(u 'Deleted File.txt')"
    local got=0
    win "$bin/wininit_writer.exe" "$(w 'Long Name One.txt')" "$(w 'Sub Folder/Moved Here.txt')" || got=$?
    win "$bin/wininit_writer.exe" "$(w 'Long Name Two.txt')" "$(w 'Replaced File.txt')" || got=$?
    win "$bin/wininit_writer.exe" "$(w 'Deleted File.txt')" || got=$?
    local ini written lines
    ini=$(windows_file wininit.ini)
    written=$(cat "$ini" 2>/dev/null)
    lines=$(grep -c = "$ini" 2>/dev/null)
    echo "$written"
    check "the writer wrote three lines" test "$got" = 0 -a "${lines:-0}" = 3

    restart
    check "move: the file is in the other folder" has 'Sub Folder/Moved Here.txt' one
    check "move: the old name is gone" gone 'Long Name One.txt'
    check "replace: the target has the source's data" has 'Replaced File.txt' two
    check "replace: the source is gone" gone 'Long Name Two.txt'
    check "delete: the file is gone" gone 'Deleted File.txt'
    check "wininit.ini is gone" test -z "$(windows_file wininit.ini)"
    check "wininit.bak holds what was written" test "$(cat "$(windows_file wininit.bak)" 2>/dev/null)" = "$written"
}

# A held file in the real system folder (the 32-bit holder reaches it as sysnative), replaced through the name
# C:\windows\system32 that the user gives: the restart replaces the real file, the 32-bit twin stays.
scenario_system() {
    local real=$windir/system32/$name.txt twin=$windir/syswow64/$name.txt
    echo old >"$real"
    echo twin >"$twin"
    echo new >"$(u new.txt)"
    hold_path "C:\\windows\\sysnative\\$name.txt" || return

    trivalen 6 "$(w new.txt)" "C:\\windows\\system32\\$name.txt"
    check "before the restart the real file is untouched" test "$(cat "$real")" = old
    restart
    check "the real file has the source's data" test "$(cat "$real" 2>/dev/null)" = new
    check "the 32-bit twin is untouched" test "$(cat "$twin" 2>/dev/null)" = twin
    check "the source is used up" gone new.txt
    check "the pending list is used up" no_pending
}

trap cleanup EXIT
mkdir -p "$work"
clear_pending
case $scenario in
held | pending | reboot | wininit | system | names) "scenario_$scenario" ;;
*)
    echo "unknown scenario $scenario"
    exit 2
    ;;
esac
echo "$failures failure(s)"
[ "$failures" = 0 ]
