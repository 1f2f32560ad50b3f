#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Support/ScriptEvaluation.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/AppEngine/Scripting/ScriptFileRoots.h"
#include "Velmo/AppEngine/Scripting/ScriptGraphicsFileRoots.h"
#include "Velmo/AppEngine/Scripting/SkinDataFolders.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace
{

using Velmo::AngelScriptEngine::CScriptFileRoots;

// The one resolve function behind every script file access: a table of paths against a skin
// folder, an added root and a product folder.
TEST(ScriptFileRoots, ResolvesOnlyInsideTheRoots)
{
    Velmo::Tests::CTemporaryFolder folder;
    const std::string top = std::filesystem::canonical(folder.Path()).string();
    for (const char* made : {"skin/sub", "root", "product", "outside"})
        std::filesystem::create_directories(top + "/" + made);
    folder.WriteFile("skin/a.xml", "<a/>");
    folder.WriteFile("outside/secret", "x");
    std::filesystem::create_directory_symlink(top + "/outside", top + "/skin/out");
    std::filesystem::create_directory_symlink(top + "/root", top + "/skin/in");
    Velmo::AngelScriptEngine::SetScriptFileRoots({top + "/product"});
    const std::unique_ptr<void, void (*)(void*)> reset(&folder, [](void*) {
        Velmo::AngelScriptEngine::ResetScriptFileRoots();
    });

    enum Setup
    {
        Skin,       // base folder "skin", root "root", product folders on
        RootsOnly,  // no base folder, root "root", product folders off
        NoRoots,    // nothing set, product folders off
    };
    struct Case
    {
        Setup setup;
        std::string path;
        std::string resolved; // below `top`; "" when refused
    } cases[] = {
        {Skin, top + "/skin/a.xml", "/skin/a.xml"},
        {Skin, top + "/skin", "/skin"},
        {Skin, "a.xml", "/skin/a.xml"},
        {Skin, "sub/./new.png", "/skin/sub/new.png"},            // a missing file in an allowed folder
        {Skin, "sub/../a.xml", "/skin/a.xml"},                   // ".." inside what exists
        {Skin, top + "/root/x", "/root/x"},
        {Skin, "in/x", "/root/x"},                               // a link to another root
        {Skin, top + "/product/p.txt", "/product/p.txt"},
        {Skin, top + "/outside/secret", ""},
        {Skin, "../outside/secret", ""},
        {Skin, "out/secret", ""},                                // a link out
        {Skin, "out/new", ""},                                   // a missing file behind a link out
        {Skin, "missing/../../outside/x", ""},                   // a missing part climbing with ".."
        {Skin, "missing/../a.xml", ""},
        {Skin, top + "/skinny", ""},                             // a name that only starts like a root
        {Skin, "", ""},
        {Skin, "/etc/passwd", ""},
        {RootsOnly, "x", "/root/x"},                             // relative: from the first root
        {RootsOnly, top + "/product/p.txt", ""},
        {RootsOnly, top + "/skin/a.xml", ""},
        {NoRoots, "a.xml", ""},
        {NoRoots, top + "/skin/a.xml", ""},
        {NoRoots, top + "/product/p.txt", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        CScriptFileRoots roots;
        if (c.setup == Skin)
            roots.SetBaseFolder((top + "/skin").c_str());
        if (c.setup != NoRoots)
            roots.AddRoot((top + "/root").c_str());
        roots.SetProductFoldersAllowed(c.setup == Skin);
        EXPECT_EQ(roots.Resolve(c.path.c_str()), c.resolved.empty() ? "" : top + c.resolved);
    }
}

// Writes: a skin's engine writes only into its data folder, whatever it may read; an engine
// that no skin owns writes only into the roots it was given.
TEST(ScriptFileRoots, WritesStayInTheSkinsDataFolder)
{
    Velmo::Tests::CTemporaryFolder folder;
    const std::string top = std::filesystem::canonical(folder.Path()).string();
    for (const char* made : {"skin", "root", "product", "data/sub"})
        std::filesystem::create_directories(top + "/" + made);
    folder.WriteFile("skin/a.xml", "<a/>");
    folder.WriteFile("product/global.pref", "<GlobalSettings/>");
    folder.WriteFile("data/kept.txt", "k");
    std::filesystem::create_symlink(top + "/product/global.pref", top + "/data/pref");
    Velmo::AngelScriptEngine::SetScriptFileRoots({top + "/product"});
    const std::unique_ptr<void, void (*)(void*)> reset(&folder, [](void*) {
        Velmo::AngelScriptEngine::ResetScriptFileRoots();
    });

    struct Case
    {
        bool skin; // a skin's engine (write folder "data") or one with the root "root" only
        bool forWriting;
        std::string path;
        std::string resolved; // below `top`; "" when refused
    } cases[] = {
        {true, true, "new.txt", "/data/new.txt"},           // relative writes start in the data folder
        {true, true, top + "/data/sub/x", "/data/sub/x"},
        {true, true, top + "/skin/a.xml", ""},              // the skin's own folder
        {true, true, top + "/skin/new.xml", ""},
        {true, true, top + "/product/global.pref", ""},     // the product's settings
        {true, true, top + "/root/x", ""},
        {true, true, "pref", ""},                           // a link out of the data folder
        {true, true, "sub/../../skin/a.xml", ""},
        {true, false, "a.xml", "/skin/a.xml"},              // reads as before
        {true, false, top + "/product/global.pref", "/product/global.pref"},
        {true, false, "kept.txt", "/data/kept.txt"},        // missing in the skin: read from the data folder
        {false, true, "x", "/root/x"},
        {false, true, top + "/product/global.pref", ""},
        {false, true, top + "/skin/a.xml", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path + (c.forWriting ? " (write)" : " (read)"));
        CScriptFileRoots roots;
        if (c.skin)
        {
            roots.SetBaseFolder((top + "/skin").c_str());
            roots.AddRoot((top + "/skin").c_str());
            roots.SetWriteFolder((top + "/data").c_str());
        }
        else
        {
            roots.AddRoot((top + "/root").c_str());
            roots.SetProductFoldersAllowed(false);
        }
        EXPECT_EQ(roots.Resolve(c.path.c_str(), c.forWriting), c.resolved.empty() ? "" : top + c.resolved);
    }
    // A skin without a data folder writes nowhere.
    CScriptFileRoots none;
    none.SetBaseFolder((top + "/skin").c_str());
    none.SetWriteFolder("");
    EXPECT_EQ(none.Resolve("new.txt", true), "");
    EXPECT_EQ(none.Resolve("a.xml", false), top + "/skin/a.xml");
}

// One data folder per skin folder, below the root the host names, with a file-name-safe name:
// every file below the skin's folder (sub-skins in sub-folders too) shares it, and data an
// earlier build kept for the skin's main file moves into it.
TEST(SkinDataFolders, OneFolderPerSkinFolderBelowTheRoot)
{
    Velmo::Tests::CTemporaryFolder folder;
    Velmo::AppEngine::SetSkinWriteFolders({folder / "user data/Skin data", folder / "docs"});
    const std::unique_ptr<void, void (*)(void*)> reset(&folder, [](void*) {
        Velmo::AppEngine::ResetSkinWriteFolders();
    });
    const std::string a = Velmo::AppEngine::GetSkinDataFolder("/skins/My one!/skin.xml", true);
    const std::string b = Velmo::AppEngine::GetSkinDataFolder("/skins/two/skin.xml", false);
    EXPECT_EQ(a.rfind(folder / "user data/Skin data/My_one_-", 0), 0u) << a;
    EXPECT_TRUE(std::filesystem::is_directory(a));
    EXPECT_NE(a, b);
    for (const char* same : {"/skins/My one!/skin.xml", "/skins/My one!/other.xml", "/skins/My one!/sub/deeper/s.xml"})
        EXPECT_EQ(a, Velmo::AppEngine::GetSkinDataFolder(same, true)) << same;
    EXPECT_EQ(Velmo::AppEngine::GetSkinDataFolder("relative.xml", true), "");
    EXPECT_EQ(Velmo::AppEngine::GetSkinDocumentsFolder(), folder / "docs");

    // The folder an earlier build named after the skin's file (FNV-1a of its path).
    const std::string file = "/skins/three/main.xml";
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : file)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(hash));
    const std::string earlier = folder / ("user data/Skin data/main" + std::string(suffix));
    std::filesystem::create_directories(earlier);
    std::ofstream(earlier + "/kept.txt") << "kept";
    const std::string three = Velmo::AppEngine::GetSkinDataFolder(file, true);
    EXPECT_TRUE(std::filesystem::is_regular_file(three + "/kept.txt")) << three;
    EXPECT_FALSE(std::filesystem::exists(earlier));
}

