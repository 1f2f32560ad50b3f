// The saved value of a persistent sub-skin: its record, and the property that gathers and
// restores it, with stored sources from outside the skin roots refused.
#include "Velmo/AppEngine/SkinUI/Factory/SubSkinPersistentData.h"

#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32Testing.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"
#include "Velmo/AppEngine/SkinUI/Factory/GUISubSkinLightWidget.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/EmptyDynamicPropertyValue.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/MemDataObject.h"

#include "../../GUI/Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Velmo;
using AppEngine::CSubSkinPersistentData;
using AppEngine::CSubSkinPersistentWrapper;

namespace
{

// Takes a sub-skin's saved value through its whole life: written to and read from a data object,
// gathered from a live widget, put back into it, and registered as a property in the host's model.
// A record carries a source type, the source and the parameter state. The tests judge a restore by
// two things, which source the sub-skin ends up with and what its "level" parameter holds. After
// SetInnerText or the wrapper's SetValue they pump messages before looking, so that the reload is
// finished.
constexpr const char* subSkinText = "<SKIN><MODEL><PARAM id='level' max='1' persistent='true'/></MODEL></SKIN>";

// Searches the sub-skin's own model, not the host's, and gives null when there is no "level". The
// tests call it afresh after each load, because a newly loaded skin brings its own parameter
// objects.
DataModel::ICaptureParam* Level(AppEngine::CGUISubSkinLightWidget& sub)
{
    Runtime::IDynamicObject* object = sub.GetSkinData().GetSkinModel().GetObjects().Find("level");
    return object != nullptr ? static_cast<DataModel::ICaptureParam*>(
                                   object->GetInterface(DataModel::InterfaceIds::CaptureParam))
                             : nullptr;
}

TEST(SubSkinPersistentData, RecordRoundTripsAndIsMadeByItsClassId)
{
    CSubSkinPersistentData data;
    data.sourceType = 1;
    data.source = subSkinText;
    Serialization::CMemDataObject stream;
    ASSERT_TRUE(data.Serialize(stream));
    // ReadString hands over an array that the caller must release with delete[]. Values are found
    // by name, so reading this one early doesn't disturb the DeSerialize below.
    char* type = nullptr;
    ASSERT_TRUE(stream.ReadString("srcType", &type));
    // Source type 1, skin text held in the record itself, is stored as the word "string" and not
    // as a number.
    EXPECT_STREQ(type, "string");
    delete[] type;

    // The object is made from the class id alone, as a loader would that knows only the base
    // interface. The cast is valid only because the same interface id is requested.
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> made(
        static_cast<DataModel::Objects::IDynamicPropertyValue*>(Runtime::CreateObject(
            CSubSkinPersistentData::ClassId, DataModel::Objects::IDynamicPropertyValue::InterfaceId)));
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->DeSerialize(stream));
    EXPECT_TRUE(made->IsEqual(data));
    EXPECT_EQ(made->GetInterface(CSubSkinPersistentData::ClassId), made.get());

    // An unknown type word keeps the type; a record without "state" is refused.
    Serialization::CMemDataObject odd;
    odd.WriteString("srcType", "zip");
    odd.WriteString("src", "x");
    CSubSkinPersistentData target;
    target.sourceType = 1;
    // Refusal doesn't mean untouched: the source has already been replaced by "x" when false is
    // returned, so a caller must not go on using the target as if it still held its old contents.
    EXPECT_FALSE(target.DeSerialize(odd));
    EXPECT_EQ(target.sourceType, 1);
    EXPECT_EQ(target.source, "x");
}

