/*
 * Tests loading and saving the value of a custom property by file name. The extension, in lower
 * case, forms a name such as "wav_file_loader" that is asked of the property's metadata, with an
 * "ANY" name as the fallback. A script decides which names are served and records what was asked,
 * saved and released. The property starts at choice 1, so a move to 2 shows that a load took
 * effect.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModelObjectKinds.h"
#include "Velmo/DataModel/Objects/CustomPropertyFileLoader.h"
#include "Velmo/DataModel/Objects/CustomPropertyFileSaver.h"

namespace Velmo::Tests
{
namespace
{

using namespace DataModel;
using Names = std::vector<std::string>;

struct CustomPropertyFileLoaderTest : ::testing::Test
{
    CustomPropertyFileLoaderTest()
    {
        const CScriptedMetadata metadata(script);
        property->GetInfo().SetMetadata(&metadata);
        Kinds::Property::Set(*property, 1);
    }

    // The metadata built from the script sees entries that tests add later, so the script must
    // stay alive as long as the property. Declared first, it is destroyed last.
    SMetadataScript script;
    std::unique_ptr<Kinds::Property::Object> property{Kinds::Property::Create()};
};

TEST_F(CustomPropertyFileLoaderTest, LoaderIsNamedAfterTheFileNameExtension)
{
    struct Case
    {
        const char* path;
        Names asked;
    };
    // Only the text after the last dot of the last path part counts: "take.2.Flac" gives "flac".
    // Forward and backward slashes both end a folder name. The "ANY" name is asked only when the
    // specific one is not served, so the wav cases ask once.
    const Case cases[] = {
        {"/samples/Sound.WAV", {"wav_file_loader"}},
        {"/samples/take.2.Flac", {"flac_file_loader", "ANY_file_loader"}},
        {"Sound.wav", {"wav_file_loader"}},
        {"/samples/a.b/file.txt", {"txt_file_loader", "ANY_file_loader"}},
        // A dot in a folder name is no extension.
        {"/samples/a.b/file", {}},
        {"C:\\samples\\a.wav\\file", {}},
        {"/samples/file.", {}},
        {"/samples/file", {}},
        {"", {}},
    };
    script.loaders["wav_file_loader"] = 3;
    for (const Case& c : cases)
    {
        // The record and the property are reset so that nothing carries over from the case before.
        script.asked.clear();
        Kinds::Property::Set(*property, 1);
        const bool found = !c.asked.empty() && c.asked.back() == "wav_file_loader";
        EXPECT_EQ(CCustomPropertyFileLoader(*property, nullptr).Load(c.path), found) << c.path;
        EXPECT_EQ(script.asked, c.asked) << c.path;
        EXPECT_EQ(Kinds::Property::Which(*property), found ? 2 : 1) << c.path;
    }
    EXPECT_EQ(CCustomPropertyFileLoader(*property, nullptr).Load(nullptr), false);
}

TEST_F(CustomPropertyFileLoaderTest, AnyLoaderServesEveryExtension)
{
    script.loaders["ANY_file_loader"] = 3;
    EXPECT_TRUE(CCustomPropertyFileLoader(*property, nullptr).Load("/samples/x.aif"));
    EXPECT_EQ(script.asked, (Names{"aif_file_loader", "ANY_file_loader"}));
    EXPECT_EQ(Kinds::Property::Which(*property), 2);
    EXPECT_EQ(script.released, 1);
}

TEST_F(CustomPropertyFileLoaderTest, LoaderWithoutValueChangesNothing)
{
    script.loaders["wav_file_loader"] = -1; // loads nothing
    SCallbackLog log;
    // The loader is a temporary that owns the callback, so both are gone at the end of this
    // statement and the destruction can be checked below.
    EXPECT_FALSE(CCustomPropertyFileLoader(*property, new CRecordingCallback(log)).Load("/samples/a.wav"));
    EXPECT_EQ(Kinds::Property::Which(*property), 1);
    // A loader that was obtained is released even when it yields no value.
    EXPECT_EQ(script.released, 1);
    // The callback still hears of the (missing) value, and dies with the loader.
    ASSERT_EQ(log.executed.size(), 1u);
    EXPECT_EQ(log.executed[0], nullptr);
    EXPECT_EQ(log.destroyed, 1);
}

TEST_F(CustomPropertyFileLoaderTest, CallbackPreparesTheLoadedValue)
{
    script.loaders["wav_file_loader"] = 3;
    SCallbackLog log;
    EXPECT_TRUE(CCustomPropertyFileLoader(*property, new CRecordingCallback(log)).Load("/samples/a.wav"));
    ASSERT_EQ(log.connected.size(), 1u);
    EXPECT_EQ(log.connected[0], &property->GetInfo());
    ASSERT_EQ(log.executed.size(), 1u);
    EXPECT_NE(log.executed[0], nullptr);
}

TEST_F(CustomPropertyFileLoaderTest, WithoutMetadataNothingIsAsked)
{
    std::unique_ptr<Kinds::Property::Object> bare(Kinds::Property::Create());
    Kinds::Property::Set(*bare, 1);
    EXPECT_FALSE(CCustomPropertyFileLoader(*bare, nullptr).Load("/samples/a.wav"));
    EXPECT_FALSE(CCustomPropertyFileSaver(*bare).Save("/samples/a.wav"));
    EXPECT_EQ(Kinds::Property::Which(*bare), 1);
}

TEST_F(CustomPropertyFileLoaderTest, SaverHandsTheCurrentValueToTheNamedSaver)
{
    script.savers["wav_file_saver"] = true;
    script.savers["ANY_file_saver"] = false;
    CCustomPropertyFileSaver saver(*property);
    EXPECT_TRUE(saver.Save("/out/Mix.Wav"));
    EXPECT_FALSE(saver.Save("/out.d/Mix.aiff"));
    EXPECT_FALSE(saver.Save("/out.wav/Mix"));
    EXPECT_EQ(script.asked, (Names{"wav_file_saver", "aiff_file_saver", "ANY_file_saver"}));
    // Choice 1 is stored as the value 2, just as a loaded 3 shows up as choice 2. The "ANY" saver
    // was handed the value too, although it reports failure, while the path without an extension
    // reached no saver.
    EXPECT_EQ(script.saved, (std::vector<double>{2, 2}));
    EXPECT_EQ(script.released, 2);
}

} // namespace
} // namespace Velmo::Tests
