#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian package and uses it as a user would: the installed program, started with
# its desktop entry's command under Xvfb by a user who may not write its program folder, saves
# a note through real key presses and mouse clicks, and the note turns up in that user's data
# folder, private.
#
# As root the package is installed with dpkg -i and removed afterwards, and the program runs as
# nobody; otherwise (or when a sealbook package is installed already, which must not be touched)
# the package is unpacked into a scratch root whose program folder is made read-only.
#   tests/package/install.sh OUTDIR
set -euo pipefail
out="$1"
deb="$(ls "$out"/sealbook_*.deb)"
scratch="$(mktemp -d /tmp/sealbook-package.XXXXXX)"
chmod 755 "$scratch"

# dpkg, waiting (bounded) while another package tool holds its lock.
dpkg_waiting() {
    local output
    for ((try = 0; try < 60; try++)); do
        if output="$(dpkg "$@" 2>&1)"; then return 0; fi
        grep -q 'lock' <<<"$output" || break
        sleep 2
    done
    echo "$output" >&2
    return 1
}

installed=0 xvfb_pid="" app_pid=""
cleanup() {
    [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    [ "$installed" = 0 ] || dpkg_waiting -r sealbook || echo "warning: dpkg -r sealbook failed" >&2
    chmod -R u+w "$scratch" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -s "$scratch/app.log" ]; then sed 's/^/  sealbook: /' "$scratch/app.log" >&2; fi
    exit 1
}
# wait_for SECONDS WHAT COMMAND...: polls COMMAND ten times a second, up to the bound.
wait_for() {
    local tries=$(($1 * 10)) what="$2"
    shift 2
    for ((i = 0; i < tries; i++)); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    fail "no $what after $((tries / 10)) s"
}

# --- Install -------------------------------------------------------------------------------
if [ "$(id -u)" = 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    owner=nobody
else
    as_user=()
    owner="$(id -un)"
fi
if [ "$(id -u)" = 0 ] && ! dpkg -s sealbook >/dev/null 2>&1; then
    dpkg_waiting -i "$deb" || fail "dpkg -i $deb"
    installed=1
    root=""
else
    root="$scratch/root"
    dpkg-deb -x "$deb" "$root"
    chmod -R a-w "$root/usr/lib/sealbook"
fi
program_folder="$root/usr/lib/sealbook"
before="$(ls -A "$program_folder")"

home="$scratch/home"
mkdir -p "$home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
[ "$owner" = "$(id -un)" ] || chown "$owner:" "$home" "$scratch/runtime"
if [ -w "$program_folder" ] && [ "$owner" = "$(id -un)" ]; then
    fail "this user can write the read-only program folder; nothing to test"
fi

# The command of the installed desktop entry, found on the PATH the package fills.
exec_line="$(sed -n 's/^Exec=//p' "$root/usr/share/applications/sealbook.desktop")"
[ "$exec_line" = sealbook ] || fail "unexpected desktop entry command: $exec_line"
user_env=(env -i "HOME=$home" "PATH=$root/usr/bin:/usr/bin:/bin" "XDG_RUNTIME_DIR=$scratch/runtime"
          QT_QPA_PLATFORM=xcb LANG=C.UTF-8)

# --- Start ---------------------------------------------------------------------------------
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
wait_for 20 "X display" test -s "$scratch/display"
export DISPLAY=":$(head -n1 "$scratch/display")"

"${as_user[@]}" "${user_env[@]}" "DISPLAY=$DISPLAY" $exec_line >"$scratch/app.log" 2>&1 &
app_pid=$!

find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
window_shown() { [ -n "$(find_window "$1")" ]; }
window_gone() { [ -z "$(find_window "$1")" ]; }

# The information window opens first: its document comes from the program folder, since the
# user has no copy of their own. "Chiudi" lies centred in the bottom strip, 350 px from the left.
wait_for 30 "information window" window_shown '^Informazioni'
info="$(find_window '^Informazioni')"
eval "$(xdotool getwindowgeometry --shell "$info")"
xdotool mousemove --window "$info" 387 $((HEIGHT - 15)) click 1
wait_for 10 "closing of the information window" window_gone '^Informazioni'

# The password field has the focus; Enter reads the first group, which has no notes yet, and
# gives the editor the focus. "Salva" lies in the bottom strip at 174..243 px.
wait_for 10 "main window" window_shown '^SealBook'
main="$(find_window '^SealBook')"
xdotool windowfocus --sync "$main"
xdotool type --delay 20 'segreto'
xdotool key Return
xdotool type --delay 20 'Nota dal pacchetto'
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --window "$main" 208 $((HEIGHT - 19)) click 1

# --- Where the note went -------------------------------------------------------------------
folder="$home/.local/share/SealBook"
wait_for 20 "saved notes file in $folder" test -s "$folder/Vuvuzir.dat"
[ "$(stat -c %a "$folder/Vuvuzir.dat")" = 600 ] || fail "notes file mode $(stat -c %a "$folder/Vuvuzir.dat"), not 600"
[ "$(stat -c %a "$folder")" = 700 ] || fail "data folder mode $(stat -c %a "$folder"), not 700"
[ "$(stat -c %U "$folder/Vuvuzir.dat")" = "$owner" ] || fail "notes file not owned by $owner"
[ "$(ls -A "$program_folder")" = "$before" ] || fail "the program folder changed: $(ls -A "$program_folder")"

printf 'segreto\n' >"$scratch/pw"
chmod 644 "$scratch/pw"
decoded="$("${as_user[@]}" "${user_env[@]}" sealbook-notes decode --password-file "$scratch/pw" "$folder/Vuvuzir.dat")" \
    || fail "the installed sealbook-notes cannot decode the note"
[ "$decoded" = 'Nota dal pacchetto' ] || fail "decoded note: '$decoded'"
where="$("${as_user[@]}" "${user_env[@]}" sealbook-notes where)"
[ "$where" = "$folder" ] || fail "sealbook-notes where says '$where', not '$folder'"
# Root may write the installed program folder, yet its files go to its own data folder too:
# nothing of root's may stay behind in the package's folder.
if [ "$installed" = 1 ]; then
    where="$(env -i "HOME=$scratch/root-home" PATH=/usr/bin:/bin sealbook-notes where)"
    [ "$where" = "$scratch/root-home/.local/share/SealBook" ] || fail "as root, sealbook-notes where says '$where'"
fi

# Ctrl+X closes the program, which ends normally.
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key ctrl+x
wait_for 20 "end of the program" bash -c "! kill -0 $app_pid 2>/dev/null"
app_status=0
wait "$app_pid" || app_status=$?
app_pid=""
[ "$app_status" = 0 ] || fail "the program ended with status $app_status"
echo "ok: the note is in $folder/Vuvuzir.dat, mode 600, and the program folder is unchanged"
