#!/usr/bin/env bash
# Our PNG encoder against ImageMagick's convert on the same 4K cut-out, side by side.
#   bench/png_vs_convert.sh <optimised build dir>
set -euo pipefail
build=${1:-build-rel}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
TESS_BENCH_DUMP_PPM="$tmp/cut.ppm" "$build/bench/imageio_bench" \
  --benchmark_filter='BM_Encode/png_opaque' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'median'
convert "$tmp/cut.ppm" "$tmp/warm.png"  # load ImageMagick's modules once
times=()
for i in 1 2 3 4 5; do
  s=$(date +%s%N)
  convert "$tmp/cut.ppm" "$tmp/out.png"
  e=$(date +%s%N)
  times+=($(( (e - s) / 1000000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "convert ppm -> png (whole process, includes reading the PPM): median ${sorted[2]} ms" \
  "(runs: ${times[*]}); file $(stat -c %s "$tmp/out.png") bytes"
