#!/usr/bin/env bash
# Fetch speed against a local nginx on the loopback interface:
#  1. Requests over one kept-alive connection, each kind timed beside curl
#     (one process fetching the same URLs, over one connection as well) and
#     beside a plain socket client (bench_raw_http_client: writes the request,
#     reads the reply by its Content-Length, nothing else), in one run:
#       GET small   htget of a page of 200 bytes with one link and one form
#       GET 1 KB    htget of a page of 1 KB
#       POST 1 KB   htpost of a short form body, answered with that page
#       GET 200 KB  htget of a page of 200 KB (the run parses it; curl and
#                   the socket client only read it)
#       to file     the GET above with a target file (/dev/null, as curl's),
#                   which the run does not analyse: the client alone
#     Each is the time per request: the time of N requests less that of one
#     (so program start and connection set-up are left out), over N - 1, the
#     best of REPEAT rounds (default 5) in which the programs take turns. The
#     ratios are the run's time per request over curl's and over the socket
#     client's; the goal is to be ahead of curl (below 1) where the run's
#     analysis of the page weighs little: the small page and the 1 KB page
#     into a file.
#  2. htget of bodies of 10, 25 and 50 MB: the time of the fetch with data
#     and rawdata built (and the page parsed) should grow in step with the
#     size, so the time per byte should stay about the same.
#
# Run it against an optimised build:
#   cmake -S . -B build-rel -G Ninja -DSKIMLARK_GUI=OFF -DSKIMLARK_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
#   ninja -C build-rel skimlark-run bench_raw_http_client
#   bench/http_fetch.sh build-rel/skimlark-run
# Needs nginx and curl (scripts/install-deps.sh). nginx runs from a config in
# a temp folder on a free 127.0.0.1 port and is stopped at the end; run as
# root, its worker takes the default unprivileged user, so the folder is
# made world-readable. N (default 3000) sets the requests of the 1 KB kinds,
# a tenth of it those of 200 KB. OTHER=path/to/skimlark-run times a second
# build beside the first (an older one, say) in the same rounds.
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/find-skimlark-run.sh"
bin="$(find_skimlark_run "$root" "${1:-}")"
[ -x "$bin" ] || { echo "http_fetch.sh: skimlark-run not found" >&2; exit 2; }
raw="${RAW_CLIENT:-$(dirname "$bin")/bench/bench_raw_http_client}"
[ -x "$raw" ] || { echo "http_fetch.sh: $raw not found (build bench_raw_http_client)" >&2; exit 2; }
n="${N:-3000}"
repeat="${REPEAT:-5}"
other="${OTHER:-}"
[ -z "$other" ] || [ -x "$other" ] || { echo "http_fetch.sh: $other not found" >&2; exit 2; }
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || { echo "http_fetch.sh: nginx missing" >&2; exit 2; }
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

work="$(mktemp -d)"
chmod 755 "$work"
mkdir -p "$work/www" "$work/tmp" "$work/run"
cleanup() {
  [ -f "$work/run/nginx.pid" ] && kill "$(cat "$work/run/nginx.pid")" 2>/dev/null || true
  sleep 0.2
  rm -rf "$work"
}
trap cleanup EXIT

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
cat >"$work/www/index.html" <<'HTML'
<html><head><title>Klein</title></head><body>
<p>Eine kleine Seite mit einem <a href="/weiter.html">Link</a>.</p>
<form action="/suche" method="get"><input name="q" value=""></form>
</body></html>
HTML
python3 - "$work/www" <<'PY'
import sys
# Pages of 1 KB and of 200 KB: paragraphs with links, a form.
def page(size):
    head = b'<html><head><title>Seite</title></head><body>\n<form action="/suche" method="post">' \
           b'<input name="q" value=""><input type="submit" value="Los"></form>\n'
    out, i = head, 0
    while len(out) < size - 30:
        out += b'<p>Absatz %d mit einem <a href="/seite%d.html">Link</a>.</p>\n' % (i, i)
        i += 1
    return out + b'</body></html>\n'