// The measure walks every level however deep (a skin that wrote below many folders is not
// measured as empty at its next load), and stops once past its limit.
TEST(SkinDataFolders, MeasureReachesEveryDepth)
{
    Velmo::Tests::CTemporaryFolder folder;
    std::string deep = folder / "data";
    for (int i = 0; i < 300; ++i)
        deep += "/d";
    std::filesystem::create_directories(deep);
    std::ofstream(deep + "/bottom.bin");
    std::filesystem::resize_file(deep + "/bottom.bin", 8u << 20);
    std::filesystem::create_directories(folder / "data/side/e");
    const std::uint64_t entries = 302; // the 300 folders, "side" and "e"
    EXPECT_EQ(Velmo::AppEngine::MeasureSkinDataFolder(folder / "data", std::uint64_t(1) << 40),
              (8u << 20) + entries * Velmo::AppEngine::SkinDataEntryBytes);
    EXPECT_LT(Velmo::AppEngine::MeasureSkinDataFolder(folder / "data", 4096 * 10), std::uint64_t(8) << 20);
}

// A skin writes into the documents folder only new files and files it wrote itself: a user's
// file, one the user put in place of the skin's since, or one an earlier build listed without
// knowing who wrote it, is never replaced (the latter still counts against the quota).
TEST(SkinDataFolders, OnlyFilesTheSkinWroteMayBeReplaced)
{
    Velmo::Tests::CTemporaryFolder folder;
    Velmo::AppEngine::SetSkinWriteFolders({folder / "Skin data", folder / "docs"});
    const std::unique_ptr<void, void (*)(void*)> reset(&folder, [](void*) {
        Velmo::AppEngine::ResetSkinWriteFolders();
    });
    const std::string docs = folder / "docs";
    std::filesystem::create_directories(docs + "/Presets");
    const auto write = [](const std::string& path, const std::string& text) { std::ofstream(path) << text; };
    write(docs + "/Presets/My Preset.preset", "user");
    write(docs + "/own.obj", "skin");
    write(docs + "/replaced.obj", "skin");
    write(docs + "/listed.obj", std::string(10000, 'x'));
    const std::string data = folder / "Skin data/skin-1";
    std::filesystem::create_directories(data);
    write(data + ".files", docs + "/listed.obj\n");
    {
        const auto quota = Velmo::AppEngine::GetSkinDataQuota(data);
        ASSERT_NE(quota, nullptr);
        EXPECT_EQ(quota->GetCharged(), 10000u);
        quota->Record(docs + "/own.obj");
        quota->Record(docs + "/replaced.obj");
    }
    // The user saves over the skin's file as programs do: a new file renamed into place.
    write(docs + "/replaced.obj.new", "user");
    std::filesystem::rename(docs + "/replaced.obj.new", docs + "/replaced.obj");
    const auto quota = Velmo::AppEngine::GetSkinDataQuota(data); // as read by the next load
    const std::pair<const char*, bool> cases[] = {
        {"/new.obj", true},       {"/own.obj", true},     {"/Presets/My Preset.preset", false},
        {"/replaced.obj", false}, {"/listed.obj", false},
    };
    for (const auto& [name, may] : cases)
        EXPECT_EQ(quota->MayWrite(docs + name), may) << name;
    EXPECT_EQ(quota->GetCharged(), 10000u + 2 * Velmo::AppEngine::SkinDataEntryBytes);
}

