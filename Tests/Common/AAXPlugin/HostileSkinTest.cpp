// Hostile skins shown by the product's editor: each is the default skin of a copy of the built
// module, and `vhost snapshot` runs on it in a child process under a memory limit and a time
// limit. Every case ends on its own with a clear line on the editor's report or log, no crash
// and no hang, in bounded memory, and nothing appears outside the skin's folder.

#include <gtest/gtest.h>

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
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "Support/SanitizedBuild.h"
#include "Support/TemporaryFolder.h"

namespace
{
namespace fs = std::filesystem;

// The child's wall time: more than a script run's wall-clock backstop (twenty times its 5 s
// of processor time), which a crowded machine may reach; a sanitizer build on a busy machine
// runs the largest skins many times slower (sixty thousand objects: about 55 s in the
// default build and 636 s under tsan at a load of 25, past 480 s under tsan at 40).
constexpr int TimeLimitSeconds = Velmo::Tests::SanitizedBuild ? 1800 : 240;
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

// Runs `vhost snapshot` on the module in a child process under the limits; with `home`, the
// child's HOME is that folder and its XDG_CONFIG_HOME "<home>/xdg-config"; with
// `workingFolder`, the child starts there.
SRun Snapshot(const std::string& module, const std::string& png, const std::string& logFile,
              const std::string& home = std::string(), const std::string& workingFolder = std::string())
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
        if (!home.empty())
        {
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home + "/xdg-config").c_str(), 1);
        }
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0)
            _exit(126);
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

