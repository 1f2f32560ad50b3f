// Derived params of model objects: names, descriptors, reads and writes through the owner.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ModelFromText.h"
#include "Support/FunctionCommand.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/ModelFactory/DerivedParams.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Capture.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/MetaAttributes.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

using namespace Velmo;
namespace DP = AppEngine::DerivedParams;
using Tests::CFunctionCommand;

// An owner with every kind of property the builders publish.
struct STestOwner
{
    bool paused = false;
    int index = 0;
    bool valid = true;

    bool IsPaused() const { return paused; }
    void SetPaused(bool value) { paused = value; }
    int GetSelectedIndex() const { return index; }
    void SetSelectedIndex(int value) { index = value; }
    bool IsTargetValid() const { return valid; }
};

// Members are destroyed in reverse order, so the factory goes first and the log and owner last.
// The factory and parser take the addresses of members declared above them, which makes this order
// part of the contract.
struct SFixture
{
    STestOwner owner; // outlives the model, whose derived objects listen to it
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    AppEngine::CSkinModel model{nullptr, nullptr};
    AppEngine::CSkinModelFactory factory{&log, &parser, &model, nullptr};

    // The accepted names have to be exposed before a builder runs, since the builders check them.
    // "*" lets every derived name through, while a pattern such as "other" makes the builders skip
    // theirs.
    explicit SFixture(const char* accepted = "*")
    {
        model.SetMessageLog(&log);
        model.GetRequiredNames().Expose(accepted);
    }
    static Containers::CNamedAttributes Attributes(const std::vector<std::pair<const char*, const char*>>& pairs)
    {
        Containers::CNamedAttributes attributes;
        for (const auto& [name, value] : pairs)
            attributes.SetValue(name, value);
        return attributes;
    }
    // The static_cast is unchecked, so interfaceId must name the same interface as I. Null means
    // either that no object has this id or that the object does not offer the interface.
    template <class I>
    I* Find(const char* id, const char* interfaceId)
    {
        Runtime::IDynamicObject* object = model.GetObjects().Find(id);
        return object ? static_cast<I*>(object->GetInterface(interfaceId)) : nullptr;
    }
    DataModel::IConstCaptureParam* ConstParam(const char* id)
    {
        return Find<DataModel::IConstCaptureParam>(id, DataModel::InterfaceIds::ConstCaptureParam);
    }
    // A read-only derived param gives null here while ConstParam still finds it, and the tests use
    // that difference to tell whether a param is writable.
    DataModel::ICaptureParam* Param(const char* id)
    {
        return Find<DataModel::ICaptureParam>(id, DataModel::InterfaceIds::CaptureParam);
    }
    std::string Text(const char* id)
    {
        DataModel::IConstCaptureParam* param = ConstParam(id);
        // The marker keeps a missing param apart from one whose text is null, which reads as an
        // empty string.
        if (param == nullptr)
            return "(none)";
        // The caller owns the returned text and must release it with delete[], hence the array
        // form of unique_ptr.
        std::unique_ptr<char[]> text(param->GetValueAsText());
        return text ? text.get() : "";
    }
};

using Attributes = Containers::IConstNamedAttributes;

// One row per kind of derived param: how to build it, then what its descriptor must say. The build
// callback receives the row's own SFixture, so it binds to that owner and model.
struct SDescriptorCase
{
    const char* name;
    std::function<bool(SFixture&, const Attributes&)> build;
    std::vector<std::pair<const char*, const char*>> attributes;
    const char* id; // the derived name
    // Checked by whether the object also offers the ICaptureParam interface, not by trying a
    // write.
    bool writable;
    int type;
    double min;
    double max;
    double defaultValue;
    const char* descriptorName;
    // Null skips the text check for that row.
    const char* text; // of the value now
};

