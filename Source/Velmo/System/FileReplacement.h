#pragma once

// Replaces a file whole or not at all. The new content goes to a temporary file beside the
// target, which Commit flushes to the disk and renames over the target; until then the
// previous file stays as it was, and dropping the object removes the temporary file. Saving
// over a symbolic link replaces the file it points at and keeps the link. The new file gets
// the permission bits of the file it replaces, or those of any new file (0666 less the
// process umask, applied by the system: the umask itself is never read or changed).
// Temporary names are unpredictable and created exclusively; the leftovers of a save whose
// process died are removed by the next save of the same file.
//
// One thread at a time; it does file I/O, so never on the audio thread. Not copyable.

#include <cstddef>
#include <string>

namespace Velmo::System
{

class CFileReplacement
{
public:
    CFileReplacement() = default;
    CFileReplacement(const CFileReplacement&) = delete;
    CFileReplacement& operator=(const CFileReplacement&) = delete;
    ~CFileReplacement();

    // Creates the temporary file that will replace `path`. False, after logging with `what`
    // naming the kind of file, when it cannot be created or the target is not a regular file.
    bool Begin(const char* path, const char* what);
    // The temporary file, open for writing; -1 before Begin and after Commit or Abandon.
    int GetDescriptor() const { return file; }
    // Appends all `size` bytes; false on a write error (Commit then fails too).
    bool Write(const void* data, std::size_t size);
    // Flushes the content to the disk and renames it over the target. False, after logging,
    // when any write or the rename failed: the temporary file is removed, the target kept.
    // With `durable` false the content is not waited for: readers still see the old file or
    // the whole new one, but after a system crash the new one may be incomplete (for large
    // outputs that can be made again, where the flush would cost more than the work).
    bool Commit(bool durable = true);
    // Removes the temporary file; the target stays as it was.
    void Abandon();

private:
    std::string target;
    std::string temporary;
    std::string what;
    int file = -1;
    bool failed = false;
};

} // namespace Velmo::System
