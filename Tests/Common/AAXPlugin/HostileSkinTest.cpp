// Hostile skins shown by the product's editor: each is the default skin of a copy of the built
// module, and `vhost snapshot` runs on it in a child process under a memory limit and a time
// limit. Every case ends on its own with a clear line on the editor's report or log, no crash
// and no hang, in bounded memory, and nothing appears outside the skin's folder.

#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Support/SanitizedBuild.h"
#include "Support/TemporaryFolder.h"

namespace
{
namespace fs = std::filesystem;

// The child's wall time; a sanitizer build on a busy machine runs the largest skins several
// times slower (sixty thousand objects took over two minutes), so it gets four times as long.
constexpr int TimeLimitSeconds = Velmo::Tests::SanitizedBuild ? 480 : 120;
// The child's address space; a sanitizer's shadow memory needs far more, so those builds
// rely on the peak measured afterwards instead.
constexpr rlim_t AddressSpaceLimit = rlim_t(3) << 30;
// The resident peak of the child; a sanitizer's own bookkeeping takes several times more.
constexpr long PeakLimitKiB = (Velmo::Tests::SanitizedBuild ? 4608L : 1536L) * 1024;

struct SRun
{
    bool exited = false; // ended by itself, not by a signal or the time limit
    int status = -1;
    long peakKiB = 0;
    std::string output;
};

// Runs `vhost snapshot` on the module in a child process under the limits.
SRun Snapshot(const std::string& module, const std::string& png, const std::string& logFile)
{
    SRun run;
    const pid_t child = fork();
    if (child == 0)
    {
        if (!Velmo::Tests::SanitizedBuild)
        {
            const rlimit space{AddressSpaceLimit, AddressSpaceLimit};
            setrlimit(RLIMIT_AS, &space);
        }
        const int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        setenv("VELMO_HEADLESS", "1", 1);
        alarm(TimeLimitSeconds);
        execl(VHOST_TEST_PROGRAM, VHOST_TEST_PROGRAM, "snapshot", module.c_str(), png.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TimeLimitSeconds + 10);
    pid_t done = 0;
    while ((done = wait4(child, &status, WNOHANG, &usage)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0)
    {
        kill(child, SIGKILL);
        wait4(child, &status, 0, &usage);
    }
    run.exited = done == child && WIFEXITED(status);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    run.peakKiB = usage.ru_maxrss;
    std::ifstream in(logFile);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

// A blank PNG of width x height written through cairo (compresses to a few hundred KB).
void WriteBlankPNG(const std::string& path, int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

// The first bytes of a PNG announcing width x height, without pixel data.
std::string PNGHeader(uint32_t width, uint32_t height)
{
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xff);
    return bytes + std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0');
}

std::set<std::string> Listing(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        names.insert(fs::relative(it->path(), folder).string());
    return names;
}

struct SHostileSkin
{
    const char* name;
    // Writes the skin folder (the default skin is "default.xml" in it); `outside` is a
    // folder beside the module that must stay as it is.
    std::function<void(const fs::path& skins, const fs::path& outside)> make;
    const char* expected; // in the run's output
    bool shown;           // the skin loads and its editor is written
};

std::string Skin(const std::string& body)
{
    return "<SKIN width='200' height='100'>" + body + "</SKIN>";
}

void Write(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

const SHostileSkin hostileSkins[] = {
    {"EntityExpansion",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", "<!DOCTYPE SKIN [<!ENTITY a 'lol'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>"
                                      "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;'>]><SKIN v='&c;'/>");
     },
     "entity declarations are not allowed in skins", false},
    {"DeepNesting",
     [](const fs::path& skins, const fs::path&) {
         std::string deep;
         for (int i = 0; i < 100000; ++i)
             deep += "<CELL>";
         Write(skins / "default.xml", "<SKIN>" + deep);
     },
     "nested more than", false},
    {"NestedEmptyRepeats",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<REPEAT count='65536'><REPEAT count='65536'/></REPEAT>"));
     },
     "Skin too large", false},
    {"HundredThousandWidgets",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml",
               Skin("<LAYER_STACK><REPEAT count='100'><REPEAT count='1000'><TEXT value='x'/></REPEAT></REPEAT>"
                    "</LAYER_STACK>"));
     },
     "", true},
    {"SixtyThousandParamsAndStrings",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<MODEL><REQUIRED_OBJECTS object_ids='*'/><REPEAT count='60000'>"
                                           "<PARAM id='p$index$' max='10' persistent='true'/>"
                                           "<STRING id='s$index$' default='abc'/></REPEAT></MODEL>"));
     },
     "Skin too large: its objects and pictures would take more than", false},
    {"EightLargePictures",
     [](const fs::path& skins, const fs::path&) {
         WriteBlankPNG(skins / "big0.png", 8192, 8192);
         std::string images;
         for (int i = 0; i < 8; ++i)
         {
             const std::string name = "big" + std::to_string(i) + ".png";
             if (i > 0)
                 fs::copy_file(skins / "big0.png", skins / name);
             images += "<IMAGE image='" + name + "'/>";
         }
         Write(skins / "default.xml", Skin("<LAYER_STACK>" + images + "</LAYER_STACK>"));
     },
     "refused: the skin's pictures and objects would take more than", false},
    {"HugePicture",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "huge.png", PNGHeader(100000, 100000));
         Write(skins / "default.xml", Skin("<IMAGE image='huge.png'/>"));
     },
     "huge.png' refused", false},
    {"FolderAsSkinFile", [](const fs::path& skins, const fs::path&) { fs::create_directory(skins / "default.xml"); },
     "not a regular file", false},
    {"FifoAsSkinFile",
     [](const fs::path& skins, const fs::path&) { mkfifo((skins / "default.xml").c_str(), 0600); },
     "not a regular file", false},
    {"FifoIncluded",
     [](const fs::path& skins, const fs::path&) {
         mkfifo((skins / "part.xml").c_str(), 0600);
         Write(skins / "default.xml", Skin("<INCLUDE file='part.xml'/>"));
     },
     "part.xml: not a regular file", false},
    {"FifoFont",
     [](const fs::path& skins, const fs::path&) {
         mkfifo((skins / "font.ttf").c_str(), 0600);
         Write(skins / "default.xml", Skin("<LOAD_FONT file='font.ttf'/>"));
     },
     "Could not load font", false},
    {"FifoScript",
     [](const fs::path& skins, const fs::path&) {
         mkfifo((skins / "s.as").c_str(), 0600);
         Write(skins / "default.xml", Skin("<SCRIPT src='s.as'/>"));
     },
     "s.as': not a regular file", false},
    {"DeviceScript",
     [](const fs::path& skins, const fs::path&) { Write(skins / "default.xml", Skin("<SCRIPT src='/dev/zero'/>")); },
     "SCRIPT: '/dev/zero' is outside the skin's folder", false},
    {"ReportFileOutside",
     [](const fs::path& skins, const fs::path& outside) {
         Write(skins / "default.xml",
               "<SKIN width='200' height='100' log_file_path='" + (outside / "report.txt").string() +
                   "'><PARAM_LINK from='missing' to='nothing'/></SKIN>");
     },
     "is outside the skin's folder and the user data folder", false},
    {"UICollectionWithWidgets",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<COLUMN><COLLECTION id='c' count='0'><TEXT value='a'/><ROW><TEXT value='b'/>"
                                           "</ROW></COLLECTION><COLLECTION id='d' count='3' item_name='it'>"
                                           "<TEXT value='$it_index$'/></COLLECTION><TEXT value='end'/></COLUMN>"));
     },
     "", true},
};

