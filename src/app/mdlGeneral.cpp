/*
 * Keeps one process-wide report that each ReportError call overwrites while its count rises;
 * clearing it restores code -1 and count zero.
 */
#include "app/mdlGeneral.h"

#include <cstdio>

namespace qp {

namespace {
ErrorReport g_last;
}

void ReportError(int code, const QString& description) {
    g_last.code = code;
    g_last.description = description;
    ++g_last.count;
    std::fprintf(stderr, "quillet-photo: error %d: %s\n", code, description.toLocal8Bit().constData());
}

const ErrorReport& LastError() { return g_last; }

void ClearLastError() { g_last = ErrorReport{}; }

}  // namespace qp
