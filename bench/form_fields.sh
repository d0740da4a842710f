#!/usr/bin/env bash
# formset and formdel on forms of many fields, beside perl doing the same on
# a hash and a list (the hash gives a name's place in the list; a removed
# field leaves an empty place, as the form's own list does), best of REPEAT
# runs of each, alternately, in one run:
#
#   set       N fields set by formset (perl: hash and list filled)
#   set+del   the same, then every field removed by formdel, first to last
#   pairs     a form of N fields, then N pairs of formset of a new name and
#             formdel of it (the form keeps its N fields)
#
# Each runs at N and at 2N: the "2N/N" column shows how much longer twice
# the work took (linear: about 2). The "del/set" line shows what the
# removals cost beside the formsets that made the fields (the extra time
# of set+del over set, against the time of set less an empty run's), at N
# and at 2N.
#
# Run it against an optimised build:
#   cmake -S . -B build-rel -G Ninja -DSKIMLARK_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
#   ninja -C build-rel skimlark-run
#   bench/form_fields.sh build-rel/skimlark-run
# N (default 20000) sets the size, REPEAT (default 5) the runs.
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/find-skimlark-run.sh"
bin="$(find_skimlark_run "$root" "${1:-}")"
[ -x "$bin" ] || { echo "form_fields.sh: skimlark-run not found" >&2; exit 2; }
command -v perl >/dev/null || { echo "form_fields.sh: perl missing" >&2; exit 2; }
n="${N:-20000}"
repeat="${REPEAT:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# write NAME SIZE: $work/NAME-SIZE.skl and .pl, each printing the field count
# left and one value read back.
write() {
  local name="$1" m="$2" d="$work/$1-$2"
  local skSet pSet
  skSet=$(printf 'formcreate(1, "get", "/suche")\nfor i = 1 to %s\nformset(1, "feld" . i, "wert" . i)\nnext\n' "$m")
  pSet=$(printf 'my (%%at, @name, @val, $left);\nsub fset { my ($n, $v) = @_; if (exists $at{$n}) { $val[$at{$n}] = $v } else { push @name, $n; push @val, $v; $at{$n} = $#name; $left++ } }\nsub fdel { my $n = shift; return unless exists $at{$n}; my $i = delete $at{$n}; undef $name[$i]; undef $val[$i]; $left-- }\nfor my $i (1..%s) { fset("feld" . $i, "wert" . $i) }\n' "$m")
  case "$name" in
  empty)
    printf 'x = 1\n' >"$d.skl"
    printf '1;\n' >"$d.pl"
    ;;
  set)
    printf '%s\nprint(formget(1, "feld%s"))\n' "$skSet" "$m" >"$d.skl"
    printf '%s\nprint $val[$at{"feld%s"}], "\\n";\n' "$pSet" "$m" >"$d.pl"
    ;;
  set+del)
    printf '%s\nfor i = 1 to %s\nformdel(1, "feld" . i)\nnext\nprint(formget(1, "feld%s"), "-")\n' "$skSet" "$m" "$m" >"$d.skl"
    printf '%s\nfor my $i (1..%s) { fdel("feld" . $i) }\nprint exists $at{"feld%s"} ? "x" : "", "-\\n";\n' "$pSet" "$m" "$m" >"$d.pl"
    ;;
  pairs)
    printf '%s\nfor i = 1 to %s\nformset(1, "neu" . i, "x")\nformdel(1, "neu" . i)\nnext\nprint(formget(1, "feld%s"))\n' "$skSet" "$m" "$m" >"$d.skl"
    printf '%s\nfor my $i (1..%s) { fset("neu" . $i, "x"); fdel("neu" . $i) }\nprint $val[$at{"feld%s"}], "\\n";\n' "$pSet" "$m" "$m" >"$d.pl"
    ;;
  esac
}

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

# best NAME SIZE: sets sk and pl to the best times of skimlark-run and perl,
# run alternately; their outputs must agree.
best() {
  local d="$work/$1-$2" t0 t1 a b
  sk="" pl=""
  for _ in $(seq 1 "$repeat"); do
    t0=$(now); "$bin" "$d.skl" >"$d.out1"; t1=$(now)
    a=$(calc "$t1 - $t0")
    t0=$(now); perl "$d.pl" >"$d.out2"; t1=$(now)
    b=$(calc "$t1 - $t0")
    { [ -z "$sk" ] || [ "$(calc "$a < $sk")" != 0.000000 ]; } && sk=$a
    { [ -z "$pl" ] || [ "$(calc "$b < $pl")" != 0.000000 ]; } && pl=$b
  done
  if ! cmp -s "$d.out1" "$d.out2"; then
    echo "form_fields.sh: $1 $2 printed other than perl: $(cat "$d.out1") / $(cat "$d.out2")" >&2
    exit 1
  fi
}

for name in empty set set+del pairs; do
  write "$name" "$n"
  write "$name" "$((2 * n))"
done
best empty "$n"
skEmpty=$sk plEmpty=$pl

printf '%-9s %8s %12s %9s %9s %8s %8s\n' workload fields skimlark-run perl ratio "2N/N" "perl 2N/N"
declare -A skAt skAt2
for name in set set+del pairs; do
  best "$name" "$n"
  sk1=$sk pl1=$pl
  best "$name" "$((2 * n))"
  skAt[$name]=$sk1 skAt2[$name]=$sk
  printf '%-9s %8s %10.3f s %7.3f s %8.2fx %8.2f %8.2f\n' "$name" "$n" "$sk1" "$pl1" "$(calc "$sk1 / $pl1")" \
    "$(calc "($sk - $skEmpty) / ($sk1 - $skEmpty)")" "$(calc "($pl - $plEmpty) / ($pl1 - $plEmpty)")"
done
for m in "$n" "$((2 * n))"; do
  if [ "$m" = "$n" ]; then a=${skAt[set+del]} b=${skAt[set]}; else a=${skAt2[set+del]} b=${skAt2[set]}; fi
  printf 'del/set   %8s %10.2f   (time of %s formdel calls beside %s formset calls)\n' "$m" \
    "$(calc "($a - $b) / ($b - $skEmpty)")" "$m" "$m"
done
printf 'program start: skimlark-run %.3f s, perl %.3f s (in the times above)\n' "$skEmpty" "$plEmpty"