class HostileSkin : public testing::TestWithParam<SHostileSkin>
{
};

TEST_P(HostileSkin, EndsWithAClearLineInBoundedTimeAndMemory)
{
    const SHostileSkin& c = GetParam();
    Velmo::Tests::CTemporaryFolder folder;
    const fs::path root(folder.Path());
    const fs::path moduleFolder = root / "module";
    const fs::path skins = moduleFolder / "QXGainhall data" / "Skins";
    const fs::path outside = root / "outside";
    fs::create_directories(skins);
    fs::create_directories(outside);
    Write(outside / "keep.txt", "kept");
    fs::copy_file(VHOST_TEST_MODULE, moduleFolder / "QXGainhall.so");
    c.make(skins, outside);
    const std::set<std::string> outsideBefore = Listing(outside);
    const std::set<std::string> skinsBefore = Listing(skins);

    const std::string png = (root / "editor.png").string();
    const SRun run = Snapshot((moduleFolder / "QXGainhall.so").string(), png, (root / "run.log").string());

    EXPECT_TRUE(run.exited) << "ended by " << run.status << "\n" << run.output;
    // A refused skin leaves no editor or an empty one: either is an orderly end.
    if (c.shown)
    {
        EXPECT_TRUE(run.status == 0 && fs::exists(png)) << run.output;
    }
    else
    {
        EXPECT_TRUE(run.status == 0 || run.status == 1) << run.output;
    }
    if (c.expected[0] != 0)
    {
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
    }
    EXPECT_LT(run.peakKiB, PeakLimitKiB);
    EXPECT_EQ(Listing(outside), outsideBefore);
    EXPECT_EQ(Listing(skins), skinsBefore);
}

INSTANTIATE_TEST_SUITE_P(Skins, HostileSkin, testing::ValuesIn(hostileSkins),
                         [](const testing::TestParamInfo<SHostileSkin>& info) { return std::string(info.param.name); });

} // namespace