class SubSkinPersistentWrapper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Gives every modal request a default answer, so no message box can stall the run. It is
        // installed before the first skin loads and taken away last in TearDown.
        Win32::Testing::SetModalAnswerer([](const Win32::ModalRequest&) { return Win32::ModalAnswer{}; });
        window.SetSize(Core::C2DSize(100, 100));
        ASSERT_TRUE(window.Create(nullptr));
        ASSERT_TRUE(host.CreateInWindow(window));
        ASSERT_TRUE(host.LoadSkin("<SKIN/>", 1.0, false));
        // The same skin text lies once inside the root and once just above it, so a different
        // outcome can only come from the location.
        folder.WriteFile("skins/a.vuiml", subSkinText);
        folder.WriteFile("outside.vuiml", subSkinText);
        sub = std::make_unique<AppEngine::CGUISubSkinLightWidget>(
            host.GetSkinUI(), nullptr, AppEngine::CSkinUIElementsHandler::CHandlerState(), nullptr);
        // The root must be set before the source, since "a.vuiml" is relative and is looked up
        // under it.
        sub->SetRootPath((folder / "skins").c_str());
        sub->SetSourcePath("a.vuiml");
        ASSERT_TRUE(sub->IsLoaded());
        wrapper = std::make_unique<CSubSkinPersistentWrapper>(*sub);
    }
    // Takes things down in reverse order of creation. A test may already have reset the wrapper or
    // the sub-skin; resetting an empty pointer does nothing.
    void TearDown() override
    {
        wrapper.reset();
        sub.reset();
        host.Destroy();
        window.Destroy();
        Tests::PumpMessages();
        Win32::Testing::SetModalAnswerer({});
    }

    // Declared first and so destroyed last, which keeps the skin files on disk until the widgets
    // are gone.
    Tests::CTemporaryFolder folder;
    GUI::CFrameWindow window;
    AppEngine::CGUISkinWidget host;
    std::unique_ptr<AppEngine::CGUISubSkinLightWidget> sub;
    std::unique_ptr<CSubSkinPersistentWrapper> wrapper;
};

TEST_F(SubSkinPersistentWrapper, SavesAndRestoresTheSourceAndValues)
{
    Level(*sub)->SetValue(0.4);
    // GetValue returns a reference to the wrapper's value, so a clone is taken to keep this state
    // while the sub-skin changes below.
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> saved(wrapper->GetValue().Clone());
    const auto& data = dynamic_cast<const CSubSkinPersistentData&>(*saved);
    EXPECT_EQ(data.sourceType, 0);
    EXPECT_EQ(data.source, "a.vuiml");

    // Changes both the kind of source and the value, so that the restore has to bring back the
    // file as well as 0.4.
    sub->SetInnerText(subSkinText);
    Tests::PumpMessages();
    Level(*sub)->SetValue(0.9);
    wrapper->SetValue(*saved);
    Tests::PumpMessages();
    EXPECT_EQ(sub->GetSkinSourceKind(), 0);
    ASSERT_NE(Level(*sub), nullptr);
    EXPECT_EQ(Level(*sub)->GetValue(), 0.4);

    // A value of another class reloads the current source with no stored values.
    DataModel::Objects::CEmptyDynamicPropertyValue other;
    wrapper->SetValue(other);
    Tests::PumpMessages();
    ASSERT_NE(Level(*sub), nullptr);
    // The 0.4 restored before is gone: the parameter starts again from the skin's own initial
    // value.
    EXPECT_EQ(Level(*sub)->GetValue(), 0.0);
}