with open("%s/page1k.html" % sys.argv[1], "wb") as f:
    f.write(page(1024))
with open("%s/page200k.html" % sys.argv[1], "wb") as f:
    f.write(page(200 * 1024))
line = b"x" * 99 + b"\n"
for mb in (10, 25, 50):
    with open("%s/big%d.txt" % (sys.argv[1], mb), "wb") as f:
        f.write(line * (mb * 10486))
PY

cat >"$work/nginx.conf" <<CONF
daemon on;
master_process on;
worker_processes 1;
pid $work/run/nginx.pid;
error_log $work/run/error.log;
events { worker_connections 64; }
http {
  log_format conn '\$connection \$request';
  access_log $work/run/access.log conn;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  keepalive_requests 100000;
  keepalive_timeout 60s;
  types { text/html html; text/plain txt; }
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    # A POST to a page is answered with the page.
    error_page 405 =200 \$uri;
  }
}
CONF
"$nginx_bin" -c "$work/nginx.conf" -p "$work/" -e "$work/run/error.log" || { cat "$work/run/error.log" >&2; exit 1; }
for _ in $(seq 1 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/index.html" && break
  sleep 0.1
done

base="http://127.0.0.1:$port"
now() { date +%s.%N; }
# Arithmetic on decimal figures (awk: no further tool needed).
calc() { awk "BEGIN { printf \"%.9f\", $1 }"; }

# The time of one run of a command, in seconds; its output goes to $work/out.
timed() {
  local t0 t1
  t0=$(now)
  "$@" >"$work/out" || { echo "http_fetch.sh: failed: $*" >&2; exit 1; }
  t1=$(now)
  calc "$t1 - $t0"
}

# The best of three runs of a command, in seconds (output in $work/out).
best() {
  local b="" d
  for _ in 1 2 3; do
    d=$(timed "$@")
    if [ -z "$b" ] || [ "$(calc "$d < $b")" != "0.000000000" ]; then b=$d; fi
  done
  echo "$b"
}

# htget, htget into a file (no page analysis) and htpost, N times.
for req in htget 'htget(URL, "/dev/null")' 'htpost(URL, POST)'; do
  case "$req" in htget) name=htget req='htget(URL)' ;; *dev*) name=tofile ;; *) name=htpost ;; esac
  printf 'i = 0\nwhile i lt N do\ns = %s\ni = i + 1\ndone\nprint(s, " ", i)\n' "$req" >"$work/$name.skl"
done

# One connection for every request of a run.
: >"$work/run/access.log"
"$bin" "-vURL=$base/page1k.html" -vN=100 "$work/htget.skl" >"$work/out"
[ "$(cat "$work/out")" = "200 100" ] || { echo "http_fetch.sh: the run said: $(cat "$work/out")" >&2; exit 1; }
conns=$(awk '{print $1}' "$work/run/access.log" | sort -u | wc -l)
[ "$conns" = 1 ] || { echo "http_fetch.sh: 100 requests took $conns connections" >&2; exit 1; }

