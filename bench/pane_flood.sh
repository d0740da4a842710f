#!/usr/bin/env bash
# Memory of the desktop program while a script prints without end: resident
# memory every 5 seconds over the flood and after Esc stopped it, and the
# lines the log file got. The pane keeps the newest of them, so the memory
# levels off; the log file (in a temporary folder) grows by some 100 MB a
# minute.
#
#   ninja -C build skimlark skimlark-run
#   DISPLAY=:94 bench/pane_flood.sh build [SECONDS]
#
# Needs an X display with a window manager and xdotool. SECONDS
# defaults to 60. The settings live in a folder of their own for the run.
set -euo pipefail
export LC_ALL=C
build="${1:?usage: pane_flood.sh BUILD_DIR [SECONDS]}"
seconds="${2:-60}"
: "${DISPLAY:?an X display is needed}"
work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export SKIMLARK_REGISTRY_DIR="$work/reg" QTWEBENGINE_DISABLE_SANDBOX=1
mkdir -p "$work/reg"
script="$work/flut.skl"
printf 'log("%s", "w")\r\nn = 0\r\nwhile 1 eq 1 do\r\nn = n + 1\r\nprint("Fortschritt: Seite ", n, " geladen, alles in Ordnung")\r\ndone\r\n' \
  "$work/flut.log" >"$script"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Orvanta\\Skimlar]\n"i2"="%s"\n' \
  "$script" >"$work/reg/HKEY_CURRENT_USER.reg"

rss() { awk '/VmRSS/ { print int($2 / 1024) }' "/proc/$pid/status"; }
logged() { wc -l <"$work/flut.log"; }

"$build/skimlark" >"$work/skimlark.out" 2>&1 &
pid=$!
win=$(xdotool search --sync --onlyvisible --pid "$pid" | head -1)
sleep 2
echo "window before the run: $(rss) MB"
xdotool windowactivate --sync "$win" key F9
peak=0
for ((t = 5; t <= seconds; t += 5)); do
  sleep 5
  m=$(rss)
  ((m > peak)) && peak=$m
  echo "t=${t}s: $m MB, $(logged) lines printed"
done
window_lines=$(logged)
xdotool windowactivate --sync "$win" key Escape
sleep 2
xdotool key Return  # the stop's note
sleep 3
echo "5 s after the stop: $(rss) MB (peak during the flood $peak MB)"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""

awk -v w="$window_lines" -v s="$seconds" 'BEGIN { printf "lines per second in the window: %.0f\n", w / s }'
