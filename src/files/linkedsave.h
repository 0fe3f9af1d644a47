// Saving over a file that has other names (hard links) or another owner,
// or that lies in a folder taking no new files, which must be rewritten
// where it lies instead of being replaced.
//
// The file is never left torn between the old and the new picture: the new
// file is written and flushed to a nameless temporary file first, then a
// complete copy of the old content is kept in a hidden "keep" file, named
// after the target's device and inode, and flushed; only then is the target
// rewritten from the temporary file. The keep file goes once the rewritten
// target is flushed. Both files are made beside the target, or, where its
// folder takes no new files, in a folder private to the user. A save that
// was stopped part way (the program killed, the computer off) leaves the
// keep file behind: the next open of the file, or the next save there,
// finds it and either removes it (the new content had been written whole)
// or puts the old content back.
#pragma once

#include <QByteArray>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

namespace qp::files {

// Writes the whole new file into fd from offset 0; false with *error set
// on failure.
using FileWriter = std::function<bool(int fd, int* error)>;

// The rewrite described above, for target whose current state is old and
// whose new content has newSize bytes. The new file and the keep file are
// made in workFolder (ending in '/'), by default beside the target. Returns
// 0 or the failing errno; after a failure the target holds its old content.
int SaveOverLinkedFile(const QByteArray& target, const struct stat& old, off_t newSize, const FileWriter& write,
                       const QByteArray& workFolder = {});

// The folder for the files of a rewrite where the target's own folder takes
// no new files: $XDG_STATE_HOME/quillet-photo/ (by default
// ~/.local/state/quillet-photo/), private to this user. With make, missing
// folders are made and the folder must take a new file. Empty when there is
// no such folder.
QByteArray PrivateSaveFolder(bool make);

// Finishes a stopped save over target: removes its keep file (beside the
// target or in the private save folder), first putting the old content back
// unless the new content is there whole. Nothing happens when no keep file
// of this user belongs to the file.
void RecoverStoppedSave(const QByteArray& target);

// Removes the hidden temporary files (".name.XXXXXX") of this user that a
// stopped save left beside target.
void RemoveStaleTemporaries(const QByteArray& target);

// A new temporary file beside target, its name in *temp: the open
// descriptor, or -1 with errno set.
int MakeTemporaryBeside(const QByteArray& target, QByteArray* temp);

// The points of a save over a linked file where tests stop the writer.
enum class LinkedSaveStep {
    NewWritten,   // the temporary file is complete
    OldKept,      // the keep file is complete
    BlockCopied,  // one more block of the target rewritten
    CopySynced,   // the target holds the new content, flushed
    KeepRemoved,  // the keep file is gone
};
// Called at each step (tests only; nullptr: none).
void SetLinkedSaveHook(void (*hook)(LinkedSaveStep));

// Writes n bytes at offset `at`, going on after short writes and interrupts;
// false with the system's error number (ENOSPC for a write of nothing) on failure.
bool WriteAll(int fd, const unsigned char* data, size_t n, off_t at, int* error);

}  // namespace qp::files