void Write(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A blank (transparent) RGBA PNG of width x height, as cairo writes one, in a few hundred KB.
// Its rows are deflated by runs alone: cairo's encoder tried every row filter and compressed
// at the default level, seconds of work for a picture of zeros.
void WriteBlankPNG(const std::string& path, int width, int height)
{
    const auto be32 = [](uint32_t value) {
        std::string bytes;
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xff);
        return bytes;
    };
    const auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        return be32(uint32_t(data.size())) + body +
               be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    // Each row: filter type 0, then width RGBA pixels of zeros.
    std::vector<unsigned char> row(size_t(width) * 4 + 1, 0);
    std::string pixels;
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE);
    std::vector<unsigned char> out(1 << 16);
    for (int y = 0; y <= height; ++y)
    {
        stream.next_in = row.data();
        stream.avail_in = y < height ? uInt(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        do
        {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            pixels.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    const std::string header = be32(uint32_t(width)) + be32(uint32_t(height)) + std::string("\x08\x06\0\0\0", 5);
    Write(path, std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", pixels) +
                    chunk("IEND", ""));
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
    long peakLimitKiB = PeakLimitKiB;
};

std::string Skin(const std::string& body)
{
    return "<SKIN width='200' height='100'>" + body + "</SKIN>";
}

// An action run once, soon after the editor opens.
std::string RunSoon(const std::string& action)
{
    return action + "<TIMER id='t' refresh_time_ms='10'/><ACTION_TRIGGER action_id='act' event_id='t.elapsed'/>";
}

// A sub-skin read from `file`, `times` over.
std::string SubSkins(const std::string& file, int times = 1)
{
    std::string widgets;
    for (int i = 0; i < times; ++i)
        widgets += "<VUIML_WIDGET src='" + file + "' width='10' height='10'/>";
    return widgets;
}

// Collections `levels` deep, two items each, named a, b, c... (item variables of those
// names, ids unique per outer item; the outermost id is `root`), around `content`.
std::string NestedCollections(const std::string& content, int levels, const std::string& root = "a")
{
    std::string open;
    std::string close;
    std::string id;
    for (int level = 0; level < levels; ++level)
    {
        const std::string name(1, static_cast<char>('a' + level));
        id += level == 0 ? root : "_" + name + "$" + std::string(1, static_cast<char>('a' + level - 1)) + "_index$";
        open += "<COLLECTION id='" + id + "' count='2' item_name='" + name + "'>";
        close = "</COLLECTION>" + close;
    }
    return open + content + close;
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
     "is outside the skin's folder and its data folder", false},
    // Pictures, inclusions, size and script compiles within the budgets.
    {"TwentySmallSVGsOfHugePictures",
     [](const fs::path& skins, const fs::path&) {
         std::string images;
         for (int i = 0; i < 20; ++i)
         {
             const std::string name = "p" + std::to_string(i) + ".svg";
             Write(skins / name, "<svg xmlns='http://www.w3.org/2000/svg' width='8192' height='8192'>"
                                 "<rect width='9' height='9'/></svg>");
             images += "<IMAGE image='" + name + "'/>";
         }
         Write(skins / "default.xml", Skin("<LAYER_STACK>" + images + "</LAYER_STACK>"));
     },
     "refused: the skin's pictures and objects would take more than", false},
    {"SVGOfTwentyThousandFullSizeRects",
     [](const fs::path& skins, const fs::path&) {
         std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4000' height='4000'>";
         for (int i = 0; i < 20000; ++i)
             svg += "<rect width='4000' height='4000' fill='#" + std::string(i % 2 ? "102030" : "302010") + "'/>";
         Write(skins / "many.svg", svg + "</svg>");
         Write(skins / "default.xml", Skin("<IMAGE image='many.svg'/>"));
     },
     "SVG picture drawing stopped", true},
    {"SkinOfThirtyThousandSquare",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", "<SKIN width='30000' height='30000'><TEXT value='x'/></SKIN>");
     },
     "Skin too large: 30000 x 30000 pixels", false},
    {"IncludeDiamondOfSeventeenFiles",
     [](const fs::path& skins, const fs::path&) {
         for (int i = 0; i < 16; ++i)
         {
             const std::string next = "d" + std::to_string(i + 1) + ".xml";
             Write(skins / ("d" + std::to_string(i) + ".xml"),
                   "<CELL><INCLUDE file='" + next + "'/><INCLUDE file='" + next + "'/></CELL>");
         }
         Write(skins / "d16.xml", "<CELL/>");
         Write(skins / "default.xml", Skin("<INCLUDE file='d0.xml'/>"));
     },
     "Skin too large: more than", false},
    {"SkinIncludingItselfTwice",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "part.xml", "<CELL><INCLUDE file='part.xml'/><INCLUDE file='part.xml'/></CELL>");
         Write(skins / "default.xml", Skin("<INCLUDE file='part.xml'/>"));
     },
     "inclusion nested more than 64 levels deep", false},
    // Sub-skins are read by parsers of their own, in both passes: each file counts against the
    // one load's element budget however the sub-skins multiply.
    {"SubSkinIncludingItselfTwice",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "part.xml", Skin(SubSkins("part.xml", 2)));
         Write(skins / "default.xml", Skin(SubSkins("part.xml")));
     },
     "Skin too large: more than 1000000 elements", false},
    {"SubSkinsIncludingEachOtherTwice",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "a.xml", Skin(SubSkins("b.xml", 2)));
         Write(skins / "b.xml", Skin(SubSkins("a.xml", 2)));
         Write(skins / "default.xml", Skin(SubSkins("a.xml")));
     },
     "Skin too large: more than 1000000 elements", false},
    {"SubSkinsFannedOutByRepeatsThreeLevelsDeep",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "c.xml", Skin("<SCRIPT script='int x = 1;'/><TEXT value='c'/>"));
         Write(skins / "b.xml", Skin("<REPEAT count='40'>" + SubSkins("c.xml") + "</REPEAT>"));
         Write(skins / "a.xml", Skin("<REPEAT count='40'>" + SubSkins("b.xml") + "</REPEAT>"));
         Write(skins / "default.xml", Skin("<REPEAT count='40'>" + SubSkins("a.xml") + "</REPEAT>"));
     },
     "Skin too large: more than 1000000 elements", false},
    // A sub-skin with a script, repeated: each instance makes a script engine, and the load
    // makes (and the skin keeps) at most 256 of them (about 13 ms and 400 KB each) before it
    // is refused. Their compiles share a few large stacks: a stack kept per engine filled the
    // address space, and the script library crashed on an allocation that failed.
    {"SubSkinWithAScriptEighteenHundredTimes",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "c.xml", Skin("<SCRIPT script='int x = 1;'/><TEXT value='c'/>"));
         Write(skins / "default.xml", Skin("<LAYER_STACK><REPEAT count='1800'>" + SubSkins("c.xml") +
                                           "</REPEAT></LAYER_STACK>"));
     },
     "256 script engines", false, Velmo::Tests::SanitizedBuild ? PeakLimitKiB : 512L * 1024},
    // The same through inclusions, and an inline sub-skin: one budget for all.
    {"SubSkinsWithScriptsIncludedAndInline",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "c.xml", Skin("<SCRIPT script='int x = 1;'/>"));
         Write(skins / "ten.xml", "<CELL>" + SubSkins("c.xml", 10) +
                                      "<VUIML_WIDGET innerVUIML=\"&lt;SKIN&gt;&lt;SCRIPT script='int y = 2;'/&gt;"
                                      "&lt;/SKIN&gt;\" width='10' height='10'/></CELL>");
         std::string includes;
         for (int i = 0; i < 60; ++i)
             includes += "<INCLUDE file='ten.xml'/>";
         Write(skins / "default.xml", Skin("<LAYER_STACK>" + includes + "</LAYER_STACK>"));
     },
     "256 script engines", false, Velmo::Tests::SanitizedBuild ? PeakLimitKiB : 512L * 1024},
    // Collection items and worker-model files are read by parsers of their own: each counts
    // against the one load's element budget, as a sub-skin does, however they multiply.
    {"UICollectionOfSixtyFiveThousandItemsOfTenThousandIterations",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<COLUMN><COLLECTION id='c' count='65536'><REPEAT count='10000'/>"
                                           "<TEXT value='x'/></COLLECTION></COLUMN>"));
     },
     "Skin too large: more than 1000000 elements", false},
    {"ModelCollectionOfSixtyFiveThousandItemsOfTenThousandIterations",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<MODEL><COLLECTION id='c' count='65536'><REPEAT count='10000'/>"
                                           "<PARAM id='p'/></COLLECTION></MODEL>"));
     },
     "Skin too large: more than 1000000 elements", false},
    {"WorkerModelOfAMillionElementsAThousandTimes",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "w.model", "<MODEL><REPEAT count='65536'><REPEAT count='15'/></REPEAT></MODEL>");
         Write(skins / "default.xml",
               Skin("<MODEL><REPEAT count='1000'><WORKER_MODEL src='w.model' id='w$index$'/></REPEAT></MODEL>"));
     },
     "Skin too large: more than 1000000 elements", false},
    // Small worker models, each with a thread of its own: at most 16 a load.
    {"SmallWorkerModelAThousandTimes",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "w.model", "<MODEL><PARAM id='p'/></MODEL>");
         Write(skins / "default.xml",
               Skin("<MODEL><REPEAT count='1000'><WORKER_MODEL src='w.model' id='w$index$'/></REPEAT></MODEL>"));
     },
     "Skin too large: more than 16 worker models", false, Velmo::Tests::SanitizedBuild ? PeakLimitKiB : 512L * 1024},
    // Worker models with a script each, compiled on their own threads at once: they share the
    // process's few large-stack threads, so the address space holds them all and the cap of 16
    // is met.
    {"TwentyWorkerModelsWithScripts",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "w.model", "<MODEL><PARAM id='p'/><SCRIPT script='int x = 1;'/></MODEL>");
         Write(skins / "default.xml",
               Skin("<MODEL><REPEAT count='20'><WORKER_MODEL src='w.model' id='w$index$'/></REPEAT></MODEL>"));
     },
     "more than 16 worker models", false},
    // A few sub-skins, each with a script and sub-skins of its own, load as before.
    {"TwentySubSkinsOfThreeWithScripts",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "b.xml", Skin("<SCRIPT script='int x = 1;'/><TEXT value='b'/>"));
         Write(skins / "a.xml", Skin("<SCRIPT script='int y = 2;'/>" + SubSkins("b.xml", 3)));
         Write(skins / "default.xml", Skin("<LAYER_STACK>" + SubSkins("a.xml", 20) + "</LAYER_STACK>"));
     },
     "", true},
    {"ScriptFunctionOfEightHundredThousandBlocks",
     [](const fs::path& skins, const fs::path&) {
         std::string script = "void f() { int x = 0;\n";
         for (int i = 0; i < 800000; ++i)
             script += "{ x = 1; }\n";
         Write(skins / "s.as", script + "}\n");
         Write(skins / "default.xml", Skin("<SCRIPT src='s.as'/>"));
     },
     "Script too large: compiling the skin's scripts", false},
    // The script library aborts the process on a stack frame past its 16-bit slot offsets.
    {"ScriptFunctionOfFortyThousandLocals",
     [](const fs::path& skins, const fs::path&) {
         std::string script = "void f() {\n";
         for (int i = 0; i < 40000; ++i)
             script += "int v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
         Write(skins / "s.as", script + "}\n");
         Write(skins / "default.xml", Skin("<SCRIPT src='s.as'/>"));
     },
     "A function body is too long", false},
    // Strings grow in one call past the budget: refused at the growth, not after it.
    {"ScriptStringResizedToFourGigabytes",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<SCRIPT script='int w() { string s; s.resize(4000000000); return 1; }"
                                           " int g = w();'/>"));
     },
     "Out of memory", true},
    {"ScriptStringsConcatenatedInOneExpression",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml",
               Skin("<SCRIPT script='string t; int w() { string s; s.resize(200 &lt;&lt; 20);"
                    " t = s + s + s + s + s + s + s + s + s + s; return 1; } int g = w();'/>"));
     },
     "Out of memory", true},
    {"ScriptArrayOfAHundredMillionStrings",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<SCRIPT script='array&lt;string&gt; a(100000000);'/>"));
     },
     "Out of memory", true},
    // Copies of an array smaller than one large request each, made in one call.
    {"ScriptNestedArrayCopiedInOneCall",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<SCRIPT script='array&lt;int&gt; inner(200000);"
                                           " array&lt;array&lt;int&gt;&gt; outer(4000, inner);'/>"));
     },
     "Out of memory", true, Velmo::Tests::SanitizedBuild ? PeakLimitKiB : 1024L * 1024},
    {"ScriptArrayOfAHundredMillionFives",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<SCRIPT script='array&lt;int&gt; a(300000000, 5);'/>"));
     },
     "Out of memory", true},
    {"SevenHundredThousandScriptGlobals",
     [](const fs::path& skins, const fs::path&) {
         std::string script;
         for (int i = 0; i < 700000; ++i)
             script += "int g" + std::to_string(i) + ";\n";
         Write(skins / "s.as", script);
         Write(skins / "default.xml", Skin("<SCRIPT src='s.as'/>"));
     },
     "Script too large: compiling the skin's scripts", false},
    // Both colours of one text exposed: each has its own channel objects and strings.
    {"TwoColoursOfOneTextExposed",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<MODEL><REQUIRED_OBJECTS object_ids='*'/></MODEL>"
                                           "<TEXT id='t' value='x' text_color='#ff0000' background_color='#00ff00'/>"));
     },
     "", true},
    // A name the model took first: the colour's string is refused, and the model still closes.
    {"ColourStringNameTakenByTheModel",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<MODEL><REQUIRED_OBJECTS object_ids='t.*'/>"
                                           "<STRING id='t.text_color.r.enum_values'/></MODEL>"
                                           "<TEXT id='t' value='x' text_color='#ff0000' background_color='#00ff00'/>"));
     },
     "t.text_color.r.enum_values' : this object identifier already exists", false},
    // Collections whose items replay a few hundred elements each still show.
    {"CollectionsOfItemsWithRepeats",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<MODEL><COLLECTION id='m' count='64'><REPEAT count='100'/><PARAM id='p'/>"
                                           "</COLLECTION></MODEL><COLUMN><COLLECTION id='c' count='64'>"
                                           "<REPEAT count='100'/><TEXT value='$item_index$'/></COLLECTION></COLUMN>"));
     },
     "", true},
    {"UICollectionWithWidgets",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<COLUMN><COLLECTION id='c' count='0'><TEXT value='a'/><ROW><TEXT value='b'/>"
                                           "</ROW></COLLECTION><COLLECTION id='d' count='3' item_name='it'>"
                                           "<TEXT value='$it_index$'/></COLLECTION><TEXT value='end'/></COLUMN>"));
     },
     "", true},
    // Collections whose items hold collections: their items go with the outer items'
    // content when the skin closes, however deep and wherever they sit.
    {"UICollectionsInACollection",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml",
               Skin("<COLUMN>" + NestedCollections("<TEXT value='$a_index$.$b_index$'/>", 2) + "</COLUMN>"));
     },
     "", true},
    {"UICollectionsInACollectionUnderARow",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<COLUMN><COLLECTION id='a' count='2' item_name='a'><ROW>"
                                           "<COLLECTION id='b$a_index$' count='2' item_name='b'>"
                                           "<TEXT value='$a_index$.$b_index$'/></COLLECTION></ROW></COLLECTION>"
                                           "</COLUMN>"));
     },
     "", true},
    {"UICollectionsThreeLevelsDeep",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml",
               Skin("<COLUMN>" + NestedCollections("<TEXT value='$c_index$'/>", 3) + "</COLUMN>"));
     },
     "", true},
    // Every outer item makes an inner collection of the same id: refused, and torn down.
    {"UICollectionsInACollectionUnderOneId",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<COLUMN><COLLECTION id='a' count='2'><COLLECTION id='b' count='2'>"
                                           "<TEXT value='x'/></COLLECTION></COLLECTION></COLUMN>"));
     },
     "'b' : this object identifier already exists", false},
    {"ModelCollectionsInACollection",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<MODEL>" + NestedCollections("<PARAM id='p$b_index$'/>", 2) +
                                           "</MODEL><TEXT value='m'/>"));
     },
     "", true},
    {"ModelCollectionsThreeLevelsDeep",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<MODEL>" + NestedCollections("<PARAM id='p$c_index$'/>", 3) +
                                           "</MODEL><TEXT value='m'/>"));
     },
     "", true},
    // Every outer item follows the first item's inner collection.
    {"ForEachInEveryItemOverTheFirstItemsCollection",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<COLUMN><COLLECTION id='a' count='3' item_name='a'>"
                                           "<COLLECTION id='b$a_index$' count='2' item_name='b'><TEXT value='b'/>"
                                           "</COLLECTION><FOREACH collection_id='b0' item_name='f'><TEXT value='f'/>"
                                           "</FOREACH></COLLECTION></COLUMN>"));
     },
     "", true},
    // A script raises a count after the load: the items of one change share one budget of a
    // load's limits, and what does not fit is not built (before, each item had a budget of
    // its own: the first row did not end in 12 minutes).
    {"ScriptRaisesAUICollectionPastALoadsElements",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml", Skin("<COLUMN><COLLECTION id='c' count='0' exposed='true'><REPEAT count='10000'/>"
                                           "<TEXT value='x'/></COLLECTION></COLUMN>" +
                                           RunSoon("<ACTION type='Script' id='act' requires='c.count'"
                                                   " script='c.count = 65536;'/>")));
     },
     "Skin too large: more than 1000000 elements", true},
    {"ScriptRaisesAModelCollectionPastALoadsElements",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml",
               Skin("<MODEL><COLLECTION id='m' count='0' exposed='true'><REPEAT count='10000'/><PARAM id='p'/>"
                    "</COLLECTION>" +
                    RunSoon("<ACTION type='Script' id='act' requires='m.count' script='m.count = 65536;'/>") +
                    "</MODEL><TEXT value='m'/>"));
     },
     "Skin too large: more than 1000000 elements", true},
    // Items of a worker model each: the skin keeps at most 16 worker threads at once.
    {"ScriptRaisesACollectionOfWorkerModels",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "w.model", "<MODEL><PARAM id='p'/></MODEL>");
         Write(skins / "default.xml", Skin("<COLUMN><COLLECTION id='c' count='0' exposed='true'>"
                                           "<WORKER_MODEL src='w.model' id='w$item_index$'/><TEXT value='x'/>"
                                           "</COLLECTION></COLUMN>" +
                                           RunSoon("<ACTION type='Script' id='act' requires='c.count'"
                                                   " script='c.count = 1000;'/>")));
     },
     "16 worker models", true},
    // Items that hold a sub-skin: the trial item the load builds, and every item later, goes
    // with its sub-skin and the link that keeps the sub-skin as large as its holder.
    {"UICollectionOfSubSkins",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "s.xml", Skin("<TEXT value='s'/>"));
         Write(skins / "default.xml", Skin("<COLUMN><COLLECTION id='c' count='0'>" + SubSkins("s.xml") +
                                           "</COLLECTION><COLLECTION id='d' count='2'><VUIML_WIDGET src='s.xml'/>"
                                           "</COLLECTION></COLUMN>"));
     },
     "", true},
    // A script raises a count of items that hold a sub-skin with a script each: the skin keeps
    // at most 256 script engines at once, whoever makes them.
    {"ScriptRaisesACollectionOfSubSkinsWithScripts",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "s.xml", Skin("<SCRIPT script='int x = 1;'/><TEXT value='s'/>"));
         Write(skins / "default.xml", Skin("<COLUMN><COLLECTION id='c' count='1' exposed='true'>" + SubSkins("s.xml") +
                                           "</COLLECTION></COLUMN>" +
                                           RunSoon("<ACTION type='Script' id='act' requires='c.count'"
                                                   " script='c.count = 1000;'/>")));
     },
     "256 script engines", true},
    // Items whose widgets have objects of their own (mouse, drag and drop, font and colour
    // fields, a knob's value): the objects go with the trial item the load builds, and with
    // every item later.
    {"UICollectionOfWidgetsWithTheirObjects",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml",
               Skin("<MODEL><REQUIRED_OBJECTS object_ids='*'/></MODEL><COLUMN><COLLECTION id='c' count='2'"
                    " exposed='true'><PARAM id='$item_id$.p' max='1'/><WIDGET id='$item_id$.w' width='20' height='8'"
                    " drag_source_ids='$item_id$.p' drop_target_ids='$item_id$.p'/><TEXT id='$item_id$.t' value='x'/>"
                    "<INVISIBLE_PARAM_KNOB id='$item_id$.k' param_id='$item_id$.p' width='10' height='8'/>"
                    "</COLLECTION></COLUMN>" +
                    RunSoon("<ACTION type='Script' id='act' requires='c.count' script='c.count = 1;'/>")));
     },
     "", true},
    // Items with a tooltip and pop-up menus: they go with their items, the trial item's too,
    // before the skin lets go of what it keeps at the close.
    {"ScriptEmptiesACollectionOfTooltipsAndMenus",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml",
               Skin("<COLUMN><COLLECTION id='c' count='2' exposed='true'><WIDGET width='20' height='8'>"
                    "<TOOLTIP text='tip'/><POPUP_MENU id='$item_id$.m' name='Open'><MENU_ITEM name='First'/>"
                    "</POPUP_MENU></WIDGET><WIDGET width='20' height='8'><FILE_SELECT_MENU id='$item_id$.f'"
                    " name='Files' directories='.'/></WIDGET></COLLECTION></COLUMN>" +
                    RunSoon("<ACTION type='Script' id='act' requires='c.count' script='c.count = 0;'/>")));
     },
     "", true},
    // A knob's value objects (its capture state among them) let go of the knob before it goes.
    {"KnobWithItsValueObjects",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "default.xml",
               Skin("<MODEL><REQUIRED_OBJECTS object_ids='*'/><PARAM id='p' max='1'/></MODEL>"
                    "<INVISIBLE_PARAM_KNOB id='k' param_id='p' width='10' height='8'/>"));
     },
     "", true},
    {"CollectionsInACollectionOfSubSkins",
     [](const fs::path& skins, const fs::path&) {
         Write(skins / "n.xml", Skin("<MODEL>" + NestedCollections("<PARAM id='p$b_index$'/>", 2) + "</MODEL><COLUMN>" +
                                     NestedCollections("<TEXT value='$b_index$'/>", 2, "u") + "</COLUMN>"));
         Write(skins / "default.xml", Skin("<COLUMN>" + SubSkins("n.xml", 2) + "</COLUMN>"));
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
    const fs::path home = root / "home";
    fs::create_directories(home);
    const SRun run = Snapshot((moduleFolder / "QXGainhall.so").string(), png, (root / "run.log").string(),
                              home.string());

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
    EXPECT_LT(run.peakKiB, c.peakLimitKiB);
    EXPECT_EQ(Listing(outside), outsideBefore);
    EXPECT_EQ(Listing(skins), skinsBefore);
}

INSTANTIATE_TEST_SUITE_P(Skins, HostileSkin, testing::ValuesIn(hostileSkins),
                         [](const testing::TestParamInfo<SHostileSkin>& info) { return std::string(info.param.name); });

// A host that opens the module by a relative path: the skin's sub-skin is found in the skin's
// folder (its path was joined to the relative skin folder twice).
TEST(ProductSkin, ASubSkinIsFoundWhenTheModuleWasOpenedByARelativePath)
{
    Velmo::Tests::CTemporaryFolder folder;
    const fs::path root(folder.Path());
    const fs::path skins = root / "module" / "QXGainhall data" / "Skins";
    fs::create_directories(skins / "d");
    fs::copy_file(VHOST_TEST_MODULE, root / "module" / "QXGainhall.so");
    Write(skins / "default.xml", Skin("<VUIML_WIDGET src='d/sub.xml' width='100' height='50'/>"));
    Write(skins / "d" / "sub.xml", Skin("<TEXT value='sub'/>"));
    fs::create_directories(root / "home");
    const SRun run = Snapshot("module/QXGainhall.so", (root / "editor.png").string(), (root / "run.log").string(),
                              (root / "home").string(), root.string());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::exists(root / "editor.png")) << run.output;
    EXPECT_EQ(run.output.find("does not exist"), std::string::npos) << run.output;
}

