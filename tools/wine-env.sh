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
    if [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -f "$WINEPREFIX/.trivalen-ready" ]; then
        echo "creating Wine prefix $WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        # Made under the Chinese locale whatever the caller chose, as the tests expect it.
        LC_ALL=zh_CN.UTF-8 wineboot -i >/dev/null 2>&1 </dev/null
        touch "$WINEPREFIX/.trivalen-ready"
    fi
    # A prefix made before the faces of today gets them once.
    if [ "$(cat "$WINEPREFIX/.trivalen-faces" 2>/dev/null)" != "$dialog_faces" ]; then
        map_dialog_faces
        # The server must be gone before a persistent one is started; one that stays belongs to another run.
        timeout 30 wineserver -w || true
        echo "$dialog_faces" >"$WINEPREFIX/.trivalen-faces"
    fi
    provide_marlett
}

# The dialogs' faces, for every program of a prefix, so that the pictures show what make run shows. The Chinese
# template's 宋体 is WenQuanYi Zen Hei, without which Wine falls back to a face without Chinese glyphs. Wine sets the
# system's dialog face itself whenever the code page changes: SimSun (mapped to the same) under 936, and Tahoma, which
# it does not have here, under any other; Tahoma is DejaVu Sans, whose Latin letters are sharp at that size, with the
# Chinese glyphs linked from WenQuanYi Zen Hei.
dialog_faces="宋体,SimSun,MS Shell Dlg,MS Shell Dlg 2=WenQuanYi Zen Hei; Tahoma=DejaVu Sans+WenQuanYi Zen Hei"
map_dialog_faces() {
    local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion' face
    for face in 宋体 SimSun "MS Shell Dlg" "MS Shell Dlg 2"; do
        LC_ALL=zh_CN.UTF-8 wine reg add "$key\FontSubstitutes" /v "$face" /d "WenQuanYi Zen Hei" /f \
            >/dev/null 2>&1 </dev/null
    done
    wine reg add "$key\FontSubstitutes" /v Tahoma /d "DejaVu Sans" /f >/dev/null 2>&1 </dev/null
    wine reg add "$key\FontLink\SystemLink" /v "DejaVu Sans" /t REG_MULTI_SZ /d "wqy-zenhei.ttc,WenQuanYi Zen Hei" \
        /f >/dev/null 2>&1 </dev/null
}

# Wine draws the symbols of the caption buttons with the Marlett font. Debian's Wine ships it (fonts-wine) but does
# not load it from there: without a copy in the prefix's Fonts folder the buttons show the letters "0 1 r".
provide_marlett() {
    local fonts="$WINEPREFIX/drive_c/windows/Fonts" font=/usr/share/wine/fonts/marlett.ttf
    [ -f "$fonts/marlett.ttf" ] || [ ! -f "$font" ] || { mkdir -p "$fonts" && cp "$font" "$fonts/"; }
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