TEST_F(SubSkinPersistentWrapper, StoredSourcesFromOutsideTheRootsAreRefused)
{
    struct SCase
    {
        int type;
        std::string source;
        bool loads;
    };
    // The last column tells whether the stored source should replace the current one. Paths are
    // judged by where they lead, so an absolute path into the root loads while "../outside.vuiml"
    // doesn't. Inline text loads unless it holds a script, a worker model, a script action or an
    // include.
    const SCase cases[] = {
        {0, "a.vuiml", true},
        {0, (folder / "skins/a.vuiml"), true},
        {0, "../outside.vuiml", false},
        {0, (folder / "outside.vuiml"), false},
        {0, "/etc/hostname", false},
        {1, subSkinText, true},
        {1, "<SKIN><MODEL><SCRIPT>void f(){}</SCRIPT></MODEL></SKIN>", false},
        {1, "<SKIN><MODEL><WORKER_MODEL/></MODEL></SKIN>", false},
        {1, "<SKIN><MODEL><ACTION type='Script' id='a' script='x'/></MODEL></SKIN>", false},
        {1, "<SKIN><INCLUDE file='/etc/hostname'/></SKIN>", false},
    };
    for (const SCase& c : cases)
    {
        // The extra "marker" parameter makes this text differ from every source in the table, so
        // equality below can only mean that the stored source was taken. It declares "level" as
        // well, so a refused case still has somewhere to put the stored value.
        sub->SetInnerText("<SKIN><MODEL><PARAM id='level' max='1' persistent='true'/><PARAM id='marker'/></MODEL></SKIN>");
        Tests::PumpMessages();
        // Starts from 0, so a later 0.6 can only come from the stored state.
        Level(*sub)->SetValue(0.0);
        CSubSkinPersistentData stored;
        stored.sourceType = c.type;
        stored.source = c.source;
        stored.state.GetParams().emplace_back("level", 0.6);
        wrapper->SetValue(stored);
        Tests::PumpMessages();
        // For "../outside.vuiml" the marker text stays in place, so the comparison is false, which
        // matches the false in the table.
        EXPECT_EQ(sub->GetSkinSource() == c.source, c.loads) << c.source;
        ASSERT_NE(Level(*sub), nullptr) << c.source;
        EXPECT_EQ(Level(*sub)->GetValue(), 0.6) << c.source; // the values are applied either way
    }
}

} // namespace

namespace
{

TEST_F(SubSkinPersistentWrapper, PersistentSubSkinElementsRegisterTheirProperty)
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser(&log);
    // The handler works on the host's skin UI, so the property lands in the host's model under the
    // element's id plus ".persistent_data".
    AppEngine::CSkinUIElementsHandler handler(&log, &parser, host.GetSkinUI(), nullptr, nullptr);
    Containers::CNamedAttributes attributes;
    attributes.SetValue("id", "sub");
    attributes.SetValue("name", "Inner skin");
    EXPECT_TRUE(AppEngine::SkinUI::RegisterSubSkinPersistentData(handler, *sub, attributes));
    // Registering an element that isn't persistent still succeeds; it just adds no object.
    EXPECT_EQ(host.GetSkinData().GetSkinModel().GetObjects().Find("sub.persistent_data"), nullptr); // not persistent
    attributes.SetValue("persistent", "1");
    EXPECT_TRUE(AppEngine::SkinUI::RegisterSubSkinPersistentData(handler, *sub, attributes));
    Runtime::IDynamicObject* object = host.GetSkinData().GetSkinModel().GetObjects().Find("sub.persistent_data");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(handler.GetModelFactory().GetPersistentNames().IsExposed("sub.persistent_data"));
    auto* property = static_cast<DataModel::ICaptureCustomProperty*>(
        object->GetInterface(DataModel::InterfaceIds::CaptureCustomProperty));
    ASSERT_NE(property, nullptr);
    EXPECT_STREQ(property->GetInfo().GetName(), "Inner skin");
    const auto& value = dynamic_cast<const CSubSkinPersistentData&>(property->GetValue());
    EXPECT_EQ(value.source, "a.vuiml");
    // The sub-skin may go first (the skin UI deletes its widgets before the model goes): the
    // property then keeps its last value and does nothing.
    sub.reset();
    EXPECT_EQ(dynamic_cast<const CSubSkinPersistentData&>(property->GetValue()).source, "a.vuiml");
    // Must not reach for the widget, which has been deleted by now.
    property->SetValue(CSubSkinPersistentData());
    wrapper.reset();
    // Clears the host's model while the local handler, parser and log still exist, as the property
    // was registered through them.
    host.GetSkinData().GetSkinModel().Clear();
}

} // namespace