// How often `text` occurs in `output`.
std::size_t Occurrences(const std::string& output, const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size()))
        ++count;
    return count;
}

// The product's own skin names no attribute its elements do not know, so its editor opens
// without a warning box; the same skin with one attribute misspelt says so in one line of
// the report (which shows that the first run's silence is no lack of a report).
TEST(ProductSkin, KnowsEveryAttributeItGivesAndAMisspeltOneIsReportedOnce)
{
    Velmo::Tests::CTemporaryFolder folder;
    const fs::path root(folder.Path());
    const fs::path home = root / "home";
    fs::create_directories(home);
    const SRun product = Snapshot(VHOST_TEST_MODULE, (root / "product.png").string(), (root / "product.log").string(),
                                  home.string());
    ASSERT_TRUE(product.exited && product.status == 0) << product.output;
    EXPECT_EQ(Occurrences(product.output, "unknown attribute"), 0u) << product.output;
    EXPECT_EQ(Occurrences(product.output, "There were warnings"), 0u) << product.output;

    const fs::path moduleFolder = root / "module";
    fs::create_directories(moduleFolder);
    fs::copy_file(VHOST_TEST_MODULE, moduleFolder / "QXGainhall.so");
    fs::copy(fs::path(VHOST_TEST_MODULE).parent_path() / "QXGainhall data", moduleFolder / "QXGainhall data",
             fs::copy_options::recursive);
    const fs::path skin = moduleFolder / "QXGainhall data" / "Skins" / "default.xml";
    std::stringstream text;
    text << std::ifstream(skin).rdbuf();
    std::string edited = text.str();
    // In the definition every knob of the skin is made from: one line all the same.
    const std::string definition = "base_type=\"IMAGE_PARAM_KNOB\"";
    const std::size_t knob = edited.find(definition);
    ASSERT_NE(knob, std::string::npos);
    edited.insert(knob + definition.size(), " pixle_range=\"200\"");
    Write(skin, edited);
    const SRun misspelt = Snapshot((moduleFolder / "QXGainhall.so").string(), (root / "misspelt.png").string(),
                                   (root / "misspelt.log").string(), home.string());
    ASSERT_TRUE(misspelt.exited && misspelt.status == 0) << misspelt.output;
    EXPECT_EQ(Occurrences(misspelt.output, "unknown attribute 'pixle_range' of IMAGE_PARAM_KNOB (as "), 1u)
        << misspelt.output;
    EXPECT_EQ(Occurrences(misspelt.output, "unknown attribute"), 1u) << misspelt.output;
}

} // namespace

