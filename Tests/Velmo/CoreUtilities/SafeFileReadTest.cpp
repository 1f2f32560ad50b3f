/*
 * Checks that ReadRegularFile returns the bytes of ordinary files up to a size cap and gives a
 * distinct result for everything else. The cases cover links, folders, devices, missing paths and
 * a FIFO. The FIFO gets its own test because opening one for reading normally waits for a writer,
 * which could hang the whole run.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "Support/TemporaryFolder.h"
#include "Support/UnblockablePipe.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/System/SafeFileRead.h"

namespace Velmo::CoreUtilities
{
namespace
{

TEST(SafeFileRead, ReadsOnlyRegularFilesWithinTheCap)
{
    Tests::CTemporaryFolder folder;
    folder.WriteFile("small.txt", "hello");
    folder.WriteFile("empty.txt");
    folder.WriteFile("big.txt", std::string(100, 'x'));
    // Links are followed: one to a regular file reads like the file itself, and one without a
    // target counts as missing.
    ASSERT_EQ(symlink((folder / "small.txt").c_str(), (folder / "link.txt").c_str()), 0);
    ASSERT_EQ(symlink((folder / "nowhere").c_str(), (folder / "dangling").c_str()), 0);
    mkdir((folder / "dir").c_str(), 0700);
    struct Case
    {
        std::string path;
        EFileReadResult result;
        std::string bytes;
    } cases[] = {
        {folder / "small.txt", EFileReadResult::Ok, "hello"},
        {folder / "empty.txt", EFileReadResult::Ok, ""},
        {folder / "link.txt", EFileReadResult::Ok, "hello"},
        {folder / "big.txt", EFileReadResult::TooLarge, ""},
        {folder / "dir", EFileReadResult::NotRegular, ""},
        {"/dev/zero", EFileReadResult::NotRegular, ""},
        {"/dev/null", EFileReadResult::NotRegular, ""},
        {folder / "missing", EFileReadResult::Missing, ""},
        {folder / "dangling", EFileReadResult::Missing, ""},
        {"", EFileReadResult::Missing, ""},
    };
    for (const Case& c : cases)
    {
        // Old content must be gone after a refusal too, so a caller cannot mistake it for the
        // file's bytes.
        std::string bytes = "stale";
        // With a cap of 64, the 100-byte file is refused whole rather than cut to its first 64
        // bytes.
        EXPECT_EQ(ReadRegularFile(c.path.c_str(), 64, bytes), c.result) << c.path;
        EXPECT_EQ(bytes, c.bytes) << c.path;
    }
    CMemMessageLog log;
    std::string bytes;
    // This overload returns only success or failure and logs one error that names the caller's
    // label and the path.
    EXPECT_FALSE(ReadRegularFile((folder / "dir").c_str(), 64, bytes, &log, "Script file"));
    ASSERT_EQ(log.GetEntries().size(), 1u);
    EXPECT_EQ(log.GetEntries()[0].type, 0);
    EXPECT_NE(std::string(log.GetEntries()[0].text.GetCString()).find("Script file '" + (folder / "dir") + "'"),
              std::string::npos);
}

TEST(SafeFileRead, AFifoIsRefusedWithoutWaitingForAWriter)
{
    Tests::CTemporaryFolder folder;
    const std::string pipe = folder / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Starts at a value the read must not produce, so the final check also proves that the
    // lambda's result was stored.
    EFileReadResult result = EFileReadResult::Ok;
    EXPECT_TRUE(Tests::RunsWithoutBlockingOn(
        pipe,
        [&] {
            std::string bytes;
            return ReadRegularFile(pipe.c_str(), 1024, bytes);
        },
        result));
    EXPECT_EQ(result, EFileReadResult::NotRegular);
    // The check without a read must refuse the FIFO as well; it runs directly, outside the helper.
    EXPECT_EQ(CheckRegularFile(pipe.c_str(), 1024), EFileReadResult::NotRegular);
}

} // namespace
} // namespace Velmo::CoreUtilities
