/*
 * Checks two message logs: one keeps each message in memory with its type and level, the other
 * writes plain lines to a file and remembers which types it has seen. File tests work in a
 * temporary path that is removed afterwards. The file log must keep its flags and last message
 * even when no file could be opened, so some tests use it without one.
 */
#include "Velmo/CoreUtilities/FileMessageLog.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using Velmo::Core::IMessageLog;
using Velmo::CoreUtilities::CFileMessageLog;
using Velmo::CoreUtilities::CMemMessageLog;

namespace
{

// Reduces the entries to type and text so that a whole log can be compared in one expectation;
// levels are left out and checked separately.
std::vector<std::pair<int, std::string>> Contents(const CMemMessageLog& log)
{
    std::vector<std::pair<int, std::string>> result;
    for (const auto& entry : log.GetEntries())
        result.emplace_back(entry.type, entry.text.GetCString());
    return result;
}

// A file path in the test's temporary folder, removed afterwards.
class TempFile
{
public:
    // The process id in the name keeps test processes running at the same time from sharing a
    // file. Nothing is created here; the path is only composed.
    explicit TempFile(const char* name)
        : path(testing::TempDir() + "velmo_log_" + std::to_string(getpid()) + "_" + name)
    {
    }
    ~TempFile() { std::remove(path.c_str()); }

    // Reads in binary mode so that line ends are compared exactly as written.
    std::string Read() const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    std::string path;
};

} // namespace

TEST(MemMessageLog, KeepsEveryMessageInOrderAsOwnedCopies)
{
    CMemMessageLog log;
    EXPECT_EQ(log.CountMessages(), 0u);

    char buffer[] = "first";
    log.LogMessage(IMessageLog::MessageError, buffer, 0);
    // Changing the buffer after logging shows that the log holds its own copy: the entry must
    // still read "first".
    buffer[0] = 'F';
    log.LogMessage(IMessageLog::MessageInformation, "second", 7);
    log.LogMessage(IMessageLog::MessageWarning, "third", 0xFFFFFFFFu);
    // An unknown type is stored as given, and a null text becomes an empty one.
    log.LogMessage(42, nullptr, 1);

    EXPECT_EQ(log.CountMessages(), 4u);
    const std::vector<std::pair<int, std::string>> expected = {{0, "first"}, {2, "second"}, {1, "third"}, {42, ""}};
    EXPECT_EQ(Contents(log), expected);
    EXPECT_EQ(log.GetEntries()[1].level, 7u);
    EXPECT_EQ(log.GetEntries()[2].level, 0xFFFFFFFFu);
}

TEST(MemMessageLog, CountsByTypeAndClears)
{
    CMemMessageLog log;
    log.LogMessage(0, "error", 0);
    log.LogMessage(1, "warning 1", 0);
    log.LogMessage(2, "info", 0);
    log.LogMessage(1, "warning 2", 0);

    const unsigned expectedCounts[] = {1, 2, 1, 0};
    // Type 3 was never logged and must count 0, not fail.
    for (int type = 0; type < 4; ++type)
        EXPECT_EQ(log.CountMessagesOfType(type), expectedCounts[type]) << type;

    EXPECT_EQ(log.CountMessages(), 4u);
    log.ClearMessages();
    EXPECT_EQ(log.CountMessages(), 0u);
    EXPECT_TRUE(log.GetEntries().empty());
}

TEST(FileMessageLog, WritesOneLinePerMessageReplacingOldContent)
{
    TempFile file("lines.txt");
    {
        std::ofstream old(file.path);
        old << "old content that must go\n";
    }
    {
        // The inner scope destroys the log before the file is read, so buffered lines have reached
        // it by then.
        CFileMessageLog log(file.path.c_str());
        EXPECT_TRUE(log.IsOpen());
        EXPECT_FALSE(log.IsLogged());
        EXPECT_FALSE(log.IsWritten());
        log.LogMessage(0, "a", 0);
        log.LogMessage(2, "b", 99);
        log.LogMessage(1, nullptr, 0);
        // Percent signs must come through literally, which fails if the message is ever used as a
        // format string.
        log.LogMessage(2, "100% %s done", 0);
        EXPECT_TRUE(log.IsWritten());
        EXPECT_STREQ(log.GetLastMessage(), "100% %s done");
        EXPECT_STREQ(log.GetPath(), file.path.c_str());
    }
    // The null message still takes a line of its own, hence the empty one between "b" and the
    // last.
    EXPECT_EQ(file.Read(), "a\nb\n\n100% %s done\n");
}

TEST(FileMessageLog, WithoutFileStillRecordsFlagsAndLastMessage)
{
    // A null path and a folder that does not exist must behave alike: the log is not open and
    // nothing counts as written, yet the message is recorded.
    const char* const paths[] = {nullptr, "/nonexistent-velmo-folder/log.txt"};
    for (const char* path : paths)
    {
        SCOPED_TRACE(path ? path : "null");
        CFileMessageLog log(path);
        EXPECT_FALSE(log.IsOpen());
        log.LogMessage(1, "careful", 0);
        EXPECT_TRUE(log.IsLogged());
        EXPECT_FALSE(log.IsWritten());
        EXPECT_STREQ(log.GetLastMessage(), "careful");
        EXPECT_TRUE(log.IsWarningLogged());
        EXPECT_FALSE(log.IsErrorLogged());
    }
}

TEST(FileMessageLog, EachKnownTypeSetsItsOwnFlag)
{
    struct Case
    {
        int type;
        bool error, warning, information;
    };
    // Types 3 and -1 belong to no known kind: they set the general flag and none of the three
    // specific ones.
    const Case cases[] = {
        {0, true, false, false}, {1, false, true, false}, {2, false, false, true}, {3, false, false, false}, {-1, false, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        CFileMessageLog log(nullptr);
        log.LogMessage(c.type, "x", 0);
        EXPECT_TRUE(log.IsLogged());
        EXPECT_EQ(log.IsErrorLogged(), c.error);
        EXPECT_EQ(log.IsWarningLogged(), c.warning);
        EXPECT_EQ(log.IsInformationLogged(), c.information);
    }
}