// The Paused row shows which attributes count: "paused.name" renames the descriptor to "Hold", but
// "paused.max" of 7 leaves the maximum at 1. In the SelectedIndex row a count of 4 gives the range
// -1 to 3, so -1 is allowed as well as the four indices 0 to 3. Without a name attribute, the
// descriptor takes the derived id as its name.
TEST(DerivedParams, DescriptorsOfEveryKind)
{
    const SDescriptorCase cases[] = {
        {"Paused",
         [](SFixture& f, const Attributes& a) {
             return DP::AddPausedParam(f.factory, a, f.owner, &STestOwner::IsPaused, &STestOwner::SetPaused);
         },
         {{"id", "lfo"}, {"paused.name", "Hold"}, {"paused.max", "7"}}, "lfo.paused", true, 0, 0, 1, 0, "Hold",
         "running"},
        {"SelectedIndex",
         [](SFixture& f, const Attributes& a) {
             return DP::AddSelectedIndexParam(f.factory, a, f.owner, &STestOwner::GetSelectedIndex,
                                              &STestOwner::SetSelectedIndex, 4);
         },
         {{"id", "sel"}}, "sel.selected_index", true, 1, -1, 3, 0, "sel.selected_index", nullptr},
        {"IsTargetValid",
         [](SFixture& f, const Attributes& a) {
             return DP::AddIsTargetValidParam(f.factory, a, f.owner, &STestOwner::IsTargetValid, nullptr);
         },
         {{"id", "sel"}}, "sel.is_target_valid", false, 0, 0, 1, 0, "sel.is_target_valid", nullptr},
    };
    for (const SDescriptorCase& c : cases)
    {
        // A fresh model and log for each row, so that the zero entries expected at the end speak
        // for this row alone.
        SFixture f;
        EXPECT_TRUE(c.build(f, SFixture::Attributes(c.attributes))) << c.name;
        DataModel::IConstCaptureParam* param = f.ConstParam(c.id);
        ASSERT_NE(param, nullptr) << c.name;
        EXPECT_EQ(f.Param(c.id) != nullptr, c.writable) << c.name;
        const auto& info = param->GetInfo();
        EXPECT_EQ(info.GetType(), c.type) << c.name;
        EXPECT_EQ(info.GetMin(), c.min) << c.name;
        EXPECT_EQ(info.GetMax(), c.max) << c.name;
        EXPECT_EQ(info.GetDefault(), c.defaultValue) << c.name;
        EXPECT_STREQ(info.GetName(), c.descriptorName) << c.name;
        if (c.text != nullptr)
        {
            EXPECT_EQ(f.Text(c.id), c.text) << c.name;
        }
        // The ignored "paused.max" must not leave a message either.
        EXPECT_EQ(f.log.GetEntries().size(), 0u) << c.name;
    }
}

// Each write goes through the param into the owner's setter, and the owner's fields are then read
// directly to see the converted value. Bool params turn any of the nonzero values tried into true,
// while index params drop the fraction.
TEST(DerivedParams, WritesReachTheOwnerConverted)
{
    SFixture f;
    const auto attributes = SFixture::Attributes({{"id", "o"}});
    ASSERT_TRUE(DP::AddPausedParam(f.factory, attributes, f.owner, &STestOwner::IsPaused, &STestOwner::SetPaused));
    ASSERT_TRUE(DP::AddSelectedIndexParam(f.factory, attributes, f.owner, &STestOwner::GetSelectedIndex,
                                          &STestOwner::SetSelectedIndex, 10));

    DataModel::ICaptureParam* paused = f.Param("o.paused");
    ASSERT_NE(paused, nullptr);
    CFunctionCommand listener;
    paused->GetValueChangedEvent().AddListener(listener);
    // 0.4 tells a nonzero test apart from rounding or truncation, both of which would give 0 and
    // leave the owner running.
    paused->SetValue(0.4);
    EXPECT_TRUE(f.owner.paused);
    EXPECT_EQ(f.Text("o.paused"), "paused");
    paused->SetValue(0.4); // the same value still notifies: the param's own event
    EXPECT_EQ(listener.runs, 2);
    paused->SetValue(0);
    EXPECT_FALSE(f.owner.paused);
    // The word accepted here is the same one that the param gives as its text when the owner is
    // paused.
    paused->SetValueFromText("paused");
    EXPECT_TRUE(f.owner.paused);
    // The listener was declared after the SFixture and dies before it, so it has to be detached
    // while both still exist.
    paused->GetValueChangedEvent().RemoveListener(listener);

    DataModel::ICaptureParam* index = f.Param("o.selected_index");
    // 2.7 becomes 2, not 3. The negative write below becomes -2 rather than -3, so the conversion
    // truncates toward zero.
    index->SetValue(2.7);
    EXPECT_EQ(f.owner.index, 2);
    index->SetValue(-2.7);
    EXPECT_EQ(f.owner.index, -2); // SetValue does not clamp
    // The count of 10 makes 9 the descriptor's maximum, so 40 arrives at the owner as 9.
    index->SetValueFromText("40");
    EXPECT_EQ(f.owner.index, 9); // from text: clamped to the descriptor
}

