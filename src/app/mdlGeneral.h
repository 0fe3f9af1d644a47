// The common error reporter. Handlers stop at their first failing step and
// hand a code and the failure's description here. Nothing is shown to the
// user; one line goes to standard error and the last report stays readable
// (for tests and diagnostics).
#pragma once

#include <QString>
#include <stdexcept>

namespace qp {

struct ErrorReport {
    int code = -1;        // 0 general, 1 save, 3 open/drop/element load, 4 canvas press
    QString description;
    int count = 0;        // reports received since the last ClearLastError
};

void ReportError(int code, const QString& description);
const ErrorReport& LastError();
void ClearLastError();

// A failing step throws this (or any std::exception); the handler's edge
// catches it once and reports.
class StepFailed : public std::runtime_error {
public:
    explicit StepFailed(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// Runs fn; on an exception reports it with code and returns false.
template <typename Fn>
bool RunReported(int code, Fn&& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        ReportError(code, QString::fromUtf8(e.what()));
    } catch (...) {
        ReportError(code, QStringLiteral("Unknown error"));
    }
    return false;
}

}  // namespace qp
