#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/Scripting/ScriptFileRoots.h"
#include "Velmo/AppEngine/Scripting/ScriptGraphicsFileRoots.h"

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

} // namespace
