// Files of XML data objects as the rest of the system sees them: the permissions and links of
// a saved file, the process umask other threads rely on, and special files named like one.

#include "Velmo/Serialization/XmlDataObject.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Support/TemporaryFolder.h"
#include "Support/UnblockablePipe.h"

using Velmo::Serialization::CXmlBaseDataObject;
using Velmo::Serialization::CXmlDataObject;
using Velmo::Tests::CTemporaryFolder;

namespace
{
std::atomic<int> umaskCalls{0};
}

// Every umask call of this test program comes here, so a test can tell whether saving
// changed the process-wide mask (which other threads of a host create their files with).
extern "C" mode_t umask(mode_t mask)
{
    umaskCalls.fetch_add(1);
    return static_cast<mode_t>(syscall(SYS_umask, mask));
}

namespace
{

mode_t ModeOf(const std::string& path)
{
    struct stat info{};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Sets the process umask for a scope.
class CUmask
{
public:
    explicit CUmask(mode_t mask) : saved(static_cast<mode_t>(syscall(SYS_umask, mask))) {}
    ~CUmask() { syscall(SYS_umask, saved); }

private:
    mode_t saved;
};

bool SaveValue(const std::string& path, int value)
{
    CXmlDataObject document("Settings", CXmlBaseDataObject::ModeAttributes);
    return document.WriteInt("value", value) && document.SaveFile(path.c_str());
}

int LoadValue(const std::string& path)
{
    CXmlDataObject document("Settings", CXmlBaseDataObject::ModeAttributes);
    int value = -1;
    return document.LoadFile(path.c_str()) && document.ReadInt("value", &value) ? value : -1;
}

} // namespace

TEST(XmlDataObjectFiles, SavingKeepsTheUmaskAndThePermissions)
{
    const CTemporaryFolder folder;
    const CUmask mask(027);
    const int before = umaskCalls.load();

    // A new file: 0666 less the umask.
    const std::string fresh = folder / "fresh.xml";
    ASSERT_TRUE(SaveValue(fresh, 1));
    EXPECT_EQ(ModeOf(fresh), mode_t(0640));

    // An existing file keeps its own bits, whatever the umask.
    const std::string own = folder / "own.xml";
    ASSERT_TRUE(SaveValue(own, 1));
    ASSERT_EQ(chmod(own.c_str(), 0604), 0);
    ASSERT_TRUE(SaveValue(own, 2));
    EXPECT_EQ(ModeOf(own), mode_t(0604));
    EXPECT_EQ(LoadValue(own), 2);

    EXPECT_EQ(umaskCalls.load(), before) << "saving changed the process umask";
}

TEST(XmlDataObjectFiles, SavingThroughALinkReplacesTheFileItPointsAt)
{
    const CTemporaryFolder folder;
    std::filesystem::create_directory(folder / "real");
    const std::string target = folder / "real/settings.xml";
    ASSERT_TRUE(SaveValue(target, 1));
    std::filesystem::create_symlink("real/settings.xml", folder / "link.xml");
    std::filesystem::create_symlink("link.xml", folder / "chain.xml");

    ASSERT_TRUE(SaveValue(folder / "chain.xml", 2));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "chain.xml"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.xml"));
    EXPECT_EQ(LoadValue(target), 2);
    // Nothing is left beside either of them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "real"), {}), 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 3);

    // A link that loops is refused, and stays.
    std::filesystem::create_symlink("loop.xml", folder / "loop.xml");
    EXPECT_FALSE(SaveValue(folder / "loop.xml", 3));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "loop.xml"));
}

TEST(XmlDataObjectFiles, SpecialFilesAreRefusedWithoutBlocking)
{
    const CTemporaryFolder folder;
    const std::string pipe = folder / "pipe.xml";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder.xml");
    for (const std::string& path : {pipe, folder / "folder.xml", std::string("/dev/null")})
    {
        SCOPED_TRACE(path);
        int value = 0;
        EXPECT_TRUE(Velmo::Tests::RunsWithoutBlockingOn(path, [path] { return LoadValue(path); }, value));
        EXPECT_EQ(value, -1);
    }
    // Saving over one is refused too, and leaves it as it was.
    EXPECT_FALSE(SaveValue(pipe, 1));
    struct stat info{};
    ASSERT_EQ(lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Savers of one file on several threads (two instances saving the settings at once) and a
// reader meanwhile: every load finds a whole document, and no temporary file is left.
TEST(XmlDataObjectFiles, ConcurrentSavesReplaceTheFileWhole)
{
    const CTemporaryFolder folder;
    const std::string path = folder / "shared.xml";
    ASSERT_TRUE(SaveValue(path, 0));
    std::atomic<bool> saving{true};
    std::atomic<int> failedLoads{0};
    std::thread reader([&] {
        while (saving.load())
            if (LoadValue(path) < 0)
                failedLoads.fetch_add(1);
    });
    std::vector<std::thread> savers;
    std::atomic<int> failedSaves{0};
    for (int t = 1; t <= 4; ++t)
        savers.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                if (!SaveValue(path, t))
                    failedSaves.fetch_add(1);
        });
    for (std::thread& saver : savers)
        saver.join();
    saving = false;
    reader.join();

    EXPECT_EQ(failedSaves.load(), 0);
    EXPECT_EQ(failedLoads.load(), 0);
    EXPECT_GE(LoadValue(path), 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}