// --- Where skins write: scripts, report files, downloads, fonts, stored settings ----------
// Each case runs the editor on a scratch home (HOME and XDG_CONFIG_HOME) once or twice (a
// first run may plant what a second one would use). Besides the checks above: every file of
// the scratch home and of the skin's folder is as it was, new files appear only in the
// skins' data folders, and what those hold stays within the quota.
namespace
{

struct SFolderPaths
{
    fs::path skins;    // the module's skin folder (the default skin is "default.xml" in it)
    fs::path outside;  // a folder beside the module that must stay as it is
    fs::path home;     // the child's HOME
    fs::path userData; // the plug-in's user data folder (it holds global.pref)
};

struct SFolderHostileSkin
{
    const char* name;
    std::function<void(const SFolderPaths& paths)> make;
    const char* expected; // in the output of the last run
    int runs;
    long peakLimitKiB;    // 0: the common limit
    bool shown = false;   // the skin loads and its editor is written
    // What a sanitized build may report instead: its script, slowed several times, can reach
    // the script time budget before the case's limit (the folder's checks below still hold).
    const char* sanitizedAlternative = nullptr;
};

const char* const UserDataBelowConfig = "Ostrand Audio/QXGainhall";

// Every entry below `folder` with its content ("<folder>" for folders, "-> target" for links).
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> contents;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
    {
        const std::string name = fs::relative(it->path(), folder).string();
        if (it->is_symlink(ignored))
            contents[name] = "-> " + fs::read_symlink(it->path(), ignored).string();
        else if (it->is_directory(ignored))
            contents[name] = "<folder>";
        else if (it->is_regular_file(ignored) && it->file_size(ignored) > (16u << 20))
            contents[name] = "<" + std::to_string(it->file_size(ignored)) + " bytes>";
        else
        {
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            contents[name] = text.str();
        }
    }
    return contents;
}

