// The scanner through SANE. Each call opens SANE and closes it again, so a
// change of its configuration (SANE_CONFIG_DIR) takes effect on the next
// call; all SANE calls of one Acquire happen on its calling thread.
#include "platform/scanner.h"

#include <sane/sane.h>

#include <QMutex>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <dirent.h>

namespace qp {

namespace {

QString StatusText(SANE_Status s) { return QString::fromLocal8Bit(sane_strstatus(s)); }

// The ids of the threads of this process.
std::vector<long> ThreadIds() {
    std::vector<long> ids;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') ids.push_back(std::atol(e->d_name));
        ::closedir(dir);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Waits, up to two seconds, until the threads started since `before` have
// ended. A backend may feed a frame from a reader thread that it ends by
// cancelling it at once, wherever it is, as soon as the frame's end is read
// (or the scan is cancelled); cancelled inside the memory allocator (freeing
// its buffer after the last bytes), the thread would leave the allocator
// locked for good. With one byte of the frame left to read, the reader has
// nothing left but to end, so it is let end before that byte is read.
void LetReaderThreadsEnd(const std::vector<long>& before) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        const std::vector<long> now = ThreadIds();
        const bool started = std::any_of(now.begin(), now.end(), [&](long id) {
            return !std::binary_search(before.begin(), before.end(), id);
        });
        if (!started || std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// SANE must not be entered twice at once.
QMutex& SaneLock() {
    static QMutex m;
    return m;
}

class SaneSession {
public:
    SaneSession() { status_ = sane_init(nullptr, nullptr); }
    ~SaneSession() {
        if (handle_) {
            sane_cancel(handle_);
            sane_close(handle_);
        }
        if (status_ == SANE_STATUS_GOOD) sane_exit();
    }
    SaneSession(const SaneSession&) = delete;
    SaneSession& operator=(const SaneSession&) = delete;

    bool ok() const { return status_ == SANE_STATUS_GOOD; }
    SANE_Status status() const { return status_; }
    SANE_Handle handle() const { return handle_; }
    SANE_Status Open(const QByteArray& name) { return sane_open(name.constData(), &handle_); }

private:
    SANE_Status status_ = SANE_STATUS_INVAL;
    SANE_Handle handle_ = nullptr;
};

std::vector<ScanDevice> ListDevices() {
    std::vector<ScanDevice> out;
    const SANE_Device** list = nullptr;
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return out;
    for (int i = 0; list[i]; ++i) {
        const SANE_Device* d = list[i];
        out.push_back({QString::fromLocal8Bit(d->name),
                       // The device name too: two scanners of one model differ only there.
                       QStringLiteral("%1 %2 (%3) - %4")
                           .arg(QString::fromLocal8Bit(d->vendor), QString::fromLocal8Bit(d->model),
                                QString::fromLocal8Bit(d->type), QString::fromLocal8Bit(d->name))});
    }
    return out;
}

// The picture's rows as they arrive, in whatever frame the device sends.
class PageBuilder {
public:
    bool Begin(const SANE_Parameters& p, QString* error) {
        params_ = p;
        if (p.depth != 8 && p.depth != 1 && p.depth != 16) {
            *error = QStringLiteral("The scanner sends %1-bit samples, which cannot be read.").arg(p.depth);
            return false;
        }
        const bool color = p.format == SANE_FRAME_RGB || p.format == SANE_FRAME_RED ||
                           p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE;
        if (!color && p.format != SANE_FRAME_GRAY) {
            *error = QStringLiteral("The scanner sends a kind of picture that cannot be read.");
            return false;
        }
        if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0 || p.lines == 0) {
            *error = QStringLiteral("The scanner does not say how large the page is.");
            return false;
        }
        if (image_.isNull()) {
            // Hand scanners do not know their length (lines < 0): rows are added as they come.
            const int rows = p.lines > 0 ? p.lines : 1;
            image_ = QImage(p.pixels_per_line, rows, QImage::Format_RGB32);
            if (image_.isNull()) {
                *error = QStringLiteral("There is not enough memory for the scanned page.");
                return false;
            }
            image_.fill(Qt::black);
        } else if (image_.width() != p.pixels_per_line) {
            *error = QStringLiteral("The scanner changed the page's width between its frames.");
            return false;
        }
        line_.clear();
        row_ = 0;
        return true;
    }
    // Takes bytes of the current frame; returns false on a frame longer than announced.
    bool Add(const unsigned char* data, size_t n) {
        while (n > 0) {
            const size_t take = std::min(n, static_cast<size_t>(params_.bytes_per_line) - line_.size());
            line_.insert(line_.end(), data, data + take);
            data += take;
            n -= take;
            if (line_.size() == static_cast<size_t>(params_.bytes_per_line)) {
                if (!PutRow()) return false;
                line_.clear();
            }
        }
        return true;
    }
    int rows() const { return row_; }
    // The page when every announced row came.
    QImage Finish() {
        if (params_.lines > 0 && row_ < params_.lines) return {};
        if (params_.lines < 0) image_ = image_.copy(0, 0, image_.width(), row_);
        return image_;
    }

private:
    bool PutRow() {
        if (params_.lines > 0 && row_ >= params_.lines) return false;
        if (row_ >= image_.height()) {
            if (params_.lines > 0) return false;
            QImage grown = image_.copy(0, 0, image_.width(), std::max(1, image_.height() * 2));
            if (grown.isNull()) return false;
            image_ = grown;
        }
        auto* dst = reinterpret_cast<uint32_t*>(image_.scanLine(row_));
        const unsigned char* s = line_.data();
        const int w = params_.pixels_per_line;
        auto sample = [&](int i) -> unsigned {  // sample i of the line as 8 bits
            if (params_.depth == 8) return s[i];
            if (params_.depth == 16) return s[2 * i + 1];  // host byte order (little-endian)
            return (s[i / 8] >> (7 - i % 8)) & 1 ? 0 : 255;  // 1 bit: set is black
        };
        switch (params_.format) {
        case SANE_FRAME_GRAY:
            for (int x = 0; x < w; ++x) {
                const unsigned v = sample(x);
                dst[x] = 0xff000000u | (v << 16) | (v << 8) | v;
            }
            break;
        case SANE_FRAME_RGB:
            for (int x = 0; x < w; ++x)
                dst[x] = 0xff000000u | (sample(3 * x) << 16) | (sample(3 * x + 1) << 8) | sample(3 * x + 2);
            break;
        default: {  // one channel of a three-pass scan
            const int shift = params_.format == SANE_FRAME_RED ? 16 : params_.format == SANE_FRAME_GREEN ? 8 : 0;
            for (int x = 0; x < w; ++x) dst[x] = (dst[x] & ~(0xffu << shift)) | (sample(x) << shift) | 0xff000000u;
            break;
        }
        }
        ++row_;
        return true;
    }

    SANE_Parameters params_{};
    QImage image_;
    std::vector<unsigned char> line_;
    int row_ = 0;
};

class SaneScanner final : public Scanner {
public:
    std::vector<ScanDevice> Devices() override {
        QMutexLocker lock(&SaneLock());
        SaneSession session;
        if (!session.ok()) return {};
        return ListDevices();
    }

    ScanOutcome Acquire(const QString& device, const Progress& progress, const std::atomic<bool>& cancel) override {
        QMutexLocker lock(&SaneLock());
        ScanOutcome out;
        SaneSession session;
        if (!session.ok()) {
            out.error = QStringLiteral("The scanner interface cannot be started: %1").arg(StatusText(session.status()));
            return out;
        }
        QByteArray name = device.toLocal8Bit();
        if (name.isEmpty()) {
            const std::vector<ScanDevice> devices = ListDevices();
            if (devices.empty()) {
                out.error = QStringLiteral("No scanner was found.");
                return out;
            }
            name = devices.front().name.toLocal8Bit();
        }
        if (const SANE_Status s = session.Open(name); s != SANE_STATUS_GOOD) {
            out.error = QStringLiteral("The scanner \"%1\" cannot be opened: %2").arg(QString::fromLocal8Bit(name), StatusText(s));
            return out;
        }
        PageBuilder page;
        std::vector<unsigned char> buffer(64 * 1024);
        for (;;) {  // one frame per pass (three for three-pass color scanners)
            if (cancel) {
                out.cancelled = true;
                return out;
            }
            const std::vector<long> threadsBefore = ThreadIds();
            SANE_Status s = sane_start(session.handle());
            if (s != SANE_STATUS_GOOD) {
                out.cancelled = s == SANE_STATUS_CANCELLED;
                if (!out.cancelled) out.error = QStringLiteral("The scan cannot start: %1").arg(StatusText(s));
                return out;
            }
            SANE_Parameters p{};
            if ((s = sane_get_parameters(session.handle(), &p)) != SANE_STATUS_GOOD) {
                out.error = QStringLiteral("The scanner does not describe its page: %1").arg(StatusText(s));
                return out;
            }
            if (!page.Begin(p, &out.error)) return out;
            const int64_t frameTotal = p.lines > 0 ? int64_t{p.bytes_per_line} * p.lines : -1;
            int64_t frameBytes = 0;
            for (;;) {
                if (cancel) {
                    out.cancelled = true;
                    return out;  // the session cancels the scan
                }
                // The frame's last byte is read on its own, once the reader
                // has written it and ended (see LetReaderThreadsEnd).
                int64_t want = static_cast<int64_t>(buffer.size());
                if (frameTotal > 0 && frameBytes < frameTotal) {
                    const int64_t left = frameTotal - frameBytes;
                    if (left > 1) want = std::min(want, left - 1);
                    else LetReaderThreadsEnd(threadsBefore);
                }
                SANE_Int got = 0;
                s = sane_read(session.handle(), buffer.data(), static_cast<SANE_Int>(want), &got);
                if (s == SANE_STATUS_EOF) break;
                if (s != SANE_STATUS_GOOD) {
                    out.cancelled = s == SANE_STATUS_CANCELLED;
                    if (!out.cancelled) out.error = QStringLiteral("The scan stopped: %1").arg(StatusText(s));
                    return out;
                }
                if (!page.Add(buffer.data(), static_cast<size_t>(got))) {
                    out.error = QStringLiteral("The scanner sent more than the page it announced.");
                    return out;
                }
                if (progress && p.lines > 0) progress(static_cast<int>(int64_t{page.rows()} * 100 / p.lines));
                frameBytes += got;
            }
            if (p.last_frame) break;
        }
        out.image = page.Finish();
        if (out.image.isNull()) out.error = QStringLiteral("The scanner ended before the end of the page.");
        return out;
    }
};

Scanner* g_scanner = nullptr;

}  // namespace

Scanner& Scanners() {
    static SaneScanner sane;
    return g_scanner ? *g_scanner : sane;
}

void SetScanner(Scanner* s) { g_scanner = s; }

}  // namespace qp
