#include "files/linkedsave.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace qp::files {

namespace {

void (*g_hook)(LinkedSaveStep) = nullptr;

void Step(LinkedSaveStep step) {
    if (g_hook) g_hook(step);
}

constexpr size_t kBlock = size_t{1} << 20;

// The keep file's header: a mark, the target's device and inode, the new
// content's size and checksum, and the old content's size; the old content
// follows.
constexpr char kMark[8] = {'Q', 'P', 'K', 'E', 'E', 'P', '0', '1'};
struct KeepHeader {
    char mark[8];
    uint64_t device, inode, newSize, newSum, oldSize;
};


// Reads exactly n bytes at `at`; false at the end of the file or an error.
bool ReadAt(int fd, unsigned char* data, size_t n, off_t at) {
    while (n > 0) {
        const ssize_t r = ::pread(fd, data, n, at);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        data += r;
        n -= static_cast<size_t>(r);
        at += r;
    }
    return true;
}

// Copies size bytes from `from` at fromAt over `to` from offset 0, calling
// step after each block. Returns 0 or the failing errno.
int Copy(int from, off_t fromAt, int to, off_t size, bool stepEachBlock) {
    std::vector<unsigned char> block(kBlock);
    for (off_t at = 0; at < size;) {
        const size_t n = static_cast<size_t>(std::min<off_t>(size - at, static_cast<off_t>(block.size())));
        if (!ReadAt(from, block.data(), n, fromAt + at)) return EIO;
        int error = 0;
        if (!WriteAll(to, block.data(), n, at, &error)) return error;
        at += static_cast<off_t>(n);
        if (stepEachBlock) Step(LinkedSaveStep::BlockCopied);
    }
    return 0;
}

// FNV-1a over the first size bytes of fd; false when they cannot be read.
bool Checksum(int fd, off_t size, uint64_t* sum) {
    std::vector<unsigned char> block(kBlock);
    uint64_t h = 0xcbf29ce484222325ull;
    for (off_t at = 0; at < size;) {
        const size_t n = static_cast<size_t>(std::min<off_t>(size - at, static_cast<off_t>(block.size())));
        if (!ReadAt(fd, block.data(), n, at)) return false;
        for (size_t i = 0; i < n; ++i) h = (h ^ block[i]) * 0x100000001b3ull;
        at += static_cast<off_t>(n);
    }
    *sum = h;
    return true;
}

QByteArray FolderOf(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    return slash >= 0 ? target.left(slash + 1) : QByteArray();
}

// The keep file of the file st, in folder (ending in '/', or empty for the
// current folder).
QByteArray KeepPath(const QByteArray& folder, const struct stat& st) {
    return folder + ".quillet-keep-" + QByteArray::number(qulonglong(st.st_dev)) + '-' +
           QByteArray::number(qulonglong(st.st_ino));
}

void SyncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// $XDG_STATE_HOME/quillet-photo/, by default ~/.local/state/quillet-photo/;
// empty when neither variable names an absolute folder.
QByteArray StateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return QByteArray(state) + "/quillet-photo/";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return QByteArray(home) + "/.local/state/quillet-photo/";
    return {};
}

// A folder that only its owner may enter or change, and no link.
bool IsPrivateFolder(const struct stat& st) { return S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0; }

// Makes the folders of path that are missing, each private to this user.
void MakePrivateFolders(const QByteArray& path) {
    for (qsizetype slash = path.indexOf('/', 1); slash >= 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0700);
}

// Puts the old content kept in keep (an open keep file) back into out.
int PutBack(int keep, const KeepHeader& h, int out) {
    int error = Copy(keep, static_cast<off_t>(sizeof(KeepHeader)), out, static_cast<off_t>(h.oldSize), false);
    if (error == 0 && ::ftruncate(out, static_cast<off_t>(h.oldSize)) != 0) error = errno;
    if (error == 0 && ::fsync(out) != 0) error = errno;
    return error;
}

}  // namespace

void SetLinkedSaveHook(void (*hook)(LinkedSaveStep)) { g_hook = hook; }

int MakeTemporaryBeside(const QByteArray& target, QByteArray* temp) {
    const qsizetype slash = target.lastIndexOf('/');
    *temp = FolderOf(target) + '.' + target.mid(slash + 1) + ".XXXXXX";
    return ::mkstemp(temp->data());
}

QByteArray PrivateSaveFolder(bool make) {
    const QByteArray folder = StateFolder();
    if (folder.isEmpty()) return {};
    if (make) MakePrivateFolders(folder);
    struct stat st {};
    // The folder must be this user's own: the same owner as a file made in it.
    if (::lstat(folder.constData(), &st) != 0 || !IsPrivateFolder(st)) return {};
    if (!make) return folder;
    QByteArray probe = folder + ".probe.XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return {};
    struct stat mine {};
    const bool own = ::fstat(fd, &mine) == 0 && mine.st_uid == st.st_uid;
    ::close(fd);
    ::unlink(probe.constData());
    return own ? folder : QByteArray();
}

void RemoveStaleTemporaries(const QByteArray& target) {
    const QByteArray folder = FolderOf(target);
    const QByteArray prefix = '.' + target.mid(target.lastIndexOf('/') + 1) + '.';
    DIR* dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        // mkstemp's six letters and digits after the prefix.
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix)) continue;
        const QByteArray tail = name.mid(prefix.size());
        if (!std::all_of(tail.begin(), tail.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        const QByteArray path = folder + name;
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(path.constData());
    }
    ::closedir(dir);
}

