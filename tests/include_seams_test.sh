#!/usr/bin/env bash
# The engine's seams: a unit that only retries system calls does not stand on the crash handler,
# the model does not stand on the scanner's walks, and the command field does not stand on the
# settings store. Checked on the headers the compiler actually reads (-MM).
set -euo pipefail
cxx=$1
src=$(cd "$2" && pwd)
generated=$3

# (file, a header it must not read, directly or through another)
cases=(
  "src/engine/sys_util.h|crash_handler.h"
  "src/engine/unique_fd.h|crash_handler.h"
  "src/engine/model.h|walk.h"
  "src/engine/model.h|measure.h"
  "src/engine/model.h|listing.h"
  "src/engine/model.h|deadline.h"
  "src/engine/model.h|threads.h"
  "src/engine/model.h|crash_handler.h"
  "src/engine/text_field.cpp|settings.h"
)
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r file banned <<<"$c"
  deps=$("$cxx" -std=c++20 -MM -x c++ -I "$src/src/engine" -I "$generated" "$src/$file")
  if tr ' \\' '\n\n' <<<"$deps" | grep -qx ".*/$banned"; then
    echo "FAIL: $file reads $banned" >&2
    failed=1
  fi
done
((failed == 0)) && echo "ok"
exit "$failed"
