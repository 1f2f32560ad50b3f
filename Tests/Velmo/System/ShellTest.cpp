/*
 * Checks which program ShellOpen starts and which arguments that program receives. Each test puts
 * a recorder script in place of the system's opener or passes it as the application, calls
 * ShellOpen, and either reads the script's record back or expects the call to fail. The script
 * runs in a process of its own, so its record file also serves as the signal that it has finished.
 */
#include "Velmo/System/Shell.h"

#include "Platform/Shell/ShellOpener.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using Velmo::System::ShellOpen;
using Velmo::Tests::CTemporaryFolder;

namespace
{
// Replaces the shell opener with a script that writes its argument count and
// its arguments, NUL-separated, into "<script>.args".
class ShellOpenTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(folder.Path().empty()); }
    // The opener is a setting outside the fixture and would stay in force for later tests; null
    // brings back the default.
    void TearDown() override { Velmo::Platform::SetShellOpener(nullptr); }

    // The script writes to "$0.tmp" and then renames it, so the ".args" file appears only when
    // complete and its existence is enough to wait for.
    std::string MakeRecorder(const std::string& name)
    {
        const std::string script = folder / name;
        std::ofstream(script) << "#!/bin/sh\n"
                                 "printf '%s\\0' \"$#\" \"$@\" > \"$0.tmp\"\n"
                                 "mv \"$0.tmp\" \"$0.args\"\n";
        // Without the execute bit the script could not be started as a program.
        chmod(script.c_str(), 0755);
        return script;
    }

    // The recorded arguments; waits (bounded) for the started script.
    static bool ReadArguments(const std::string& script, std::vector<std::string>& arguments)
    {
        const std::string file = script + ".args";
        // At most 2000 waits of 5 ms, about ten seconds, for a script that never ran.
        for (int i = 0; i < 2000 && !std::filesystem::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream input(file, std::ios::binary);
        if (!input)
            return false;
        const std::string content((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        std::vector<std::string> fields;
        for (size_t start = 0; start < content.size();)
        {
            // Each field ends with a NUL, so newlines and spaces inside an argument survive:
            // "a\nb" is recorded as the two fields "1" and "a\nb".
            const size_t end = content.find('\0', start);
            fields.push_back(content.substr(start, end - start));
            start = end + 1;
        }
        // The first field is the script's own argument count, which must match the fields after
        // it. A start without arguments records just "0" and yields an empty list.
        if (fields.empty() || fields[0] != std::to_string(fields.size() - 1))
            return false;
        arguments.assign(fields.begin() + 1, fields.end());
        return true;
    }

    CTemporaryFolder folder;
};
} // namespace

TEST_F(ShellOpenTest, ArgumentsReachTheProgramUnchanged)
{
    struct Case
    {
        const char* document;
        bool asApplication; // the recorder is the application instead of the opener
        const char* application;
        std::vector<std::string> expected;
    } cases[] = {
        {"/data/My Song.wav", false, nullptr, {"/data/My Song.wav"}},
        // Nothing in the text can add arguments or commands.
        {"/x\" --evil \"y; rm -rf z $(id) `id`", false, nullptr, {"/x\" --evil \"y; rm -rf z $(id) `id`"}},
        {"a\nb", false, "", {"a\nb"}},
        {"\"/p/q r.txt\"", false, nullptr, {"/p/q r.txt"}}, // quoted by the caller
        {"\"half quoted", false, nullptr, {"\"half quoted"}},
        // Revealing a file opens the folder that holds it.
        {"/p/dir/file.txt", false, "explorer.exe", {"/p/dir"}},
        {"\"/p/dir/a b.txt\"", false, "explorer.exe", {"/p/dir"}},
        {"/file.txt", false, "explorer.exe", {"/"}},
        {"file.txt", false, "explorer.exe", {"."}},
        // Any other application receives the document.
        {"/p/doc.pdf", true, nullptr, {"/p/doc.pdf"}},
        {"", true, nullptr, {}},
    };
    int index = 0;
    for (const Case& test : cases)
    {
        // A new name for each case gives it a new ".args" file; with a shared one, the wait would
        // end at once on the previous case's record.
        const std::string recorder = MakeRecorder("recorder" + std::to_string(index++));
        // When the recorder is the application, the opener is a path that cannot start, so a call
        // wrongly sent to the opener fails.
        Velmo::Platform::SetShellOpener(test.asApplication ? "/nonexistent/opener" : recorder.c_str());
        const char* application = test.asApplication ? recorder.c_str() : test.application;
        ASSERT_TRUE(ShellOpen(test.document, application)) << test.document;
        std::vector<std::string> arguments;
        ASSERT_TRUE(ReadArguments(recorder, arguments)) << test.document;
        EXPECT_EQ(test.expected, arguments) << test.document;
    }
}

TEST_F(ShellOpenTest, FailuresAreReported)
{
    const std::string recorder = MakeRecorder("recorder");
    Velmo::Platform::SetShellOpener(recorder.c_str());
    EXPECT_FALSE(ShellOpen(nullptr, nullptr)); // nothing to open
    EXPECT_FALSE(ShellOpen("", nullptr));
    // A program that cannot be started is reported even though the opener itself works.
    EXPECT_FALSE(ShellOpen("/p/doc.pdf", (folder / "missing-program").c_str()));
    EXPECT_FALSE(std::filesystem::exists(recorder + ".args"));

    Velmo::Platform::SetShellOpener((folder / "missing-opener").c_str());
    EXPECT_FALSE(ShellOpen("/p/doc.pdf", nullptr));
    // Revealing a file goes through the opener as well, so it fails along with it.
    EXPECT_FALSE(ShellOpen("/p/doc.pdf", "explorer.exe"));

    Velmo::Platform::SetShellOpener(nullptr);
    EXPECT_EQ("xdg-open", Velmo::Platform::GetShellOpener());
}