// A true result means that the element may go on, not that an object was built. A refused name or
// a missing id is silently skipped with true, and only the second build of an existing name
// returns false.
TEST(DerivedParams, NothingWithoutIdOrWhenTheFilterRefuses)
{
    SFixture f("other");
    EXPECT_TRUE(DP::AddPausedParam(f.factory, SFixture::Attributes({{"id", "lfo"}}), f.owner, &STestOwner::IsPaused,
                                   &STestOwner::SetPaused));
    EXPECT_TRUE(DP::AddPausedParam(f.factory, SFixture::Attributes({}), f.owner, &STestOwner::IsPaused,
                                   &STestOwner::SetPaused));
    EXPECT_EQ(f.model.GetObjects().Find("lfo.paused"), nullptr);
    // The name that a missing id would produce if it were simply joined to the suffix.
    EXPECT_EQ(f.model.GetObjects().Find(".paused"), nullptr);

    // A second SFixture with the default "*", so the name is accepted and the only obstacle left
    // is that it is already in use.
    SFixture taken;
    ASSERT_TRUE(DP::AddPausedParam(taken.factory, SFixture::Attributes({{"id", "lfo"}}), taken.owner,
                                   &STestOwner::IsPaused, &STestOwner::SetPaused));
    EXPECT_FALSE(DP::AddPausedParam(taken.factory, SFixture::Attributes({{"id", "lfo"}}), taken.owner,
                                    &STestOwner::IsPaused, &STestOwner::SetPaused))
        << "a taken name fails the element";
}

// The string object shows just the precision part, such as ".3", while the formatter behind it
// holds the full "%.3f". The last argument is a callback that runs after a write so that text
// built with the old format can be renewed.
TEST(DerivedParams, ValueFormatReadsAndSetsTheNumberFormat)
{
    SFixture f;
    DataModel::Objects::CParamValueToText format("%.2f", false, "{value}");
    int refreshes = 0;
    ASSERT_TRUE(DP::AddValueFormatString(f.factory, SFixture::Attributes({{"id", "p"}, {"value_format.name", "Fmt"}}),
                                         nullptr, "p.value_format", format, [&] { ++refreshes; }));
    auto* text = f.Find<DataModel::ICaptureString>("p.value_format", DataModel::InterfaceIds::CaptureString);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetInfo().GetName(), "Fmt");
    // The default is the full format that the formatter held when the object was built, not the
    // short form that GetValue returns.
    EXPECT_STREQ(text->GetInfo().GetDefaultValue(), "%.2f");
    // Text that gives no precision is not rejected: the format falls back to one decimal, "%.1f",
    // and the string then reads as empty.
    text->SetValue("x");
    EXPECT_STREQ(format.GetFormat(), "%.1f");
    EXPECT_STREQ(text->GetValue(), "");
    text->SetValue(".3");
    EXPECT_STREQ(format.GetFormat(), "%.3f");
    EXPECT_STREQ(text->GetValue(), ".3");
    // Both writes refresh, including the one with "x", because that one also changed the format
    // from two decimals to one.
    EXPECT_EQ(refreshes, 2);
}

