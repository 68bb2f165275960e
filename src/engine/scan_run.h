#pragma once

#include "measure.h"
#include "scan_session.h"

namespace scan_run {

// Gives `it` what the measurement `m` found: its size, what deleting it frees, what lies on other
// mounts inside it and its shared files; the item's time is left as it is. For the scan's
// measuring threads and the deletion's re-measured failures, each holding the item alone.
void take_measure(Item& it, const scanner::Measure& m);

// The scan worker's body: lists every category of `s` in catalogue order while up to six
// measuring threads measure the listed items, and publishes each category under the session's
// lock as a whole, sorted largest first, in catalogue order. When a thread cannot be started the
// scan is cancelled: items not measured keep their unknown size, and a category that could not
// even be listed stays waiting. Only on the session's worker, started by start_scan; returns once
// every measuring thread has been joined.
void scan(ScanSession& s);

}  // namespace scan_run
