#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ActionTestModel.h"
#include "Velmo/DataModel/Collection.h"
#include "Velmo/DataModel/CollectionItem.h"

namespace
{

using namespace Velmo;

std::string Collection(const char* id)
{
    return std::string("<COLLECTION id='") + id + "' item_name='e'><STRING id='$e_id$.name'/><STRING id='$e_id$.path'/>" +
           "<STRING id='$e_id$.relative_path'/><STRING id='$e_id$.absolute_path'/></COLLECTION>";
}

// One item object of every item, joined with "|".
std::string Listed(Tests::SActionTestModel& m, const char* id, const char* child)
{
    auto* collection = m.Find<DataModel::ICollection>(id);
    std::string text;
    for (int i = 0; collection != nullptr && i < collection->GetCount(); ++i)
    {
        Runtime::IDynamicObject* object = collection->GetItem(i)->GetObject(child);
        auto* string = object ? static_cast<DataModel::ICaptureString*>(
                                    object->GetInterface(DataModel::InterfaceIds::CaptureString))
                              : nullptr;
        text += std::string(text.empty() ? "" : "|") + (string ? string->GetValue() : "?");
    }
    return text;
}

class ScanDirectoryAction : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* file : {"A/x.wav", "A/Sub/y.wav", "A/Sub/Y.WAV", "A/Loop.01.wav", "A/notes.txt", "B/z.wav"})
            folder.WriteFile(file, "");
        std::filesystem::create_directory_symlink(folder.Path(), folder / "A/Sub/back");
        // Deeper than any walk goes.
        std::string deep = "B/d";
        for (int i = 0; i < 40; ++i)
            deep += "/d";
        folder.WriteFile(deep + "/deep.wav", "");
    }
    bool Build(Tests::SActionTestModel& m, const std::string& attributes, const std::string& extra = "")
    {
        return m.Build(Collection("files") + Collection("dirs") + "<STRING id='dir'/><STRING id='wild'/>" + extra +
                       "<ACTION type='ScanDirectory' id='scan' " + attributes + "/>");
    }
    Tests::CTemporaryFolder folder;
};

TEST_F(ScanDirectoryAction, ListsWhatItsAttributesSelect)
{
    const std::string roots = "root_path='" + (folder / "A") + ";" + (folder / "B") + "'";
    struct SCase
    {
        std::string attributes;
        const char* child;
        const char* files;
        const char* dirs;
    };
    // The link back to the top is listed, never entered; B's chain of folders is cut at 32 levels.
    std::string chain = "Sub|back";
    for (int i = 0; i < 32; ++i)
        chain += "|d";
    const SCase cases[] = {
        {roots + " files_collection_id='files' dirs_collection_id='dirs' recursive='1' wildcards='*.wav'", "path",
         "Loop.01.wav|Sub/Y.WAV|Sub/y.wav|x.wav|z.wav", ""},
        {roots + " files_collection_id='files' dirs_collection_id='dirs' recursive='1' wildcards='Sub*'", "path",
         "Sub/Y.WAV|Sub/y.wav", "Sub|Sub/back"},
        {roots + " files_collection_id='files' dirs_collection_id='dirs' recursive='1' file_types='*.wav'", "name",
         "Loop.01|y|x|z", chain.c_str()}, // file types compare case-sensitively
        {roots + " files_collection_id='files' file_types='*.wav'", "name", "Loop.01|x|z", ""},
        {roots + " files_collection_id='files' file_types='*.*' file_extensions='true'", "name",
         "Loop.01.wav|notes.txt|x.wav|z.wav", ""},
        {roots + " files_collection_id='files' recursive='true' wildcards='x*'", "relative_path", "x.wav", ""},
        {roots + " files_collection_id='files' dirs_collection_id='files'", "name", "Loop.01|Sub|notes|x|d|z", ""},
        {roots + " dirs_collection_id='dirs' wildcards='*.txt'", "name", "", "notes"},
    };
    for (const SCase& c : cases)
    {
        Tests::SActionTestModel m;
        const bool linked = Build(m, c.attributes);
        EXPECT_EQ(linked, c.attributes.find("files_collection_id") != std::string::npos) << m.Messages();
        m.Action("scan")->Execute();
        EXPECT_EQ(Listed(m, "files", c.child), c.files) << c.attributes;
        EXPECT_EQ(Listed(m, "dirs", c.child), c.dirs) << c.attributes;
    }
}

// The directory string names the folder, relative to the roots; "absolute_path" is whole and
// "path" relative to the root holding it.
TEST_F(ScanDirectoryAction, FolderFromTheDirectoryString)
{
    Tests::SActionTestModel m;
    ASSERT_TRUE(Build(m, "root_path='" + folder.Path() + "' files_collection_id='files' directory_string_id='dir'"));
    m.String("dir")->SetValue("A/Sub");
    m.Action("scan")->Execute();
    EXPECT_EQ(Listed(m, "files", "absolute_path"), folder / "A/Sub/Y.WAV" + "|" + folder / "A/Sub/y.wav");
    EXPECT_EQ(Listed(m, "files", "path"), "A/Sub/Y.WAV|A/Sub/y.wav");
}

// Threaded: the walk leaves the model alone until its one publication on the model's thread;
// a second run stops the first, and only the last publishes.
TEST_F(ScanDirectoryAction, ThreadedRunsPublishOnTheModelsThread)
{
    Tests::SActionTestModel m;
    ASSERT_TRUE(Build(m, "root_path='" + folder.Path() +
                             "' files_collection_id='files' directory_string_id='dir' threaded='true' recursive='1' "
                             "wildcards_string_id='wild'"));
    m.String("dir")->SetValue("A");
    m.String("wild")->SetValue("*.txt");
    m.Action("scan")->Execute();
    m.String("wild")->SetValue("*.wav");
    m.Action("scan")->Execute();
    m.String("dir")->SetValue("B"); // read by Execute, not by the walk
    EXPECT_EQ(Listed(m, "files", "name"), ""); // nothing reaches the model unpumped
    // The first run either published before the second began or was stopped: the last
    // publication is the second run's.
    for (int i = 0; i < 500 && Listed(m, "files", "name") != "Loop.01|Y|y|x"; ++i)
    {
        m.invoker.WaitForPending(1, 10);
        m.invoker.RunPending();
    }
    EXPECT_EQ(Listed(m, "files", "name"), "Loop.01|Y|y|x");
    m.Action("scan")->Disconnect();
    m.invoker.RunPending(); // copies left in the queue are inert
    EXPECT_EQ(Listed(m, "files", "name"), "Loop.01|Y|y|x");
}

} // namespace
