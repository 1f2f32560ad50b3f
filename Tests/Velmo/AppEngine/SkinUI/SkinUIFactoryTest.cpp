/*
 * Runs complete skin loads through the factory, from a string and from a file, with a real parser
 * and real skin data. Results are judged by the objects in the skin model, the names the skin
 * requires, the state of the handler and the text of the message log, whose order shows which
 * passes ran. Settings and post-open commands have to be given to the handler before the parse
 * call that uses them. The last test follows the items of a collection, which carry skin data of
 * their own, through changes of the count and the clearing of the skin.
 */
#include "Velmo/AppEngine/SkinUI/Factory/SkinUIFactory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Windows/SkinUICollectionItemFactory.h"
#include "Velmo/DataModel/Collection.h"
#include "Velmo/DataModel/CollectionItem.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace
{

using namespace Velmo;
using AppEngine::CSkinUIElementsHandler;
using AppEngine::CSkinUIFactory;

// Joins the messages of one type with " | " so that a single search can check both their text and
// their order. The tests read errors under type 0 and progress lines under type 2.
std::string SkinUIMessages(const CoreUtilities::CMemMessageLog& log, int type)
{
    std::string text;
    for (const auto& entry : log.GetEntries())
        if (entry.type == type)
            text += std::string(text.empty() ? "" : " | ") + entry.text.GetCString();
    return text;
}

// Hands out the same skin data whichever parser asks. It holds a reference, so the skin data has
// to outlive it.
struct SSkinUIProvider : AppEngine::ISkinUIProvider
{
    explicit SSkinUIProvider(AppEngine::ISkinUI& ui) : ui(ui) {}
    AppEngine::ISkinUI* GetSkinUI(Core::IMessageLog*, AppEngine::CSkinParser*) override { return &ui; }
    AppEngine::ISkinUI& ui;
};

// Wraps a lambda as a post-open command; its return value decides whether the load counts as
// successful. The tests create these with new and leave them to the handler, without deleting
// them.
struct SPostOpenCommand : Core::TIReturnCommand<bool>
{
    explicit SPostOpenCommand(std::function<bool()> body) : body(std::move(body)) {}
    bool Execute() override { return body(); }
    std::function<bool()> body;
};

// The member order matters: the parser and the skin data take the log, the provider takes the skin
// data, and the factory takes all of these. Members are destroyed in reverse, so the log outlives
// everything that was given its address.
struct SFactoryFixture
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    AppEngine::CGUISkinData ui{nullptr, nullptr, nullptr, nullptr, &log};
    SSkinUIProvider provider{ui};
    CSkinUIFactory factory{&log, &parser, &provider, nullptr, nullptr};
    Tests::CTemporaryFolder folder;

    // Every call overwrites the same file. The path is returned by value, so a caller that needs
    // its c_str() must keep the string alive for as long as the pointer is used.
    std::string Write(const std::string& text)
    {
        folder.WriteFile("s.vuiml", text);
        return folder / "s.vuiml";
    }
};

// The variables are seen where the skin expands them: in the ids it asks for.
constexpr const char* modelSkin =
    "<SKIN id=\"demo\"><MODEL><PARAM id=\"gain\" default=\"0.5\"/>"
    "<REQUIRED_OBJECTS object_ids=\"gain;scale$PIXEL_SCALE_FACTOR$;blend$_blend_mode_requires_buffering_$\"/>"
    "</MODEL><COLUMN><ROW/></COLUMN></SKIN>";

template <class I>
I* FindAs(AppEngine::ISkinModel& model, const char* id, const char* interfaceId)
{
    Runtime::IDynamicObject* object = model.GetObjects().Find(id);
    return object != nullptr ? static_cast<I*>(object->GetInterface(interfaceId)) : nullptr;
}

// Looks at the names the skin asked for, not at existing objects. This makes an expanded variable
// visible even where no object has that name, as with "scale1".
bool Required(AppEngine::ISkinUI& ui, const char* name)
{
    return ui.GetSkinModel().GetRequiredNames().IsExposed(name);
}

