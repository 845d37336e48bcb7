#!/bin/sh
# Instructions of one call of the Python module after a first one, by
# callgrind: bench/calls.py CASE run once and three times, half the
# difference; and the same for the functions named (inclusive), the parts.
#
#   PYTHONPATH=build/python [PYTHON=python3] bench/callgrind.sh CASE [function ...]
#
# Deterministic: the same build gives the same counts to a few thousand.
set -eu
case=$1
shift
out=${CALLGRIND_DIR:-/tmp/vantorik-callgrind}
mkdir -p "$out"
for n in 1 3; do
  PYTHONHASHSEED=0 valgrind --tool=callgrind --callgrind-out-file="$out/$case.$n" \
    "${PYTHON:-python3}" "$(dirname "$0")/calls.py" "$case" "$n" >"$out/$case.$n.log" 2>&1
done
total() { callgrind_annotate "$1" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'; }
part() { callgrind_annotate --inclusive=yes --threshold=100 "$1" 2>/dev/null |
  awk -v f="$2" 'index($0, f) { gsub(",", "", $1); if ($1 + 0 > m) m = $1 + 0 } END { printf "%d\n", m }'; }
one=$(total "$out/$case.1")
three=$(total "$out/$case.3")
echo "$case: $(( (three - one) / 2 )) instructions a call ($(grep -h passes "$out/$case.3.log" || true))"
for f in "$@"; do
  a=$(part "$out/$case.1" "$f")
  b=$(part "$out/$case.3" "$f")
  echo "  $f: $(( (b - a) / 2 ))"
done
