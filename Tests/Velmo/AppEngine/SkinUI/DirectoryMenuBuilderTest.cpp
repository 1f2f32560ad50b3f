/*
 * Runs CDirectoryMenuBuilder over real temporary folders and compares the menu it fills with short
 * text descriptions. SFixture owns the folder tree, the log, the menu and the model objects, and
 * its Make wires a builder to them; a test then calls Refresh to list the folders and reads the
 * menu, the entries and the model values. Selection is driven both ways, from the builder into the
 * model objects and from a model object back into the builder. The logged warnings tell a refused
 * path from one that is just not listed.
 */
#include "Velmo/AppEngine/SkinUI/Menus/DirectoryMenuBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../../Support/TemporaryFolder.h"
#include "Support/MenuText.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/GUI/MenuBase.h"

namespace
{

using namespace Velmo;
using AppEngine::CDirectoryMenuBuilder;
using namespace Velmo::Win32;

using Tests::DescribeMenu;

// The values are std::string, so a caller can pass joined paths; each one stays alive until the
// whole call expression ends.
Containers::CNamedAttributes MenuAttributes(std::initializer_list<std::pair<const char*, std::string>> pairs)
{
    Containers::CNamedAttributes attributes;
    for (const auto& [name, value] : pairs)
        attributes.SetValue(name, value.c_str());
    return attributes;
}

// The builder holds plain pointers to the menu, the log and the model objects, so the fixture has
// to outlive it. Each test declares the fixture first and the builder second, which destroys the
// builder first.
struct SFixture
{
    Tests::CTemporaryFolder folder;
    Tests::CTemporaryFolder outside;
    CoreUtilities::CMemMessageLog log;
    GUI::CMenu menu{"Files"};
    DataModel::Objects::CCaptureString path{""};
    DataModel::Objects::CCaptureString name{""};
    DataModel::Objects::CCaptureParam rootIndex;
    DataModel::Objects::CCaptureParam selection;
    int writes = 0;

    // Only R2 has a Presets folder, so what gets listed belongs to the second root and a selection
    // must write root index 1.
    SFixture()
    {
        folder.WriteFile("R1/keep.txt");
        // Each file has its part: A holds nothing a "*.wav" filter accepts, B shows nesting, and
        // ".wav" is an extension without a name.
        for (const char* file : {"R2/Presets/y.txt", "R2/Presets/x.wav", "R2/Presets/b.wav", "R2/Presets/.wav",
                                 "R2/Presets/B/in.wav", "R2/Presets/A/deep.txt"})
            folder.WriteFile(file);
        outside.WriteFile("secret.wav");
        // Links are never entered nor listed, whatever they point at.
        std::filesystem::create_directory_symlink(outside.Path(), folder / "R2/Presets/Linked");
        std::filesystem::create_symlink(outside / "secret.wav", folder / "R2/Presets/s.wav");
        rootIndex.GetInfo().SetMin(-1);
        rootIndex.GetInfo().SetMax(10);
        // The minimum is lowered first, so that -1 (nothing selected) is already in range when it
        // is set.
        selection.GetInfo().SetMin(-1);
        selection.SetValue(-1);
    }

    std::unique_ptr<CDirectoryMenuBuilder> Make(const std::string& fileTypes)
    {
        auto builder = std::make_unique<CDirectoryMenuBuilder>(&menu);
        builder->SetMessageLog(&log);
        builder->SetBaseFolder(folder.Path().c_str());
        // The first directory is relative and lies in the base folder; the second is an absolute
        // path outside it, which the builder must refuse. Lists are separated by semicolons, and
        // the order of root_path decides the root index.
        builder->ReadAttributes(MenuAttributes({{"directories", "R2/Presets;" + outside.Path()},
                                            {"file_types", fileTypes},
                                            {"root_path", folder / "R1" + ";" + folder / "R2"}}));
        builder->SetFileNameString(&name);
        builder->SetRootIndexParam(&rootIndex);
        builder->SetSelectionParam(&selection);
        builder->SetFilePathString(&path);
        return builder;
    }

