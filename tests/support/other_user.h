// Makes this thread's file accesses those of an ordinary user for the
// object's lifetime. Run as root, permission bits would not stop anything:
// the file system user becomes "nobody" (65534), which also drops root's
// file capabilities; run as an ordinary user, nothing changes.
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

namespace qp::test {

class AsOtherUser {
public:
    AsOtherUser() {
        if (::geteuid() == 0) {
            ::setfsgid(kNobody);
            ::setfsuid(kNobody);
            active_ = true;
        }
    }
    ~AsOtherUser() {
        if (active_) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    AsOtherUser(const AsOtherUser&) = delete;
    AsOtherUser& operator=(const AsOtherUser&) = delete;

    // The user and group that the files of that user should belong to.
    static uid_t Uid() { return ::geteuid() == 0 ? kNobody : ::geteuid(); }
    static gid_t Gid() { return ::geteuid() == 0 ? kNobody : ::getegid(); }

private:
    static constexpr uid_t kNobody = 65534;
    bool active_ = false;
};

}  // namespace qp::test