# kind LABEL SCRIPT PAGE COUNT [POSTBODY]: one line of the table. In each
# round every program makes COUNT requests and one request, right after
# each other; the difference over COUNT - 1 is its time per request in that
# round. The times shown are the best rounds'; the ratios are the medians of
# the rounds' own ratios, which a load that comes and goes moves least.
kind() {
  local label="$1" script="$work/$2.skl" page="$3" count="$4" body="${5:-}" url="$base/$3" size m d round tool
  size=$(wc -c <"$work/www/$page")
  local -a curlArgs=() curlOne=(-s -o /dev/null)
  [ -n "$body" ] && curlOne+=(-d "$body")
  curlArgs=("${curlOne[@]}")
  for _ in $(seq 2 "$count"); do curlArgs+=(-o /dev/null "$url"); done
  : >"$work/times"
  for round in $(seq 1 "$repeat"); do
    for tool in "${tools[@]}"; do
      local -A took=()
      for m in "$count" 1; do
        case "$tool" in
        run | other)
          local prog="$bin"
          [ "$tool" = other ] && prog="$other"
          d=$(timed "$prog" "-vURL=$url" "-vPOST=$body" "-vN=$m" "$script")
          [ "$(cat "$work/out")" = "200 $m" ] || { echo "http_fetch.sh: $prog said: $(cat "$work/out")" >&2; exit 1; } ;;
        curl)
          if [ "$m" = 1 ]; then d=$(timed curl "${curlOne[@]}" "$url"); else d=$(timed curl "${curlArgs[@]}" "$url"); fi ;;
        raw)
          d=$(timed "$raw" "$port" "/$page" "$m" ${body:+"$body"})
          [ "$(cat "$work/out")" = "$((m * size))" ] || { echo "http_fetch.sh: the socket client read $(cat "$work/out") bytes" >&2; exit 1; } ;;
        esac
        took[$m]=$d
      done
      echo "$round $tool $(calc "(${took[$count]} - ${took[1]}) * 1000000 / ($count - 1)")" >>"$work/times"
    done
  done
  awk -v label="$label" -v count="$count" -v other="${other:+1}" '
    { t[$1, $2] = $3; if (!($2 in best) || $3 < best[$2]) best[$2] = $3; rounds[$1] = 1 }
    function median(peer,    n, r, v, i, j, x) {
      n = 0
      for (r in rounds) v[++n] = t[r, "run"] / t[r, peer]
      for (i = 2; i <= n; i++) { x = v[i]; for (j = i - 1; j > 0 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    END {
      printf "%-10s %6d %11.1f us %9.1f us %9.1f us %9.2fx %9.2fx", label, count, best["run"], best["curl"], \
        best["raw"], median("curl"), median("raw")
      if (other) printf " %9.1f us %9.2fx", best["other"], median("other")
      printf "\n"
    }' "$work/times"
}

tools=(run curl raw)
[ -n "$other" ] && tools+=(other)
printf 'Per request, over one kept-alive connection (best of %d rounds; ratios: medians of the rounds):\n' "$repeat"
printf '%-10s %6s %14s %12s %12s %10s %10s' request count skimlark-run curl "raw socket" "run/curl" "run/raw"
[ -n "$other" ] && printf ' %12s %10s' "OTHER" "run/OTHER"
printf '\n'
kind "GET small" htget index.html "$n"
kind "GET 1 KB" htget page1k.html "$n"
kind "  to file" tofile page1k.html "$n"
kind "POST 1 KB" htpost page1k.html "$n" "name=wert&feld=x+y"
kind "GET 200 KB" htget page200k.html "$((n / 10))"
kind "  to file" tofile page200k.html "$((n / 10))"

# The program's start, left out of the large bodies' times below.
echo 'x = 1' >"$work/empty.skl"
start=$(best "$bin" "$work/empty.skl")

# Large bodies: one htget with data and rawdata built and the page parsed
# (and the script's two length() calls); curl moving the same bytes beside it.
cat >"$work/big.skl" <<'SKL'
s = htget(URL)
print(s, " ", length(data), " ", length(rawdata))
SKL
for mb in 10 25 50; do
  big="http://127.0.0.1:$port/big$mb.txt"
  total=$(calc "$(best "$bin" "-vURL=$big" "$work/big.skl") - $start")
  out="$(cat "$work/out")"
  transfer=$(best curl -s -o /dev/null "$big")
  printf 'htget of %2d MB: %.3f s (curl alone %.3f s), %.1f ns per byte; %s\n' "$mb" "$total" "$transfer" \
    "$(calc "$total * 1000000000 / ($mb * 1048576)")" "$out"
done