TEST(SkinUIFactory, StringSkinBuildsItsModelAndCompletesThroughTheHandler)
{
    SFactoryFixture f;
    std::string order;
    auto& handler = f.factory.GetHandler();
    // The comma operator appends first and then yields true as the command's result.
    handler.AddPostOpenCommand(new SPostOpenCommand([&] { return order += "a", true; }));
    handler.AddPostOpenCommand(new SPostOpenCommand([&] { return order += "b", true; }));

    EXPECT_TRUE(f.factory.ParseSkinString(modelSkin, nullptr));
    EXPECT_EQ(order, "ab");
    // The list is empty after the load, so a later load does not run the same commands again.
    EXPECT_EQ(handler.GetPostOpenCommandCount(), 0u);
    EXPECT_NE(f.ui.GetSkinModel().GetObjects().Find("gain"), nullptr);
    // The skin opened a COLUMN and a ROW; the depths are back at 0 once their end tags have been
    // handled.
    EXPECT_TRUE(handler.IsTopLevel());
    EXPECT_EQ(handler.GetCellDepth(), 0u);
    EXPECT_EQ(handler.GetWidgetDepth(), 0u);
    EXPECT_EQ(handler.GetCompletedOpenList(), &handler.GetDefaultOpenList());
    // The variables are replaced inside the ids: "blend" plus "false", and "scale" plus "1" for a
    // factor that was not set.
    EXPECT_TRUE(Required(f.ui, "blendfalse"));
    EXPECT_TRUE(Required(f.ui, "scale1"));

    const std::string info = SkinUIMessages(f.log, 2);
    // Calling rfind with position 0 can match at the start alone, so this tests for a prefix.
    EXPECT_EQ(info.rfind("Pre-Parsing the skin... | Parsing the string...", 0), 0u) << info;
    EXPECT_NE(info.find("Executing Post Open Commands | Building widgets..."), std::string::npos) << info;
    EXPECT_EQ(SkinUIMessages(f.log, 0), "");
}

TEST(SkinUIFactory, FileSkinPassesAndPixelScaleText)
{
    SFactoryFixture f;
    f.factory.GetHandler().SetPixelScaleFactor(1.5);
    const std::string path = f.Write(modelSkin);
    EXPECT_TRUE(f.factory.ParseSkinFile(path.c_str(), nullptr));
    EXPECT_FALSE(f.factory.IsPreParsed()); // the file pass clears it for the next load
    EXPECT_TRUE(Required(f.ui, "scale1.5"));
    const std::string info = SkinUIMessages(f.log, 2);
    EXPECT_EQ(info.rfind("Pre-Parsing the model... | Parsing the skin...", 0), 0u) << info;

    // After a skin from a string, the next file is pre-parsed too.
    SFactoryFixture g;
    ASSERT_TRUE(g.factory.ParseSkinString("<SKIN/>", nullptr)) << SkinUIMessages(g.log, 0);
    EXPECT_FALSE(g.factory.IsPreParsed());
    // Drops the messages of the string load, so that the prefix test below sees the file load
    // alone.
    g.log.ClearMessages();
    EXPECT_TRUE(g.factory.ParseSkinFile(g.Write("<SKIN/>").c_str(), nullptr)) << SkinUIMessages(g.log, 0);
    const std::string again = SkinUIMessages(g.log, 2);
    EXPECT_EQ(again.rfind("Pre-Parsing the model... | Parsing the skin...", 0), 0u) << again;
}

TEST(SkinUIFactory, PixelScaleFactorReachesTheMainPass)
{
    SFactoryFixture f;
    f.factory.GetHandler().SetPixelScaleFactor(2);
    // The factor 2 is expanded in the param's default, and max='10' leaves room for it.
    ASSERT_TRUE(f.factory.ParseSkinString("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/>"
                                          "<PARAM id='p' max='10' default='$PIXEL_SCALE_FACTOR$'/></MODEL></SKIN>",
                                          nullptr))
        << SkinUIMessages(f.log, 0);
    auto* p = FindAs<DataModel::ICaptureParam>(f.ui.GetSkinModel(), "p", DataModel::InterfaceIds::CaptureParam);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetValue(), 2) << SkinUIMessages(f.log, 1);
}

