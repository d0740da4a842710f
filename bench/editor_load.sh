#!/usr/bin/env bash
# Loading large scripts into the window's editor beside a bare plain-text
# editor given the same text, in one run: the time to the first painted
# page, to the painted end, per typed character, and the peak memory, with
# the window's figures as ratios of the bare editor's. Shapes at the
# editor's bounds (a million lines, lines of 64 KiB characters) and beyond
# them, which the window refuses (the bare editor's cost shows why).
#
#   ninja -C build bench_editor_load
#   bench/editor_load.sh build
#
# Offscreen; the files (LF line ends, which the bare editor reads as the
# window does) go to a temporary folder.
set -euo pipefail
export LC_ALL=C
build="${1:?usage: editor_load.sh BUILD_DIR}"
bin="$build/bench/bench_editor_load"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'EOF'
import sys
d = sys.argv[1]
code = b'x = htget("http://127.0.0.1/seite?id=" & i) # holen\n'
shapes = {
    "leer_1M": b"\n" * 1000000,
    "code_1M": code * 1000000,
    "zeile_64KiB": b"# " + b"x" * ((64 << 10) - 2),
    "1000x64KiB": (b"# " + b"x" * ((64 << 10) - 2) + b"\n") * 1000,
    "zeile_4MiB": b"# " + b"x" * ((4 << 20) - 2),
    "leer_8M": b"\n" * (8 << 20),
}
for name, body in shapes.items():
    open(f"{d}/{name}.skl", "wb").write(body)
EOF

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }

printf '%-11s %-6s %9s %8s %7s %8s   %s\n' shape side load_ms end_ms key_ms peak_mb "window/plain (load, key, peak)"
for shape in leer_1M code_1M zeile_64KiB 1000x64KiB zeile_4MiB leer_8M; do
  f="$work/$shape.skl"
  plain=$(timeout 180 "$bin" plain "$f" 2>/dev/null || echo "plain timeout")
  window=$(timeout 180 "$bin" window "$f" 2>&1 | grep -v 'XDG_RUNTIME\|propagateSizeHints' || true)
  for side in plain window; do
    line=${!side}
    printf '%-11s %-6s %9s %8s %7s %8s\n' "$shape" "$side" "$(field load_ms "$line")" "$(field end_ms "$line")" \
      "$(field key_ms "$line")" "$(field peak_mb "$line")"
  done
  if grep -q '^note:' <<<"$window"; then
    echo "            window refuses: $(grep '^note:' <<<"$window" | cut -c7-)"
  fi
  echo "            ratios: $(ratio "$(field load_ms "$window")" "$(field load_ms "$plain")")," \
    "$(ratio "$(field key_ms "$window")" "$(field key_ms "$plain")")," \
    "$(ratio "$(field peak_mb "$window")" "$(field peak_mb "$plain")")"
done