// Downloads finish on their own threads while the GUI thread saves: files recorded from several
// threads at once are all in the list that the next load reads, each still the skin's own.
TEST(SkinDataFolders, FilesRecordedFromSeveralThreadsAreAllKept)
{
    Velmo::Tests::CTemporaryFolder folder;
    Velmo::AppEngine::SetSkinWriteFolders({folder / "Skin data", folder / "docs"});
    const std::unique_ptr<void, void (*)(void*)> reset(&folder, [](void*) {
        Velmo::AppEngine::ResetSkinWriteFolders();
    });
    const std::string docs = folder / "docs";
    std::filesystem::create_directories(docs);
    const std::string data = folder / "Skin data/skin-1";
    {
        const auto quota = Velmo::AppEngine::GetSkinDataQuota(data);
        ASSERT_NE(quota, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 25; ++i)
                {
                    const std::string file = docs + "/" + std::to_string(t) + "-" + std::to_string(i);
                    if (quota->MayWrite(file))
                        std::ofstream(file) << "x";
                    quota->Record(file);
                    quota->MayWrite(docs + "/" + std::to_string((t + 1) % 4) + "-" + std::to_string(i));
                }
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    const auto quota = Velmo::AppEngine::GetSkinDataQuota(data);
    EXPECT_EQ(quota->GetCharged(), 100 * Velmo::AppEngine::SkinDataEntryBytes);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            EXPECT_TRUE(quota->MayWrite(docs + "/" + std::to_string(t) + "-" + std::to_string(i))) << t << " " << i;
}

// The quota of one skin is shared by the threads that write for it (script threads, downloads):
// charges racing for the last room never take more than the quota together, and what each
// releases comes back whole.
TEST(SkinDataFolders, AQuotaChargedFromSeveralThreadsStaysWithinIt)
{
    Velmo::Tests::CTemporaryFolder folder;
    const auto quota = Velmo::AppEngine::GetSkinDataQuota(folder / "data");
    ASSERT_NE(quota, nullptr);
    EXPECT_EQ(quota, Velmo::AppEngine::GetSkinDataQuota(folder / "data")); // one per folder
    constexpr std::uint64_t chunk = Velmo::AppEngine::SkinDataQuotaBytes / 64;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            int mine = 0;
            for (int i = 0; i < 40; ++i)
                if (quota->Charge(chunk))
                    ++mine;
            taken += mine;
            for (int i = 0; i < mine / 2; ++i)
                quota->Release(chunk);
            taken -= mine / 2;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(quota->GetCharged(), Velmo::AppEngine::SkinDataQuotaBytes);
    EXPECT_EQ(quota->GetCharged(), std::uint64_t(taken.load()) * chunk);
}

// Scripts of a skin fill its data folder up to the quota and no further: the write that would
// pass it fails with one log line, and removing files makes room again.
TEST(ScriptFileRoots, SkinDataFolderQuota)
{
    Velmo::Tests::CTemporaryFolder folder;
    const std::string data = folder / "data";
    std::filesystem::create_directories(data);
    Velmo::CoreUtilities::CMemMessageLog log;
    Velmo::AngelScriptEngine::CASEngine engine;
    ASSERT_TRUE(engine.Create(&log, true, false));
    engine.SetMessageLog(&log);
    engine.SetWriteFolder(data);
    // Like a skin's engine: relative paths read start in the skin's folder, then the data folder.
    std::filesystem::create_directories(folder / "skin");
    CScriptFileRoots::Of(engine.GetEngine())->SetBaseFolder((folder / "skin").c_str());
    const auto messages = [&log] {
        std::string text;
        for (const auto& entry : log.GetEntries())
            text += std::string(entry.text.GetCString()) + "\n";
        return text;
    };

    // 1 MiB a write into one file, then into new files: both stop at the quota.
    const std::string fill = R"(string mib; mib.resize(1048576);
        file f; f.open("big.bin", "w"); int n = 0;
        while (n < 100 && f.writeString(mib) > 0) n++;
        f.close();
        return "" + n;)";
    const std::string written = Velmo::Tests::EvaluateScript(engine, fill);
    EXPECT_EQ(written, "64") << messages();
    EXPECT_NE(messages().find("would pass its quota of 64 MiB"), std::string::npos) << messages();
    EXPECT_LE(std::filesystem::file_size(data + "/big.bin"), Velmo::AppEngine::SkinDataQuotaBytes);
    EXPECT_EQ(Velmo::Tests::EvaluateScript(
                  engine, R"(filesystem fs; string r = "" + fs.copyFile("big.bin", "copy.bin") + fs.makeDir("d");
                             int made = 0; for (int i = 0; i < 20000; i++) { file f; if (f.open("e" + i, "w") < 0) break; made++; }
                             return r + " " + (made < 20000);)"),
              "-1-1 true");
    EXPECT_FALSE(std::filesystem::exists(data + "/copy.bin"));
    // Removing the big file gives its room back.
    EXPECT_EQ(Velmo::Tests::EvaluateScript(engine, R"(filesystem fs; fs.deleteFile("big.bin");
        file f; return "" + f.open("after.txt", "w") + f.writeString("x");)"),
              "01");
    std::uint64_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data))
        total += std::max<std::uint64_t>(4096, entry.is_regular_file() ? entry.file_size() : 0);
    EXPECT_LE(total, Velmo::AppEngine::SkinDataQuotaBytes);
}

// Two editors open on one skin write into one data folder: they share its quota.
TEST(ScriptFileRoots, EnginesOnOneDataFolderShareItsQuota)
{
    Velmo::Tests::CTemporaryFolder folder;
    const std::string data = folder / "data";
    std::filesystem::create_directories(data);
    CScriptFileRoots first, second, other;
    first.SetWriteFolder(data.c_str());
    second.SetWriteFolder((data + "/.").c_str()); // the same folder, named otherwise
    std::filesystem::create_directories(folder / "other");
    other.SetWriteFolder((folder / "other").c_str());
    const std::uint64_t part = Velmo::AppEngine::SkinDataQuotaBytes / 4 * 3;
    EXPECT_TRUE(first.Charge(part, data + "/a"));
    EXPECT_FALSE(second.Charge(part, data + "/b"));
    EXPECT_TRUE(other.Charge(part, folder / "other/c"));
    first.Release(part);
    EXPECT_TRUE(second.Charge(part, data + "/b"));
}

} // namespace