TEST(SkinUIFactory, FailuresEndWithOneFatalMessage)
{
    // The last field tells whether the main pass is expected to start: a wrong root and broken XML
    // already stop the load in the pre-parse, a failing command does not.
    struct SCase
    {
        const char* name;
        const char* skin;
        bool failingCommand;
        bool reachesMainPass;
    };
    const SCase cases[] = {
        {"wrong root", "<MODEL/>", false, false},
        {"broken xml", "<SKIN><MODEL>", false, false},
        {"failing post-open command", modelSkin, true, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SFactoryFixture f;
        int ran = 0;
        if (c.failingCommand)
        {
            // The failing command comes first, so the success of the second one must not hide it.
            f.factory.GetHandler().AddPostOpenCommand(new SPostOpenCommand([&] { return ++ran, false; }));
            f.factory.GetHandler().AddPostOpenCommand(new SPostOpenCommand([&] { return ++ran, true; }));
        }
        EXPECT_FALSE(f.factory.ParseSkinString(c.skin, nullptr));
        const std::string errors = SkinUIMessages(f.log, 0);
        EXPECT_NE(errors.find("Fatal error: skin loading failed"), std::string::npos) << errors;
        // The first and the last match are the same position, so the message occurs exactly once.
        EXPECT_EQ(errors.find("Fatal error: skin loading failed"), errors.rfind("Fatal error: skin loading failed"));
        EXPECT_EQ(SkinUIMessages(f.log, 2).find("Parsing the string...") != std::string::npos, c.reachesMainPass);
        EXPECT_EQ(ran, c.failingCommand ? 2 : 0); // every command runs after one failed
    }
}

TEST(SkinUIFactory, UICollectionItemsAreSubSkinsWhoseObjectsJoinTheSkinModel)
{
    SFactoryFixture f;
    // The item name gives the variables their names, voice_id and voice_index. For the second item
    // they expand to v[1] and 1, so v[1].gain starts at 1.
    ASSERT_TRUE(f.factory.ParseSkinString("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/></MODEL>"
                                          "<COLLECTION id='v' count='2' item_name='voice' exposed='1'>"
                                          "<PARAM id='$voice_id$.gain' max='10' default='$voice_index$'/>"
                                          "</COLLECTION></SKIN>",
                                          nullptr))
        << SkinUIMessages(f.log, 0);
    AppEngine::ISkinModel& model = f.ui.GetSkinModel();
    auto* collection = FindAs<DataModel::ICollection>(model, "v", DataModel::ICollection::InterfaceId);
    ASSERT_NE(collection, nullptr);
    ASSERT_EQ(collection->GetCount(), 2);
    auto* item = dynamic_cast<AppEngine::CSkinUICollectionItem*>(collection->GetItem(1));
    ASSERT_NE(item, nullptr); // built by the UI side, not the model factory's own items
    ASSERT_NE(item->GetSkinData(), nullptr);
    EXPECT_TRUE(item->GetSkinData()->IsRunning());
    EXPECT_STREQ(item->GetSkinData()->GetSkinModel().GetId(), "v[1]");
    // The item finds its object by the short name, while the skin model lists it under the full
    // name v[1].gain.
    EXPECT_NE(item->GetObject("gain"), nullptr);
    auto* gain = FindAs<DataModel::ICaptureParam>(model, "v[1].gain", DataModel::InterfaceIds::CaptureParam);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->GetValue(), 1);

    auto* count = FindAs<DataModel::ICaptureParam>(model, "v.count", DataModel::InterfaceIds::CaptureParam);
    ASSERT_NE(count, nullptr);
    // From here on gain and the current item pointer are not read any more, as both belong to the
    // item being dropped; item is fetched anew further down.
    count->SetValue(1); // the second item leaves the skin model
    EXPECT_EQ(model.GetObjects().Find("v[1].gain"), nullptr);
    EXPECT_NE(model.GetObjects().Find("v[0].gain"), nullptr);
    // Growing from 1 to 3 adds the indices 1 and 2, so v[2] is the highest.
    count->SetValue(3);
    EXPECT_NE(model.GetObjects().Find("v[2].gain"), nullptr);
    // The fixture then destroys the skin data with its items alive: the items' own skin
    // data must be gone before the owner's parts are (checked by the memory checkers).
    f.ui.Clear();
    // The collection still hands out its items after the clear, but they have lost their skin
    // data, and a lookup in them gives null.
    item = dynamic_cast<AppEngine::CSkinUICollectionItem*>(collection->GetItem(0));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetSkinData(), nullptr);
    EXPECT_EQ(item->GetObject("gain"), nullptr);
}

} // namespace
