// Scanners, as the program needs them: the devices there are, and one page
// acquired from one of them. The real implementation sits on SANE; tests
// install a scripted one or point SANE at its "test" backend.
//
// Acquire runs on the calling thread and blocks until the page is complete,
// failed or cancelled: callers run it off the user-interface thread.
#pragma once

#include <QImage>
#include <QString>
#include <atomic>
#include <functional>
#include <vector>

namespace qp {

struct ScanDevice {
    QString name;         // what Acquire takes ("test:0")
    QString description;  // vendor, model and kind, for people
};

struct ScanOutcome {
    QImage image;     // Format_RGB32; null unless a page arrived whole
    bool cancelled = false;
    QString error;    // why no page arrived; empty when one did or on cancel

    bool ok() const { return !image.isNull(); }
};

class Scanner {
public:
    // Called as lines arrive, with the share of the page received (0..100).
    using Progress = std::function<void(int percent)>;

    virtual ~Scanner() = default;
    // The devices that answer now (may take a while: some are on the network).
    virtual std::vector<ScanDevice> Devices() = 0;
    // One page from device (empty: the first device there is). Stops early,
    // with cancelled set, once cancel becomes true.
    virtual ScanOutcome Acquire(const QString& device, const Progress& progress,
                                const std::atomic<bool>& cancel) = 0;
};

// The program-wide scanner (SANE unless a test installs another).
Scanner& Scanners();
// Installs s (not owned) as the scanner; nullptr restores SANE.
void SetScanner(Scanner* s);

}  // namespace qp
