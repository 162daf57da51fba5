# A private X server for the tests that show windows; sourced by scripts/test.

# JUCE 7 looks these atoms up only if they exist already and then sets window properties with
# them, which a fresh server without a window manager refuses with BadAtom.
juce_window_atoms=(
    WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE
    _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO
    _NET_WM_STATE _NET_WM_STATE_HIDDEN _MOTIF_WM_HINTS _NET_WM_ALLOWED_ACTIONS
)

xvfb_pid=""

# Starts Xvfb on a free display and exports DISPLAY for everything run after it.
start_xvfb() {
    local display_file
    display_file=$(mktemp)

    # -noreset keeps the atoms below when the last client disconnects.
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 3>"$display_file" 2>/dev/null &
    xvfb_pid=$!

    local waited=0
    while [ ! -s "$display_file" ]; do
        if ! kill -0 "$xvfb_pid" 2>/dev/null || [ $waited -ge 100 ]; then
            echo "Xvfb did not start" >&2
            rm -f "$display_file"
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done

    export DISPLAY=":$(head -n 1 "$display_file")"
    rm -f "$display_file"

    local atom
    for atom in "${juce_window_atoms[@]}"; do
        xprop -root -f _PENDRIFT_ATOM 32a -set _PENDRIFT_ATOM "$atom"
    done
    xprop -root -remove _PENDRIFT_ATOM
}

stop_xvfb() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    fi
}
