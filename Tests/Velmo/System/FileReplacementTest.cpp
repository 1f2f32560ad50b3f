// Saving through CFileReplacement: the target is replaced whole or kept, through links to the
// final file, with its permission bits; temporary names are not guessable, nothing is left
// after a failure, and the leftovers of a killed save go with the next save of that file.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "Support/TemporaryFolder.h"
#include "Velmo/System/FileReplacement.h"

namespace Velmo::Tests
{
namespace
{

using System::CFileReplacement;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Save(const std::string& path, const std::string& content)
{
    CFileReplacement file;
    return file.Begin(path.c_str(), "test file") && file.Write(content.data(), content.size()) && file.Commit();
}

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Runs `work` with files capped at `bytes`: longer writes fail, as on a full disk.
template <class Work>
bool WithFileSizeLimit(rlim_t bytes, Work work)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &cap);
    return work();
}

TEST(FileReplacement, SavesThroughLinksAndKeepsTheModeOfTheFile)
{
    const CTemporaryFolder folder;
    folder.WriteFile("real/data.txt", "old");
    ASSERT_EQ(chmod((folder / "real/data.txt").c_str(), 0640), 0);
    // A chain of a relative and an absolute link ends at the file.
    std::filesystem::create_symlink("real/data.txt", folder / "near");
    std::filesystem::create_symlink(folder / "near", folder / "far");

    ASSERT_TRUE(Save(folder / "far", "new"));
    EXPECT_EQ(ReadAll(folder / "real/data.txt"), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "far"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "near"));
    struct stat info;
    ASSERT_EQ(stat((folder / "real/data.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(folder / "real"), std::set<std::string>{"data.txt"});

    // A loop of links and a folder are refused, and nothing is created.
    std::filesystem::create_symlink("loop-b", folder / "loop-a");
    std::filesystem::create_symlink("loop-a", folder / "loop-b");
    EXPECT_FALSE(Save(folder / "loop-a", "x"));
    EXPECT_FALSE(Save(folder / "real", "x"));
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"far", "loop-a", "loop-b", "near", "real"}));
}

TEST(FileReplacement, TemporaryNamesAreUnpredictableAndExclusive)
{
    const CTemporaryFolder folder;
    const std::string target = folder / "t";
    std::set<std::string> seen;
    for (int k = 0; k < 4; ++k)
    {
        CFileReplacement file;
        ASSERT_TRUE(file.Begin(target.c_str(), "test file"));
        const auto names = Names(folder.Path());
        ASSERT_EQ(names.size(), 1u);
        const std::string name = *names.begin();
        // "t.tmp-<pid>-<16 random hex digits>"
        const std::string prefix = "t.tmp-" + std::to_string(getpid()) + "-";
        ASSERT_EQ(name.compare(0, prefix.size(), prefix), 0) << name;
        EXPECT_EQ(name.size(), prefix.size() + 16) << name;
        EXPECT_TRUE(seen.insert(name.substr(prefix.size())).second) << name;
        struct stat info;
        ASSERT_EQ(lstat((folder / name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        file.Abandon();
        EXPECT_TRUE(Names(folder.Path()).empty());
    }
}

TEST(FileReplacement, FailedWriteLeavesTheFileAndNoTemporary)
{
    const CTemporaryFolder folder;
    const std::string target = folder / "keep";
    ASSERT_TRUE(Save(target, "previous"));
    // A full disk, played by a file size limit in a child process.
    EXPECT_EXIT(std::_Exit(WithFileSizeLimit(100, [&] { return Save(target, std::string(1000, 'x')); }) ? 1 : 0),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadAll(target), "previous");
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"keep"});
}

TEST(FileReplacement, NextSaveRemovesTheTemporaryOfAKilledSave)
{
    const CTemporaryFolder folder;
    const std::string target = folder / "state";
    ASSERT_TRUE(Save(target, "previous"));
    folder.WriteFile("other", "not ours");
    folder.WriteFile("state.tmp-1-notrandomdigits", "not ours either");

    // A saver killed between its writes and its commit.
    const pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0)
    {
        CFileReplacement file;
        if (file.Begin(target.c_str(), "test file"))
            file.Write("half", 4);
        raise(SIGKILL);
        std::_Exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Names(folder.Path()).size(), 4u);
    EXPECT_EQ(ReadAll(target), "previous");

    // A save of this process in progress is left alone; the dead saver's file goes.
    CFileReplacement running;
    ASSERT_TRUE(running.Begin(target.c_str(), "test file"));
    ASSERT_TRUE(Save(target, "next"));
    EXPECT_EQ(ReadAll(target), "next");
    EXPECT_EQ(Names(folder.Path()).size(), 4u);
    running.Abandon();
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"other", "state", "state.tmp-1-notrandomdigits"}));
}

} // namespace
} // namespace Velmo::Tests
