#!/usr/bin/env bash
# Compares every frame the render tests paint, in both directions and both palettes, between two
# builds: `scripts/compare-frames.sh OLD_BUILD NEW_BUILD` (each a CMake build folder). A change
# meant to keep every pixel must print "identical". Frames of the tests that paint while a worker
# publishes show whatever the race gave them, so they are left out.
set -euo pipefail
old=$1 new=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tests=(page_frame_test page_overview_test page_category_test page_overlays_test
       page_settings_test progress_test i18n_layout_test)
pids=()
for side in old new; do
  build=${!side}
  mkdir -p "$work/$side"
  for t in "${tests[@]}"; do
    (DUSTWREN_FRAME_DUMP="$work/$side" "$build/tests/$t" >/dev/null 2>&1 ||
      { echo "$t failed in $build" >&2; exit 1; }) &
    pids+=($!)
  done
done
for pid in "${pids[@]}"; do wait "$pid"; done
racy='painting_while_a_worker_publishes|read_the_model_under_the_sessions_lock'
# Frames only the new build paints belong to tests it added; they have nothing to compare with.
all=$(diff -rq "$work/old" "$work/new" | grep -v -E "$racy" || true)
added=$(echo "$all" | grep -c "^Only in $work/new" || true)
differ=$(echo "$all" | grep -v -e "^Only in $work/new" -e '^$' || true)
count=$(ls "$work/old" | grep -c -v -E "$racy" || true)
if [ -z "$differ" ]; then
  echo "identical: $count frames (and $added frames of tests the new build adds)"
else
  echo "$differ" | head -n 40
  echo "$(echo "$differ" | wc -l) of $count frames differ"
  exit 1
fi