// Counts the begin calls that arrive and still forwards them, so the real capture state and its
// events work as usual. The count can exceed the number of announced captures, as nested begins
// are counted too.
class CTestCapture : public Core::CCapture
{
public:
    void BeginCapture() override
    {
        ++begins;
        Core::CCapture::BeginCapture();
    }
    int begins = 0;
};

TEST(DerivedParams, ModelWideObjects)
{
    // Declared before the SFixture so that it is destroyed after the model whose objects refer to
    // it.
    CTestCapture capture; // the hosting widget's, which outlives the model
    SFixture f;
    ASSERT_TRUE(DP::AddAliveParam(f.factory));
    ASSERT_TRUE(DP::AddGuiCaptureObjects(f.factory, capture));

    DataModel::ICaptureParam* alive = f.Param("alive");
    ASSERT_NE(alive, nullptr);
    EXPECT_EQ(alive->GetInfo().GetDefault(), 1);
    // "alive" holds no state of its own: it reads the model's enabled flag, and writing 0 to it
    // disables the model.
    f.model.Enable(true);
    EXPECT_EQ(alive->GetValue(), 1);
    EXPECT_EQ(f.Text("alive"), "alive");
    alive->SetValue(0);
    EXPECT_FALSE(f.model.IsEnabled());

    auto* begin = f.Find<DataModel::Objects::IConstAction>("gui.BeginCapture", DataModel::InterfaceIds::ConstAction);
    auto* end = f.Find<DataModel::Objects::IConstAction>("gui.EndCapture", DataModel::InterfaceIds::ConstAction);
    DataModel::IConstCaptureParam* capturing = f.ConstParam("gui.capturing");
    ASSERT_NE(begin, nullptr);
    ASSERT_NE(end, nullptr);
    ASSERT_NE(capturing, nullptr);
    // The capturing state can be watched but not written, and the two actions are the way to
    // change it.
    EXPECT_EQ(f.Param("gui.capturing"), nullptr);
    EXPECT_STREQ(capturing->GetInfo().GetName(), "User Capture");
    EXPECT_STREQ(capturing->GetInfo().GetComment(), "Reflects the state of GUI user capture");
    CFunctionCommand announced;
    capturing->GetValueChangedEvent().AddListener(announced);
    // IConstAction is not itself the executable interface, so the object is cross-cast to
    // ICommand. The reference form throws if the object is not a command, which fails the test
    // instead of calling through null.
    dynamic_cast<Core::ICommand&>(*begin).Execute();
    dynamic_cast<Core::ICommand&>(*begin).Execute();
    // Both begins reach the capture, but the listener below counts two runs for all four calls:
    // nested begins and ends do not announce themselves again.
    EXPECT_EQ(capture.begins, 2);
    EXPECT_EQ(capturing->GetValue(), 1);
    dynamic_cast<Core::ICommand&>(*end).Execute();
    dynamic_cast<Core::ICommand&>(*end).Execute();
    EXPECT_EQ(capturing->GetValue(), 0);
    EXPECT_EQ(announced.runs, 2) << "the capture's begin, then its end";
    capturing->GetValueChangedEvent().RemoveListener(announced);

    // Once per model: a second call finds the names taken and builds nothing more.
    EXPECT_TRUE(DP::AddGuiCaptureObjects(f.factory, capture));
    EXPECT_EQ(f.log.GetEntries().size(), 0u);
}

// With a target model set, the builders succeed without building anything, neither in the
// factory's own model nor in the target. The target exposes "*", so its name filter cannot be the
// reason for the missing objects.
TEST(DerivedParams, NoModelWideObjectsForATargetModel)
{
    SFixture f;
    AppEngine::CSkinModel target(nullptr, nullptr);
    target.GetRequiredNames().Expose("*");
    f.factory.SetTargetModel(&target);
    CTestCapture capture;
    EXPECT_TRUE(DP::AddAliveParam(f.factory));
    EXPECT_TRUE(DP::AddGuiCaptureObjects(f.factory, capture));
    EXPECT_EQ(f.model.GetObjects().Find("alive"), nullptr);
    EXPECT_EQ(target.GetObjects().Find("alive"), nullptr);
    EXPECT_EQ(target.GetObjects().Find("gui.capturing"), nullptr);
}

} // namespace