namespace {

// RecoverStoppedSave for the keep file in one folder.
void RecoverFrom(const QByteArray& folder, const QByteArray& target) {
    struct stat st {};
    if (::stat(target.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const QByteArray keepPath = KeepPath(folder, st);
    const int keep = ::open(keepPath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (keep < 0) return;
    struct stat ks {};
    KeepHeader h{};
    // Only a keep file of this user, made for this very file, is trusted.
    if (::fstat(keep, &ks) != 0 || !S_ISREG(ks.st_mode) || ks.st_uid != ::geteuid() ||
        !ReadAt(keep, reinterpret_cast<unsigned char*>(&h), sizeof h, 0) ||
        std::memcmp(h.mark, kMark, sizeof kMark) != 0 || h.device != uint64_t(st.st_dev) ||
        h.inode != uint64_t(st.st_ino)) {
        ::close(keep);
        return;
    }
    bool done = uint64_t(ks.st_size) < sizeof h + h.oldSize;  // the keep file was never finished: target untouched
    if (!done) {
        const int in = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
        uint64_t sum = 0;
        done = in >= 0 && uint64_t(st.st_size) == h.newSize && Checksum(in, static_cast<off_t>(h.newSize), &sum) &&
               sum == h.newSum;
        if (in >= 0) ::close(in);
    }
    if (!done) {
        const int out = ::open(target.constData(), O_RDWR | O_CLOEXEC);
        if (out < 0) {
            ::close(keep);
            return;  // kept for a later try by someone who may write the file
        }
        done = PutBack(keep, h, out) == 0;
        ::close(out);
    }
    ::close(keep);
    if (done) {
        ::unlink(keepPath.constData());
        SyncFolder(folder);
    }
}

}  // namespace

void RecoverStoppedSave(const QByteArray& target) {
    RecoverFrom(FolderOf(target), target);
    if (const QByteArray own = PrivateSaveFolder(false); !own.isEmpty()) RecoverFrom(own, target);
}

int SaveOverLinkedFile(const QByteArray& target, const struct stat& old, off_t newSize, const FileWriter& write,
                       const QByteArray& workFolder) {
    const QByteArray folder = workFolder.isEmpty() ? FolderOf(target) : workFolder;
    // The new file needs no name: it is read back through its descriptor,
    // and a stopped save leaves nothing of it behind.
    QByteArray temp = folder + ".quillet-new.XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return errno;
    ::unlink(temp.constData());
    int error = 0;
    int keep = -1, out = -1;
    const QByteArray keepPath = KeepPath(folder, old);
    bool kept = false;
    KeepHeader h{};
    std::memcpy(h.mark, kMark, sizeof kMark);
    h.device = uint64_t(old.st_dev), h.inode = uint64_t(old.st_ino);
    h.newSize = uint64_t(newSize), h.oldSize = uint64_t(old.st_size);
    auto fail = [&](int e) {
        if (error == 0) error = e;
        return false;
    };
    [&] {
        // The new file, whole and flushed.
        if (!write(fd, &error)) return false;
        if (::fsync(fd) != 0) return fail(errno);
        Step(LinkedSaveStep::NewWritten);
        if (!Checksum(fd, newSize, &h.newSum)) return fail(EIO);
        // The old content, whole and flushed, before the target changes.
        out = ::open(target.constData(), O_RDWR | O_CLOEXEC);
        if (out < 0) return fail(errno);
        keep = ::open(keepPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (keep < 0) return fail(errno);
        kept = true;
        if (!WriteAll(keep, reinterpret_cast<const unsigned char*>(&h), sizeof h, 0, &error)) return false;
        {
            std::vector<unsigned char> block(kBlock);
            for (off_t at = 0; at < old.st_size;) {
                const size_t n = static_cast<size_t>(std::min<off_t>(old.st_size - at, static_cast<off_t>(kBlock)));
                if (!ReadAt(out, block.data(), n, at)) return fail(EIO);
                if (!WriteAll(keep, block.data(), n, static_cast<off_t>(sizeof h) + at, &error)) return false;
                at += static_cast<off_t>(n);
            }
        }
        if (::fsync(keep) != 0) return fail(errno);
        SyncFolder(folder);
        Step(LinkedSaveStep::OldKept);
        // The new size is reserved before the first byte changes, so a full
        // disk fails while the old content is still whole.
        if (const int e = ::posix_fallocate(out, 0, newSize); e != 0) {
            if (newSize > old.st_size) (void)!::ftruncate(out, old.st_size);
            return fail(e);
        }
        if (const int e = Copy(fd, 0, out, newSize, true); e != 0) {
            // The old content goes back; the keep file stays should that fail too.
            ::close(keep);
            keep = ::open(keepPath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (keep < 0 || PutBack(keep, h, out) != 0) kept = false;
            return fail(e);
        }
        if (::ftruncate(out, newSize) != 0) return fail(errno);
        if (::fsync(out) != 0) return fail(errno);
        Step(LinkedSaveStep::CopySynced);
        return true;
    }();
    if (keep >= 0) ::close(keep);
    if (out >= 0 && ::close(out) != 0 && error == 0) error = errno;
    if (kept) {
        ::unlink(keepPath.constData());
        SyncFolder(folder);
        if (error == 0) Step(LinkedSaveStep::KeepRemoved);
    }
    ::close(fd);
    return error;
}

bool WriteAll(int fd, const unsigned char* data, size_t n, off_t at, int* error) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, data, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            *error = w < 0 ? errno : ENOSPC;
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
        at += w;
    }
    return true;
}

}  // namespace qp::files
