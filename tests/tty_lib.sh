# Runs placardsmith in a real terminal emulator (tmux, 80x25 unless TTY_SIZE
# says another COLUMNSxROWS) for the end-to-end
# tests: start it in a fresh folder, wait for texts, type keys, read the screen,
# and learn its exit code and whether it gave the terminal back as it was.
# Sourced by tests/e2e_tty_*.sh with the arguments of tests/e2e_lib.sh, on
# which it builds; the work folder holds the example fixture.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh" "$@"
# The terminal server's socket, in the log folder, so that it goes with it
# (tmux leaves its socket behind when it ends).
TMUX_SOCKET=$LOG/tmux
TTY_SIZE=${TTY_SIZE:-80x25}
AT_EXIT+=("tmux -S $(printf '%q' "$TMUX_SOCKET") kill-server 2>/dev/null")
# A test killed outright (ctest's timeout sends SIGKILL) runs no clean-up: a
# watcher outside the test's process tree, which such a kill spares, stops
# the terminal server, and whatever still runs in it, once the test's shell
# is gone. A test that ends as it should ends the watcher itself.
setsid -f bash -c 'echo $$ >"$3"; tail --pid="$1" -s 0.1 -f /dev/null; tmux -S "$2" kill-server 2>/dev/null' \
    watcher "$$" "$TMUX_SOCKET" "$LOG/watcher" </dev/null >/dev/null 2>&1
AT_EXIT+=("[ -s $(printf '%q' "$LOG/watcher") ] && kill -- -\$(cat $(printf '%q' "$LOG/watcher")) 2>/dev/null")
fixture

fail() {
    echo "FAIL: ${CASE:+$CASE: }$*" >&2
    echo "--- screen:" >&2
    screen_text >&2
    FAILED=1
}

# The program as the pane's shell starts it, through PREFIX (see unprivileged).
program() {
    local word line=""
    for word in "${PREFIX[@]}" "$RUN_BIN"; do line+="$(printf '%q' "$word") "; done
    printf '%s' "${line% }"
}

# Starts "placardsmith ARGS..." in the work folder inside a new terminal.
# The pane's shell notes the terminal settings before and after, and the exit code.
start() {
    local args=""
    for a in "$@"; do args+=" $(printf '%q' "$a")"; done
    start_command "$(program)$args"
}

# The redirection of standard error into the harness's LOG, for expect_reason.
to_log() { printf '2> %q' "$LOG/err"; }
# expect_reason TEXT...: the run's standard error, redirected by to_log, is
# one line that holds every TEXT.
expect_reason() { ERR=$(cat "$LOG/err"); expect_stderr "$@"; }

# Like start, with a whole shell command line (for redirections).
# After the command the pane stays, so that its last screen can be read, for
# as long as the test's shell lives: not until a hang-up, which the command
# may have told the pane's shell to ignore.
start_command() {
    rm -f "$WORK/.exit" "$WORK/.stty-before" "$WORK/.stty-after"
    local script="cd $(printf '%q' "$WORK") && stty -g > .stty-before; $1; echo \$? > .exit.tmp; stty -g > .stty-after; mv .exit.tmp .exit; exec tail --pid=$$ -s 0.1 -f /dev/null"
    tmux -S "$TMUX_SOCKET" -f /dev/null new-session -d -x "${TTY_SIZE%x*}" -y "${TTY_SIZE#*x}" -s main "bash -c $(printf '%q' "$script")"
}

screen_text() { tmux -S "$TMUX_SOCKET" capture-pane -p -t main; }
screen_colors() { tmux -S "$TMUX_SOCKET" capture-pane -p -e -t main; }
# Row N (1-based) of the screen as text.
screen_row() { screen_text | sed -n "${1}p"; }
cursor_visible() { tmux -S "$TMUX_SOCKET" display -p -t main '#{cursor_flag}'; }
keys() { tmux -S "$TMUX_SOCKET" send-keys -t main "$@"; }
literal() { tmux -S "$TMUX_SOCKET" send-keys -t main -l "$1"; }
# The program's process id: the pane shell's child.
program_pid() { pgrep -P "$(tmux -S "$TMUX_SOCKET" display -p -t main '#{pane_pid}')" | head -1; }

# Waits up to SECONDS (default 20) until the screen shows the text.
wait_for() {
    local text=$1 limit=${2:-20} waited=0
    while ! screen_text | grep -qF -- "$text"; do
        sleep 0.05
        waited=$((waited + 1))
        if [ "$waited" -ge $((limit * 20)) ]; then
            fail "the screen never showed: $text"
            return 1
        fi
    done
}

# Waits up to SECONDS (default 30) for the program to end; prints its exit code.
wait_exit() {
    local limit=${1:-30} waited=0
    while [ ! -f "$WORK/.exit" ]; do
        sleep 0.05
        waited=$((waited + 1))
        if [ "$waited" -ge $((limit * 20)) ]; then
            echo timeout
            return
        fi
    done
    cat "$WORK/.exit"
}

expect_exit() {
    local want=$1 got
    got=$(wait_exit "${2:-30}")
    [ "$got" = "$want" ] || fail "exit code $got, expected $want"
}

expect_terminal_restored() {
    [ -f "$WORK/.stty-after" ] || { fail "no terminal settings after the run"; return; }
    cmp -s "$WORK/.stty-before" "$WORK/.stty-after" || fail "terminal settings changed: $(cat "$WORK/.stty-before") -> $(cat "$WORK/.stty-after")"
    [ "$(cursor_visible)" = 1 ] || fail "cursor hidden after the run"
}

expect_row() {
    local row=$1 text=$2 got
    got=$(screen_row "$row")
    [[ "$got" == *"$text"* ]] || fail "row $row is '$got', expected it to hold '$text'"
}

# Row N's text must begin at column COL (1-based).
expect_at() {
    local row=$1 col=$2 text=$3 got
    got=$(screen_row "$row")
    [ "${got:$((col - 1)):${#text}}" = "$text" ] || fail "row $row: '$text' not at column $col in '$got'"
}

stop_session() { tmux -S "$TMUX_SOCKET" kill-server 2>/dev/null; }

