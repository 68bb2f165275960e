#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "measure.h"
#include "scan_session.h"
#include "shell_ops.h"

namespace clean_run {

// The cleaning worker and the folding of its outcome into a session's model; every member is
// static and works on the session it is given.
class Run {
  public:
    // The cleaning worker's body: judges every ticked item as the deletion will, unticks and
    // records those the guard refuses, deletes the rest, measures the failed ones again (each
    // within the measurement deadline, so a partly emptied folder shows what is left) and folds
    // it all back. Only on the session's worker, started by start_clean.
    static void clean(ScanSession& s);

    // Folds a deletion's result into the model: the deleted items leave their categories, the
    // outcome becomes the status line, and each failed item joins the remove-by-hand list once,
    // with its reason (or the overall one when it has none). `planned` is what the deleted items
    // free together as measured; `reported` what the file systems they lay on gained meanwhile
    // (statvfs), -1 when unknown: when it is below 90 % of `planned`, the outcome tells it too.
    // The caller holds the session's lock.
    static void fold_result(ScanSession& s, const shell_ops::DeleteResult& result, int64_t planned,
                            int64_t reported = -1);

  private:
    // Gives each listed path its new measurement (size and what it frees), in its category and on
    // the remove-by-hand list. The caller holds the session's lock.
    static void fold_sizes(ScanSession& s,
                           const std::vector<std::pair<std::string, scanner::Measure>>& sizes);
    // Unticks the refused items and keeps them for poll(); when no deletion ran besides, the
    // status line names them. The caller holds the session's lock.
    static void fold_refusals(ScanSession& s, std::vector<ScanSession::Refusal> refused,
                              bool after_deletion);
};

}  // namespace clean_run