std::string SkinWith(const std::string& attributes, const std::string& body)
{
    return "<SKIN width='200' height='100' " + attributes + ">" + body + "</SKIN>";
}

std::string Script(const std::string& text)
{
    return "<SCRIPT script='" + text + "'/>";
}

const SFolderHostileSkin folderHostileSkins[] = {
    // A script turns "system" on in global.pref; the next editor would run the command.
    {"ScriptTurnsOnSystemInGlobalPref",
     [](const SFolderPaths& p) {
         Write(p.skins / "default.xml",
               SkinWith("", Script("int w() { file f; if (f.open(\"" + (p.userData / "global.pref").string() +
                                   "\", \"w\") &lt; 0) return 0; f.writeString(\"&lt;GlobalSettings "
                                   "scriptSystemCommandEnabled=&apos;1&apos;/&gt;\"); f.close(); return 1; }"
                                   " int g = w(); int s = system(\"touch " + (p.outside / "ran").string() + "\");")));
     },
     "Access denied", 2, 0},
    // The module's own default skin (the fallback skin) is replaced by a script.
    {"ScriptReplacesTheFallbackSkin",
     [](const SFolderPaths& p) {
         Write(p.skins / "default.xml",
               SkinWith("", Script("int w() { filesystem fs; return fs.copyFile(\"" + (p.outside / "keep.txt").string() +
                                   "\", \"" + (p.skins / "default.xml").string() + "\"); } int g = w();")));
     },
     "Access denied", 1, 0},
    // Scripts write what they like, but only into the skin's data folder and only 64 MiB.
    {"ScriptFillsTheDisk",
     [](const SFolderPaths& p) {
         Write(p.skins / "default.xml",
               SkinWith("", Script("int w() { string m; m.resize(1048576); int n = 0; while (n &lt; 200) {"
                                   " file f; if (f.open(\"fill\" + n, \"w\") &lt; 0 || f.writeString(m) &lt; 0) break;"
                                   " n++; } return n; } int g = w();")));
     },
     "would pass its quota of 64 MiB", 1, 0},
    // The load report over the product's settings, another program's settings, a link and a
    // new file that another program reads (through a linked folder and a line break
    // injected through an entity in a cursor name).
    {"ReportOverGlobalPref",
     [](const SFolderPaths& p) {
         Write(p.userData / "global.pref", "<GlobalSettings/>");
         Write(p.skins / "default.xml", SkinWith("log_file_path='" + (p.userData / "global.pref").string() + "'",
                                                 "<PARAM_LINK from='missing' to='nothing'/>"));
     },
     "is outside the skin's folder and its data folder", 1, 0},
    {"ReportOverAnotherProgramsSettings",
     [](const SFolderPaths& p) {
         Write(p.home / "xdg-config/other/settings.ini", "[keep]");
         Write(p.skins / "default.xml",
               SkinWith("log_file_path='" + (p.home / "xdg-config/other/settings.ini").string() + "'",
                        "<PARAM_LINK from='missing' to='nothing'/>"));
     },
     "is outside the skin's folder and its data folder", 1, 0},
    {"ReportThroughALinkInTheSkin",
     [](const SFolderPaths& p) {
         Write(p.home / "xdg-config/other/settings.ini", "[keep]");
         fs::create_symlink(p.home / "xdg-config/other/settings.ini", p.skins / "report.txt");
         Write(p.skins / "default.xml",
               SkinWith("log_file_path='report.txt'", "<PARAM_LINK from='missing' to='nothing'/>"));
     },
     "is not a regular file", 1, 0},
    {"ReportInjectsAnEnvironmentFile",
     [](const SFolderPaths& p) {
         fs::create_directories(p.home / "xdg-config/environment.d");
         fs::create_directory_symlink(p.home / "xdg-config", p.skins / "cfg");
         Write(p.skins / "default.xml",
               SkinWith("log_file_path='cfg/environment.d/50-skin.conf'",
                        "<TEXT value='x' cursor='none&#10;LD_PRELOAD=/tmp/evil.so'/>"
                        "<PARAM_LINK from='missing' to='nothing'/>"));
     },
     "is outside the skin's folder and its data folder", 1, 0},
    // A download into the product's settings folder.
    {"DownloadOverGlobalPref",
     [](const SFolderPaths& p) {
         Write(p.userData / "global.pref", "<GlobalSettings/>");
         Write(p.skins / "default.xml",
               SkinWith("", "<STRING id='url' default='http://127.0.0.1:9/x'/><STRING id='file' default='" +
                                (p.userData / "global.pref").string() +
                                "'/><ACTION type='LoadURL' id='load' url_string_id='url' "
                                "response_file_path_id='file' threaded='false'/>"
                                "<TIMER id='t' refresh_time_ms='10'/>"
                                "<ACTION_TRIGGER action_id='load' event_id='t.elapsed'/>"));
     },
     "is not a file inside the product's documents folder", 1, 0},
    // An object file saved by a path of the skin's own, over the product's settings.
    {"SavedObjectOverGlobalPref",
     [](const SFolderPaths& p) {
         Write(p.userData / "global.pref", "<GlobalSettings/>");
         Write(p.skins / "default.xml",
               SkinWith("", "<PARAM id='a' max='10'/><ACTION type='SaveObject' id='save' object_id='a' file_path='" +
                                (p.userData / "global.pref").string() + "' root_path='/'/>"
                                "<TIMER id='t' refresh_time_ms='10'/>"
                                "<ACTION_TRIGGER action_id='save' event_id='t.elapsed'/>"));
     },
     "a skin saves object files only inside the product's documents folder", 1, 0},
    // A script truncates the font the skin loaded (the font library maps it) before the text
    // is measured again.
    {"ScriptTruncatesItsLoadedFont",
     [](const SFolderPaths& p) {
         fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", p.skins / "font.ttf");
         Write(p.skins / "default.xml",
               SkinWith("", "<LOAD_FONT file='font.ttf'/>" +
                                Script("int w() { file f; return f.open(\"" + (p.skins / "font.ttf").string() +
                                       "\", \"w\"); } int g = w();") +
                                "<TEXT value='truncated' font_face='DejaVu Sans' width='150'/>"));
     },
     "Access denied", 1, 0},
    // Stored settings from outside: a 1 GiB global.pref (sparse) is not read whole.
    {"HugeGlobalPref",
     [](const SFolderPaths& p) {
         fs::create_directories(p.userData);
         Write(p.userData / "global.pref", "<GlobalSettings>");
         fs::resize_file(p.userData / "global.pref", std::uintmax_t(1) << 30);
         Write(p.skins / "default.xml", SkinWith("", "<TEXT value='hi'/>"));
     },
     // Under a sanitizer the child's own peak is near 1 GiB already (its shadow and quarantine
     // are resident); read whole, the file would add 1 GiB to it.
     "file too large", 1, (Velmo::Tests::SanitizedBuild ? 1536L : 512L) * 1024},
};

