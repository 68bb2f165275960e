#pragma once

#include "scan_session.h"

namespace scan_run {

// The scan worker's body: lists every category of `s` in catalogue order while up to six
// measuring threads measure the listed items, and publishes each category under the session's
// lock as a whole, sorted largest first, in catalogue order. When a thread cannot be started the
// scan is cancelled: items not measured keep their unknown size, and a category that could not
// even be listed stays waiting. Only on the session's worker, started by start_scan; returns once
// every measuring thread has been joined.
void scan(ScanSession& s);

}  // namespace scan_run
