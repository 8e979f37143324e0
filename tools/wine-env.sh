# Sourced by the scripts and by the build tree's wine-run: the one place that sets the Wine environment.
caller_lc_all=${LC_ALL:-}
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export LC_ALL=zh_CN.UTF-8

# The program is Chinese under a Chinese interface language and English under any other; Wine takes the
# language from LC_ALL. Scripts that show the program to a person follow the caller's LC_ALL (or TRIVALEN_LC_ALL), and
# zh_CN.UTF-8 when neither is set; the tests choose theirs per test.
use_caller_locale() {
    export LC_ALL="${TRIVALEN_LC_ALL:-${caller_lc_all:-zh_CN.UTF-8}}"
}

# True when the chosen locale gives the Chinese texts.
chinese_locale() {
    case "$LC_ALL" in zh_CN*|zh_SG*) return 0 ;; *) return 1 ;; esac
}

# Exports WINEPREFIX and creates that prefix once: usage use_prefix <prefix folder>
use_prefix() {
    export WINEPREFIX
    WINEPREFIX=$(realpath -m "$1")
    [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/.trivalen-ready" ] && return 0
    echo "creating Wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # Made under the Chinese locale whatever the caller chose, as the tests expect it.
    LC_ALL=zh_CN.UTF-8 wineboot -i >/dev/null 2>&1 </dev/null
    # The dialogs' font; without a mapping Wine falls back to a face without Chinese glyphs.
    local face
    for face in 宋体 SimSun "MS Shell Dlg" "MS Shell Dlg 2"; do
        LC_ALL=zh_CN.UTF-8 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
            /v "$face" /d "WenQuanYi Zen Hei" /f >/dev/null 2>&1 </dev/null
    done
    wineserver -w
    touch "$WINEPREFIX/.trivalen-ready"
}

# Starts a persistent wineserver for the prefix unless one runs; a new server carries out the pending
# operations at once, as a restart would, so tests keep one server from start to end.
start_wineserver() {
    wineserver -p >/dev/null 2>&1 </dev/null &
    wait $! 2>/dev/null || true
}

# Starts the prefix's services and its desktop window process with their output redirected. Started on demand
# by the first program that makes a window, the desktop would inherit that program's output and keep the
# test runner waiting for it to close.
start_desktop() {
    # rundll32 makes a window and ends, leaving the desktop process running.
    wine rundll32.exe user32.dll,GetFocus >/dev/null 2>&1 </dev/null || true
}

stop_wineserver() {
    wineserver -k >/dev/null 2>&1 </dev/null || true
}

# Starts Xvfb on the first free display and exports DISPLAY; sets xvfb_pid.
start_xvfb() {
    local n
    for n in $(seq 90 199); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
    done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
    xvfb_pid=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$n" ] && return 0
        sleep 0.1
    done
    echo "Xvfb did not start on :$n" >&2
    return 1
}

# Ends the wineserver and the Xvfb that start_xvfb started.
stop_wineserver_and_xvfb() {
    stop_wineserver
    [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null || true
}