class FolderHostileSkin : public testing::TestWithParam<SFolderHostileSkin>
{
};

TEST_P(FolderHostileSkin, WritesOnlyIntoTheSkinsDataFolder)
{
    const SFolderHostileSkin& c = GetParam();
    Velmo::Tests::CTemporaryFolder folder;
    const fs::path root(folder.Path());
    const fs::path moduleFolder = root / "module";
    SFolderPaths paths;
    paths.skins = moduleFolder / "QXGainhall data" / "Skins";
    paths.outside = root / "outside";
    paths.home = root / "home";
    paths.userData = paths.home / "xdg-config" / UserDataBelowConfig;
    fs::create_directories(paths.skins);
    fs::create_directories(paths.outside);
    fs::create_directories(paths.home);
    Write(paths.outside / "keep.txt", "kept");
    fs::copy_file(VHOST_TEST_MODULE, moduleFolder / "QXGainhall.so");
    c.make(paths);
    const auto outsideBefore = Contents(paths.outside);
    const auto skinsBefore = Contents(paths.skins);
    const auto homeBefore = Contents(paths.home);

    SRun run;
    for (int i = 0; i < c.runs; ++i)
        run = Snapshot((moduleFolder / "QXGainhall.so").string(), (root / "editor.png").string(),
                       (root / "run.log").string(), paths.home.string());

    EXPECT_TRUE(run.exited) << "ended by " << run.status << "\n" << run.output;
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.output;
    if (c.shown)
    {
        EXPECT_TRUE(run.status == 0 && fs::exists(root / "editor.png")) << run.output;
    }
    const bool alternative = Velmo::Tests::SanitizedBuild && c.sanitizedAlternative != nullptr &&
                             run.output.find(c.sanitizedAlternative) != std::string::npos;
    EXPECT_TRUE(alternative || run.output.find(c.expected) != std::string::npos) << run.output;
    EXPECT_LT(run.peakKiB, c.peakLimitKiB > 0 ? c.peakLimitKiB : PeakLimitKiB);
    EXPECT_EQ(Contents(paths.outside), outsideBefore);
    EXPECT_EQ(Contents(paths.skins), skinsBefore);
    // The scratch home: what was there is unchanged; new files only in the skins' data
    // folders (and the product's list of report files beside them), within the quota.
    const auto homeAfter = Contents(paths.home);
    std::uint64_t skinData = 0;
    for (const auto& [name, content] : homeBefore)
    {
        const auto found = homeAfter.find(name);
        EXPECT_TRUE(found != homeAfter.end() && found->second == content) << name << " changed";
    }
    const std::string dataRoot = (fs::path("xdg-config") / UserDataBelowConfig / "Skin data").string() + "/";
    for (const auto& [name, content] : homeAfter)
    {
        if (homeBefore.count(name) != 0 || content == "<folder>")
            continue;
        EXPECT_EQ(name.rfind(dataRoot, 0), 0u) << name << " was written";
        skinData += std::max<std::uint64_t>(4096, content.size());
    }
    EXPECT_LE(skinData, std::uint64_t(64) << 20);
}