namespace
{

// MODEL builds the model-wide objects over the hosting widget's capture; a name the skin
// already defined stays the skin's.
TEST(DerivedParams, ModelElementBuildsTheModelWideObjects)
{
    CTestCapture capture;
    SFixture f;
    Tests::CTemporaryFolder folder;
    folder.WriteFile("a.model", "<MODEL><PARAM id='gui.capturing' max='5' default='3'/></MODEL>");
    folder.WriteFile("b.model", "<MODEL><PARAM id='q'/></MODEL>");
    // No capture has been given to the factory at this point, so this parse leaves out the gui
    // objects but still defines the skin's own "gui.capturing".
    ASSERT_TRUE(f.factory.ParseModel((folder / "a.model").c_str(), false));
    EXPECT_EQ(f.model.GetObjects().Find("gui.BeginCapture"), nullptr) << "no hosting widget yet";
    f.factory.SetGuiCapture(&capture);
    // The second parse adds the gui actions now that a capture is set. It finds "gui.capturing"
    // taken and must leave that param alone, which the maximum of 5 confirms.
    ASSERT_TRUE(f.factory.ParseModel((folder / "b.model").c_str(), false));

    ASSERT_NE(f.Param("alive"), nullptr);
    ASSERT_NE(f.Param("gui.capturing"), nullptr) << "the skin's own param, writable";
    EXPECT_EQ(f.Param("gui.capturing")->GetInfo().GetMax(), 5);
    auto* begin = f.Find<DataModel::Objects::IConstAction>("gui.BeginCapture", DataModel::InterfaceIds::ConstAction);
    ASSERT_NE(begin, nullptr);
    ASSERT_NE(f.Find<DataModel::Objects::IConstAction>("gui.EndCapture", DataModel::InterfaceIds::ConstAction),
              nullptr);
    dynamic_cast<Core::ICommand&>(*begin).Execute();
    EXPECT_EQ(capture.begins, 1);
    EXPECT_TRUE(capture.IsCapturing());
    // Balances the begin executed above, so the capture is closed before the model goes away.
    capture.EndCapture();
    // Fails on entries of type 0 or 1 and prints their text. Other types are let through.
    for (const auto& entry : f.log.GetEntries())
        if (entry.type == 0 || entry.type == 1)
            ADD_FAILURE() << entry.text.GetCString();
}

// Follows the format from the skin attribute to the param's text. The value stays 1.5 throughout
// while ".2" gives "1.50", ".3" gives "1.500" and the unusable "x" gives "1.5".
TEST(DerivedParams, ParamValueFormatFromASkin)
{
    Tests::SModelFromText skin("<PARAM id='p' value_format='.2' max='10' default='1.5' value_format.name='Format'/>");
    AppEngine::CSkinModel& model = skin.model;
    ASSERT_TRUE(skin.ok) << skin.Errors();
    Runtime::IDynamicObject* object = model.GetObjects().Find("p.value_format");
    ASSERT_NE(object, nullptr);
    auto* format = static_cast<DataModel::ICaptureString*>(object->GetInterface(DataModel::InterfaceIds::CaptureString));
    auto* param = static_cast<DataModel::IConstCaptureParam*>(
        model.GetObjects().Find("p")->GetInterface(DataModel::InterfaceIds::ConstCaptureParam));
    // Asks the param again on each call, so every check sees the format that is in force at that
    // moment.
    auto text = [&] {
        std::unique_ptr<char[]> value(param->GetValueAsText());
        return std::string(value ? value.get() : "");
    };
    EXPECT_STREQ(format->GetInfo().GetName(), "Format");
    EXPECT_STREQ(format->GetValue(), ".2");
    EXPECT_EQ(text(), "1.50");
    format->SetValue(".3");
    EXPECT_EQ(text(), "1.500");
    format->SetValue("x");
    EXPECT_STREQ(format->GetValue(), "");
    EXPECT_EQ(text(), "1.5");
}

} // namespace