    std::string Warnings() const
    {
        std::string text;
        for (const auto& entry : log.GetEntries())
            if (entry.type == Core::IMessageLog::MessageWarning)
                text += std::string(entry.text.GetCString()) + "\n";
        return text;
    }
};

// In the descriptions a folder is written name/[content], "*" marks a checked item, "-" a disabled
// one and "|" a separator. With "*.wav", A stays as an empty submenu because it holds only
// deep.txt.
TEST(DirectoryMenuBuilder, ListsFoldersThenAcceptedRegularFilesInsideTheAllowedFolders)
{
    const struct
    {
        const char* fileTypes;
        const char* expected;
    } cases[] = {
        {"*.wav", "A/[] B/[in] b x"},
        {"*.txt;*.*", "A/[deep] B/[in] b x y"}, // "*.*" anywhere accepts all, ".wav" has no name
        {"", "A/[deep] B/[in] b x y"},
    };
    for (const auto& c : cases)
    {
        SFixture f;
        auto builder = f.Make(c.fileTypes);
        builder->Refresh();
        EXPECT_EQ(DescribeMenu(f.menu.GetNativeHandle()), c.expected) << c.fileTypes;
        // The outside folder is refused and nothing behind the links is listed; listed again
        // (each time the menu opens), the refusal is not logged again.
        builder->Refresh();
        const std::string warnings = f.Warnings();
        EXPECT_NE(warnings.find(f.outside.Path()), std::string::npos) << warnings;
        // First and last occurrence are the same only if the path was logged once in two
        // refreshes; the check before it rules out that both are npos.
        EXPECT_EQ(warnings.find(f.outside.Path()), warnings.rfind(f.outside.Path())) << warnings;
        for (const auto& entry : builder->GetEntries())
            EXPECT_EQ(entry.path.find("secret"), std::string::npos);
        // Only files count as entries, not folders: "*.wav" gives in, b and x, so the highest
        // selectable index is 2.
        EXPECT_EQ(f.selection.GetInfo().GetMax(), double(builder->GetEntries().size()) - 1);
    }
}

TEST(DirectoryMenuBuilder, SelectionWritesTheModelObjectsAndFollowsThem)
{
    SFixture f;
    auto builder = f.Make("*.wav");
    builder->Refresh();
    int executed = 0;
    struct CCount : Core::ICommand
    {
        int& n;
        explicit CCount(int& n) : n(n) {}
        void Execute() override { ++n; }
    } count(executed);
    f.menu.GetItemExecutedEvent().AddListener(count);

    // Entry 0 is B/in.wav: the param selects it as if the user had chosen it.
    f.selection.SetValue(0);
    // The path is relative to its root and keeps the extension, while the name drops it; the root
    // index tells which root the path belongs to.
    EXPECT_EQ(std::string(f.path.GetValue()), "Presets/B/in.wav");
    EXPECT_EQ(std::string(f.name.GetValue()), "in");
    EXPECT_EQ(f.rootIndex.GetValue(), 1);
    EXPECT_EQ(executed, 1);
    // The check mark is on the chosen item and also on the submenu that leads to it.
    EXPECT_EQ(DescribeMenu(f.menu.GetNativeHandle()), "A/[] *B/[*in] b x");

    builder->Select(2);
    EXPECT_EQ(std::string(f.path.GetValue()), "Presets/x.wav");
    EXPECT_EQ(f.selection.GetValue(), 2);
    EXPECT_EQ(DescribeMenu(f.menu.GetNativeHandle()), "A/[] B/[in] b *x");

    // A path set from outside selects the listed entry; one that leaves the roots is refused.
    const struct
    {
        const char* path;
        int selected;
        bool refused;
    } paths[] = {{"Presets/b.wav", 1, false},
                 {"Presets\\B\\in.wav", 0, false},
                 {"../../etc/passwd", -1, true},
                 {"/etc/passwd", -1, true},
                 {"Presets/none.wav", -1, false}};
    // The log is emptied before each path, so a refusal counts for that path alone. A path that
    // stays inside the roots but names no file gives -1 without a warning.
    for (const auto& p : paths)
    {
        f.log.ClearMessages();
        f.path.SetValue(p.path);
        EXPECT_EQ(builder->GetSelection(), p.selected) << p.path;
        EXPECT_EQ(f.Warnings().find("refused") != std::string::npos, p.refused) << p.path << f.Warnings();
    }
    // The counter is destroyed before the fixture's menu, so it must leave the event first.
    f.menu.GetItemExecutedEvent().RemoveListener(count);
}

TEST(DirectoryMenuBuilder, RefreshKeepsTheSelectionByPathAndWritesNothingWhenItIsGone)
{
    SFixture f;
    auto builder = f.Make("*.wav");
    builder->Refresh();
    builder->Select(2); // x
    f.folder.WriteFile("R2/Presets/a.wav");
    builder->Refresh();
    EXPECT_EQ(DescribeMenu(f.menu.GetNativeHandle()), "A/[] B/[in] a b *x");
    // The new file a.wav moves x from index 2 to 3 (in, a, b, x), and the parameter follows the
    // file, not the old number.
    EXPECT_EQ(f.selection.GetValue(), 3);

    std::filesystem::remove(f.folder / "R2/Presets/x.wav");
    builder->Refresh();
    // The builder itself reports no selection, but the model objects keep their last values, so a
    // deleted file does not wipe what the model remembers.
    EXPECT_EQ(builder->GetSelection(), -1);
    EXPECT_EQ(std::string(f.path.GetValue()), "Presets/x.wav");
    EXPECT_EQ(std::string(f.name.GetValue()), "x");
    EXPECT_EQ(f.selection.GetValue(), 3);
    EXPECT_EQ(DescribeMenu(f.menu.GetNativeHandle()), "A/[] B/[in] a b");
}

TEST(DirectoryMenuBuilder, ExtraItemsKeepTheirStatesOnEitherSideOfTheListing)
{
    for (bool first : {false, true})
    {
        SFixture f;
        auto builder = f.Make("*.wav");
        builder->SetShowExtraItemsFirst(first);
        AppEngine::CFakeMenu& extra = builder->GetExtraItems();
        extra.AddSeparator();
        extra.SetItemEnabled(extra.AddTextItem("Open...", nullptr), false);
        builder->Refresh();
        // Index 1 is the text item, since the separator took index 0. The second refresh rebuilds
        // the menu and must bring back both the check mark and the disabled state.
        extra.SetItemChecked(1, true); // reaches the copy in the real menu
        builder->Refresh();
        EXPECT_EQ(DescribeMenu(f.menu.GetNativeHandle()), first ? "| *-Open... A/[] B/[in] b x" : "A/[] B/[in] b x | *-Open...");
    }
}

TEST(DirectoryMenuBuilder, ListingStopsAtTheDepthAndCountLimits)
{
    SFixture f;
    std::string deep = "R2/Presets/A";
    // Two levels more than the limit put bottom.wav out of reach wherever exactly the count
    // begins.
    for (int i = 0; i < CDirectoryMenuBuilder::MaxFolderDepth + 2; ++i)
        deep += "/d";
    f.folder.WriteFile(deep + "/bottom.wav");
    auto builder = f.Make("*.wav");
    builder->Refresh();
    for (const auto& entry : builder->GetEntries())
        EXPECT_EQ(entry.name.find("bottom"), std::string::npos);
    EXPECT_NE(f.Warnings().find("too deep"), std::string::npos);

    // Folders count as entries too: A and the first two folders inside it fill a limit of 3,
    // and the listing stops there.
    builder->SetMaxEntries(3);
    builder->Refresh();
    EXPECT_EQ(DescribeMenu(f.menu.GetNativeHandle()), "A/[d/[d/[]]]");
    // The limit was used up by three folders before a file was reached, so the menu has content
    // while the entry list is empty.
    EXPECT_TRUE(builder->GetEntries().empty());
    EXPECT_NE(f.Warnings().find("too many files"), std::string::npos);
}

} // namespace