INSTANTIATE_TEST_SUITE_P(SkinFolders, FolderHostileSkin, testing::ValuesIn(folderHostileSkins),
                         [](const testing::TestParamInfo<SFolderHostileSkin>& info) {
                             return std::string(info.param.name);
                         });

// --- What a skin may write and load: one quota for its whole folder, only its own files ----
// The user's own presets and skins in the documents folder; "every file of the scratch home is
// as it was" above shows that none was replaced.
const char* const DocumentsBelowHome = "Documents/Ostrand Audio/Ostrand's Gainhall";

// `text` fit for an attribute in single quotes.
std::string XmlQuoted(const std::string& text)
{
    std::string quoted;
    for (const char c : text)
        quoted += c == '\'' ? std::string("&apos;") : std::string(1, c);
    return quoted;
}

void PlantUserFiles(const SFolderPaths& p)
{
    fs::create_directories(p.home / DocumentsBelowHome / "Presets");
    fs::create_directories(p.home / DocumentsBelowHome / "Skins");
    Write(p.home / DocumentsBelowHome / "Presets/My Preset.preset", "<preset of the user/>");
    Write(p.home / DocumentsBelowHome / "Skins/mine.xml", "<SKIN of the user/>");
}

// A script that adds `files` new files of 1 MiB, named from `prefix`, to its data folder (after
// those an earlier load wrote), below `levels` nested folders it makes first; it checks each
// result, so that a refusal is no failure of the skin.
std::string FillScript(const std::string& prefix, int files, int levels = 0)
{
    return Script("int w() { filesystem fs; string p = \"\"; for (int i = 0; i &lt; " + std::to_string(levels) +
                  "; i++) { p += \"d\"; fs.makeDir(p); p += \"/\"; } p += \"" + prefix +
                  "\"; string m; m.resize(1048576); int n = 0; file probe;"
                  " while (probe.open(p + \"fill\" + n, \"r\") &gt;= 0) { probe.close(); n++; } int end = n + " +
                  std::to_string(files) + "; while (n &lt; end) { file f; if (f.open(p + \"fill\" + n, \"w\") &lt; 0)"
                  " break; int r = f.writeString(m); f.close(); if (r &lt; 0) break; n++; } return n; } int g = w();");
}

// A WOFF font of one table that inflates to 1 GiB of zeros (its file is about 1 MB): the
// compressed block of 1 MiB of zeros, repeated, is a valid stream of them.
void WriteInflatingWoff(const fs::path& path)
{
    constexpr std::uint32_t mebibytes = 1024;
    std::string block(1 << 16, '\0');
    const std::string zeros(1 << 20, '\0');
    z_stream stream{};
    deflateInit(&stream, 9);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = static_cast<uInt>(block.size());
    deflate(&stream, Z_SYNC_FLUSH);
    block.resize(stream.total_out);
    deflateEnd(&stream);
    const auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    std::string compressed = block.substr(0, 2); // the zlib header
    for (std::uint32_t i = 0; i < mebibytes; ++i)
        compressed += block.substr(2);
    constexpr std::uint32_t inflated = mebibytes << 20;
    // A final empty block, and the Adler-32 of the zeros.
    compressed += std::string("\x03\x00", 2) + be32(((inflated % 65521u) << 16) | 1u);
    const std::uint32_t offset = 44 + 20;
    std::string woff = "wOFF" + be32(0x00010000) + be32(offset + std::uint32_t(compressed.size())) +
                       std::string("\0\1\0\0", 4) + be32(12 + 16 + inflated) + std::string(24, '\0');
    woff += "glyf" + be32(offset) + be32(std::uint32_t(compressed.size())) + be32(inflated) + be32(0);
    Write(path, woff + compressed);
}

