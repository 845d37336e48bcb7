#!/bin/sh
# The figure of docs/figures/nonlinear.png: examples/eql under the bundled
# record at 0.3 g, the equivalent-linear iteration on the record's strains
# (vantorik-eql --method timeseries: the converged profile, its pull-back and
# its record's peaks) beside the nonlinear analysis of the same site and
# record (vantorik-timeseries --method nonlinear), with the stress-strain
# loops at the middle of layers 3, 5 and 9.
#   docs/figures/nonlinear.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
bin=$(cd "$1" && pwd)/tools
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/eql"
cp "$source"/examples/eql/layer.csv "$source"/examples/eql/S_AG.csv "$source"/examples/eql/depth.csv \
   "$source"/examples/eql/curves.csv "$work/eql/"
cd "$work/eql"
record="$source/examples/timeseries/NIS090.AT2"
"$bin/vantorik-eql" --method timeseries --motion "$record" --pga 2.94 > /dev/null
"$bin/vantorik-timeseries" --method nonlinear --motion "$record" --pga 2.94 --loops 3,5,9 > /dev/null 2>&1
"$bin/vantorik-plot" --units si --size a3 --png
cp profile.png "$here/nonlinear.png"