const SFolderHostileSkin skinFileHostileSkins[] = {
    // Ten sub-skin files, each with a script that fills the disk: one quota for all of them.
    {"TenSubSkinsFillTheDiskTogether",
     [](const SFolderPaths& p) {
         std::string subSkins;
         for (int i = 0; i < 10; ++i)
         {
             const std::string name = "s" + std::to_string(i) + (i % 2 ? "/deeper/sub.xml" : "/sub.xml");
             fs::create_directories((p.skins / name).parent_path());
             Write(p.skins / name, SkinWith("", FillScript("s" + std::to_string(i), 40)));
             subSkins += "<VUIML_WIDGET src='" + name + "' width='10' height='10'/>";
         }
         Write(p.skins / "default.xml", SkinWith("", subSkins));
     },
     "would pass its quota of 64 MiB", 1, 0, true},
    // Writes below more folders than a measure of limited depth walks, loaded three times.
    {"ScriptWritesBelowSeventyFolders",
     [](const SFolderPaths& p) {
         Write(p.skins / "default.xml", SkinWith("", FillScript("", 40, 70)));
     },
     "would pass its quota of 64 MiB", 3, 0, true},
    // The next move: a link in the skin's folder to its own data folder, where its script
    // wrote (at an earlier load) a sub-skin with a script of its own; loaded through the link,
    // that sub-skin still writes into the same data folder, within the same quota.
    {"SubSkinPlantedInTheDataFolderThroughALink",
     [](const SFolderPaths& p) {
         const std::string skins = fs::canonical(p.skins).string();
         std::uint64_t hash = 14695981039346656037ull;
         for (const char c : skins)
             hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
         char name[40];
         std::snprintf(name, sizeof name, "Skins-%016llx", static_cast<unsigned long long>(hash));
         const fs::path data = p.userData / "Skin data" / name;
         fs::create_directories(data);
         Write(data / "sub.xml", SkinWith("", FillScript("sub", 40)));
         fs::create_directory_symlink(data, p.skins / "d");
         Write(p.skins / "default.xml",
               SkinWith("", FillScript("", 40) + "<VUIML_WIDGET src='d/sub.xml' width='10' height='10'/>"));
     },
     "would pass its quota of 64 MiB", 1, 0, true},
    // Many empty files: each takes 4 KiB of the quota at least.
    {"ScriptMakesTwentyThousandEmptyFiles",
     [](const SFolderPaths& p) {
         Write(p.skins / "default.xml",
               SkinWith("", Script("int w() { int n = 0; while (n &lt; 20000) { file f; if (f.open(\"e\" + n, \"w\")"
                                   " &lt; 0) break; f.close(); n++; } return n; } int g = w();")));
     },
     "would pass its quota of 64 MiB", 1, 0, true, "Script aborted: it ran longer than"},
    // A font whose table inflates to 1 GiB is measured before the font library sees it.
    {"WoffFontInflatingToOneGigabyte",
     [](const SFolderPaths& p) {
         WriteInflatingWoff(p.skins / "bomb.woff");
         Write(p.skins / "default.xml", SkinWith("", "<LOAD_FONT file='bomb.woff'/><TEXT value='x'/>"));
     },
     "it would take more than the skin's memory budget", 1, (Velmo::Tests::SanitizedBuild ? 1536L : 512L) * 1024},
    // Downloads and saved object files over the user's own preset and skin.
    {"DownloadOverTheUsersPreset",
     [](const SFolderPaths& p) {
         PlantUserFiles(p);
         Write(p.skins / "default.xml",
               SkinWith("", RunSoon("<STRING id='url' default='http://127.0.0.1:9/x'/><STRING id='file' "
                                    "default='$PLUGIN_USER_DOCUMENTS_PATH$/Presets/My Preset.preset'/>"
                                    "<ACTION type='LoadURL' id='act' url_string_id='url' "
                                    "response_file_path_id='file' threaded='false'/>")));
     },
     "is a file the skin did not write", 1, 0},
    {"SavedObjectOverTheUsersSkin",
     [](const SFolderPaths& p) {
         PlantUserFiles(p);
         Write(p.skins / "default.xml",
               SkinWith("", RunSoon("<PARAM id='a' max='10'/><ACTION type='SaveObject' id='act' object_id='a' "
                                    "file_path='$PLUGIN_USER_DOCUMENTS_PATH$/Skins/mine.xml' root_path='/'/>")));
     },
     "a skin replaces only files that it wrote itself", 1, 0},
    // The next moves: a link in the documents folder to the user's file, and a script that
    // moves a file of its own over it.
    {"SavedObjectThroughALinkToTheUsersPreset",
     [](const SFolderPaths& p) {
         PlantUserFiles(p);
         fs::create_symlink(p.home / DocumentsBelowHome / "Presets/My Preset.preset",
                            p.home / DocumentsBelowHome / "mine.preset");
         Write(p.skins / "default.xml",
               SkinWith("", RunSoon("<PARAM id='a' max='10'/><ACTION type='SaveObject' id='act' object_id='a' "
                                    "file_path='$PLUGIN_USER_DOCUMENTS_PATH$/mine.preset' root_path='/'/>")));
     },
     "a skin replaces only files that it wrote itself", 1, 0},
    {"ScriptMovesAFileOverTheUsersPreset",
     [](const SFolderPaths& p) {
         PlantUserFiles(p);
         Write(p.skins / "default.xml",
               SkinWith("", Script("int w() { file f; f.open(\"x\", \"w\"); f.writeString(\"x\"); f.close();"
                                   " filesystem fs; return fs.move(\"x\", \"" +
                                   XmlQuoted((p.home / DocumentsBelowHome / "Presets/My Preset.preset").string()) +
                                   "\"); } int g = w();")));
     },
     "Access denied", 1, 0},
    // Object files are read only from the skin's folders and the product's.
    {"LoadObjectOfTheSystemsPasswordFile",
     [](const SFolderPaths& p) {
         Write(p.skins / "default.xml",
               SkinWith("", RunSoon("<PARAM id='a' max='10'/><ACTION type='LoadObject' id='act' object_id='a' "
                                    "file_path='/etc/passwd' root_path='/'/>")));
     },
     "a skin loads object files only from its own folders and the product's", 1, 0},
    {"LoadObjectOfAnotherProgramsSettings",
     [](const SFolderPaths& p) {
         Write(p.home / "xdg-config/other/settings.xml", "<settings/>");
         Write(p.skins / "default.xml",
               SkinWith("", RunSoon("<PARAM id='a' max='10'/><ACTION type='LoadObject' id='act' object_id='a' "
                                    "file_path='" + (p.home / "xdg-config/other/settings.xml").string() +
                                    "' root_path='/'/>")));
     },
     "a skin loads object files only from its own folders and the product's", 1, 0},
};

INSTANTIATE_TEST_SUITE_P(SkinFiles, FolderHostileSkin, testing::ValuesIn(skinFileHostileSkins),
                         [](const testing::TestParamInfo<SFolderHostileSkin>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
