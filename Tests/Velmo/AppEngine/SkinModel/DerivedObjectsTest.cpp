// The objects the skin model derives from each registered object.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Support/FunctionCommand.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/ConstActionProxy.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/DataModel/ObjectsGroup.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

using Velmo::AppEngine::CSkinModel;
using Velmo::Tests::CFunctionCommand;
namespace DataModel = Velmo::DataModel;
namespace Ids = Velmo::DataModel::InterfaceIds;

// Accepts what `accept` says and remembers every id it was asked about, in order.
struct SRecordingExposure : Velmo::AppEngine::ISkinModelExposure
{
    // A plain function pointer, so only lambdas without captures can be assigned. The default
    // accepts every id.
    bool (*accept)(const std::string&) = [](const std::string&) { return true; };
    // Mutable because Accepts is const in the interface but has to record the question.
    mutable std::vector<std::string> asked;
    bool Accepts(const char* name) const override
    {
        asked.emplace_back(name);
        return accept(name);
    }
};

// Gives null both for an unregistered id and for an object that does not offer the interface,
// which lets tests prove that something is read-only. The cast is unchecked: T must be the type
// that belongs to interfaceId.
template <class T>
T* Face(CSkinModel& model, const char* id, const char* interfaceId)
{
    Velmo::Runtime::IDynamicObject* object = model.GetObjects().Find(id);
    return object == nullptr ? nullptr : static_cast<T*>(object->GetInterface(interfaceId));
}

// Reads through the read-only interface, which writable params offer as well. The sentinel -1e300
// makes a missing object fail the comparison instead of crashing the test.
double ParamValue(CSkinModel& model, const char* id)
{
    auto* param = Face<DataModel::IConstCaptureParam>(model, id, Ids::ConstCaptureParam);
    return param == nullptr ? -1e300 : param->GetValue();
}

// A missing object and a null text both read as "(none)".
std::string StringValue(CSkinModel& model, const char* id)
{
    auto* text = Face<DataModel::IConstCaptureString>(model, id, Ids::ConstCaptureString);
    return text == nullptr || text->GetValue() == nullptr ? "(none)" : text->GetValue();
}

// The assertion returns from this helper only, so the calling test goes on after a missing action.
// The action interface has no Execute of its own to call here, so the cast crosses over to the
// command side of the same object and throws if there is none.
void Execute(CSkinModel& model, const char* id)
{
    auto* action = Face<DataModel::Objects::IConstAction>(model, id, Ids::ConstAction);
    ASSERT_NE(action, nullptr) << id;
    dynamic_cast<Velmo::Core::ICommand&>(*action).Execute();
}

// The value 8 differs from the default 5, so a reset is visible and an untouched param can be told
// from a reset one. The caller passes the new object on to a model, with 1 as the last argument
// where the model is to own it.
DataModel::Objects::CCaptureParam* MakeGain()
{
    auto* gain = new DataModel::Objects::CCaptureParam();
    auto& info = gain->GetInfo();
    info.SetName("Gain");
    info.SetMin(0);
    info.SetMax(10);
    info.SetDefault(5);
    info.SetUnit("dB");
    gain->SetValue(8);
    return gain;
}

// The ids a param named "gain" gets, in the order they are asked for.
std::vector<std::string> GainObjectIds()
{
    // The order is the object, its descriptor and the descriptor's values, the text form, the
    // capture state, the actions and last the change event. A derived value is followed at once by
    // its own change event. The text form is a string with its own length, default and capture
    // state, which makes 26 ids in all.
    return {"gain", "gain.info", "gain.default", "gain.default.value_changed", "gain.min", "gain.min.value_changed",
            "gain.max", "gain.max.value_changed", "gain.unit", "gain.unit.value_changed", "gain.name",
            "gain.name.value_changed", "gain.text_value", "gain.text_value.value_changed", "gain.text_value.length",
            "gain.text_value.length.value_changed", "gain.text_value.default", "gain.text_value.default.value_changed",
            "gain.text_value.capturing", "gain.text_value.capturing.value_changed", "gain.capturing",
            "gain.capturing.value_changed", "gain.BeginCapture", "gain.EndCapture", "gain.ResetValue",
            "gain.value_changed"};
}

TEST(DerivedObjects, AParamGetsItsSetInTheSpecifiedOrder)
{
    CSkinModel model(nullptr, nullptr);
    SRecordingExposure exposure;
    EXPECT_TRUE(model.AddParam("gain", MakeGain(), &exposure, 1));
    const std::vector<std::string> expected = GainObjectIds();
    // The whole list is compared, so an extra, missing, repeated or moved id fails. The loop below
    // then shows that each accepted id was really entered.
    EXPECT_EQ(exposure.asked, expected);
    for (const std::string& id : expected)
        EXPECT_NE(model.GetObjects().Find(id.c_str()), nullptr) << id;
}

TEST(DerivedObjects, DescriptorValuesFollowTheDescriptor)
{
    CSkinModel model(nullptr, nullptr);
    auto* gain = MakeGain();
    ASSERT_TRUE(model.AddParam("gain", gain, nullptr, 1));
    EXPECT_EQ(ParamValue(model, "gain.min"), 0);
    EXPECT_EQ(ParamValue(model, "gain.max"), 10);
    EXPECT_EQ(ParamValue(model, "gain.default"), 5);
    auto* min = Face<DataModel::IConstCaptureParam>(model, "gain.min", Ids::ConstCaptureParam);
    // The derived values have descriptors of their own. The one for gain.min has its maximum at
    // its own value 0, not at the param's 10, while gain.default keeps the param's maximum.
    EXPECT_EQ(min->GetInfo().GetMax(), 0);
    auto* def = Face<DataModel::IConstCaptureParam>(model, "gain.default", Ids::ConstCaptureParam);
    EXPECT_EQ(def->GetInfo().GetMax(), 10);
    EXPECT_EQ(StringValue(model, "gain.unit"), "dB");
    EXPECT_EQ(StringValue(model, "gain.name"), "Gain");
    auto* name = Face<DataModel::IConstCaptureString>(model, "gain.name", Ids::ConstCaptureString);
    EXPECT_STREQ(name->GetInfo().GetName(), "Gain Name");
    auto* info = Face<DataModel::Objects::IConstParamInfo>(model, "gain.info", DataModel::Objects::IConstParamInfo::InterfaceId);
    // Same address: gain.info is the param's own descriptor, not a copy, so later changes show
    // through it.
    EXPECT_EQ(info, &gain->GetInfo());

    int maxChanges = 0;
    CFunctionCommand onMax([&] { ++maxChanges; });
    auto* maxChanged = Face<Velmo::Core::IEventProvider>(model, "gain.max.value_changed", Ids::EventProvider);
    ASSERT_NE(maxChanged, nullptr);
    maxChanged->AddListener(onMax);
    gain->GetInfo().SetMax(20);
    EXPECT_EQ(ParamValue(model, "gain.max"), 20);
    // One change of the descriptor may be announced more than once, so only a lower bound is
    // checked.
    EXPECT_GE(maxChanges, 1);
    // The listener is a local that dies before the model, so it has to leave the event first.
    maxChanged->RemoveListener(onMax);
}

TEST(DerivedObjects, ResetCaptureAndCapturing)
{
    CSkinModel model(nullptr, nullptr);
    auto* gain = MakeGain();
    ASSERT_TRUE(model.AddParam("gain", gain, nullptr, 1));
    int changes = 0;
    CFunctionCommand onChange([&] { ++changes; });
    auto* changed = Face<Velmo::Core::IEventProvider>(model, "gain.value_changed", Ids::EventProvider);
    changed->AddListener(onChange);
    // The value goes from 8 to 5 in one step, which is why exactly one change is expected.
    Execute(model, "gain.ResetValue");
    EXPECT_EQ(gain->GetValue(), 5);
    EXPECT_EQ(changes, 1);
    changed->RemoveListener(onChange);

    auto* reset = Face<DataModel::Objects::IConstAction>(model, "gain.ResetValue", Ids::ConstAction);
    EXPECT_STREQ(reset->GetInfo().GetName(), "Reset");
    EXPECT_STREQ(reset->GetInfo().GetComment(), "Reset To Default Value");

    int capturingChanges = 0;
    CFunctionCommand onCapturing([&] { ++capturingChanges; });
    auto* capturingChanged = Face<Velmo::Core::IEventProvider>(model, "gain.capturing.value_changed", Ids::EventProvider);
    capturingChanged->AddListener(onCapturing);
    EXPECT_EQ(ParamValue(model, "gain.capturing"), 0);
    Execute(model, "gain.BeginCapture");
    EXPECT_EQ(ParamValue(model, "gain.capturing"), 1);
    Execute(model, "gain.EndCapture");
    EXPECT_EQ(ParamValue(model, "gain.capturing"), 0);
    // The state goes 0, 1, 0, and each of the two steps is announced once.
    EXPECT_EQ(capturingChanges, 2);
    capturingChanged->RemoveListener(onCapturing);
    auto* capturing = Face<DataModel::IConstCaptureParam>(model, "gain.capturing", Ids::ConstCaptureParam);
    // This name is built from the id "gain", unlike "Gain Name" above, which is built from the
    // descriptor's name "Gain".
    EXPECT_STREQ(capturing->GetInfo().GetName(), "gain Capturing");
}

TEST(DerivedObjects, StringsActionsAndReadOnlyKinds)
{
    CSkinModel model(nullptr, nullptr);
    auto* text = new DataModel::Objects::CCaptureString("\xc3\xa9tude"); // five characters, six bytes
    ASSERT_TRUE(model.AddString("title", text, nullptr, 1));
    // The length counts bytes, not characters: two for the accented letter and four for "tude"
    // make 6. A null text counts as 0.
    EXPECT_EQ(ParamValue(model, "title.length"), 6);
    text->SetValue(nullptr);
    EXPECT_EQ(ParamValue(model, "title.length"), 0);
    EXPECT_NE(model.GetObjects().Find("title.ResetValue"), nullptr);

    auto* play = new DataModel::Objects::CAction();
    play->GetInfo().SetName("Play");
    ASSERT_TRUE(model.AddAction("play", play, nullptr, 1));
    auto* running = Face<DataModel::IConstCaptureParam>(model, "play.running", Ids::ConstCaptureParam);
    ASSERT_NE(running, nullptr);
    EXPECT_STREQ(running->GetInfo().GetName(), "Play Running");
    // The text is a new array that belongs to the caller, so the smart pointer deletes it.
    std::unique_ptr<char[]> runningText(running->GetValueAsText());
    EXPECT_STREQ(runningText.get(), "stopped");
    EXPECT_EQ(StringValue(model, "play.name"), "Play");
    // An action has no value of its own, so it gets neither a change event nor a reset.
    EXPECT_EQ(model.GetObjects().Find("play.value_changed"), nullptr);
    EXPECT_EQ(model.GetObjects().Find("play.ResetValue"), nullptr);

    // Declared after the model, so it is destroyed first. It is added with 0 as the last argument,
    // which leaves ownership here, and the model must be cleared before the test ends.
    DataModel::Objects::CCaptureParam meter;
    ASSERT_TRUE(model.AddConstParam("meter", &meter, nullptr, 0));
    EXPECT_NE(model.GetObjects().Find("meter.capturing"), nullptr);
    EXPECT_NE(model.GetObjects().Find("meter.value_changed"), nullptr);
    EXPECT_EQ(model.GetObjects().Find("meter.ResetValue"), nullptr);
    EXPECT_EQ(model.GetObjects().Find("meter.BeginCapture"), nullptr);
    model.Clear(); // meter is the caller's: it outlives the model's objects
}

TEST(DerivedObjects, FilterAndTakenIds)
{
    CSkinModel model(nullptr, nullptr);
    SRecordingExposure onlyEvents;
    onlyEvents.accept = [](const std::string& id) {
        // The suffix ".value_changed" is 14 characters long. The size test comes first so that the
        // subtraction cannot wrap below zero for a short id.
        return id.size() > 14 && id.compare(id.size() - 14, 14, ".value_changed") == 0;
    };
    // A rejected base id is not a failure: the add still returns true and the derived objects are
    // still offered to the filter.
    EXPECT_TRUE(model.AddParam("gain", MakeGain(), &onlyEvents, 1));
    EXPECT_EQ(model.GetObjects().Find("gain"), nullptr);
    EXPECT_NE(model.GetObjects().Find("gain.value_changed"), nullptr);

    EXPECT_TRUE(model.AddParam("level", MakeGain(), nullptr, 1));
    SRecordingExposure all;
    // A taken id does fail. The filter is asked about "level" once and the add stops there, which
    // keeps the first param's derived objects as they are.
    EXPECT_FALSE(model.AddParam("level", MakeGain(), &all, 1));
    EXPECT_EQ(all.asked, std::vector<std::string>{"level"}); // no derived object tried
}


TEST(DerivedObjects, ACaptureParamsDescriptorObjectsWriteItsDescriptor)
{
    CSkinModel model(nullptr, nullptr);
    SRecordingExposure exposure;
    auto* gain = MakeGain();
    ASSERT_TRUE(model.AddCaptureParam("gain", gain, &exposure, 1));
    const std::vector<std::string> expected = GainObjectIds();
    // The ids and their order are the same as for AddParam; the difference lies in the interfaces
    // that the descriptor objects offer.
    EXPECT_EQ(exposure.asked, expected);

    auto* max = Face<DataModel::ICaptureParam>(model, "gain.max", Ids::CaptureParam);
    ASSERT_NE(max, nullptr);
    EXPECT_EQ(max->GetValue(), 10);
    // The writable descriptor values span the whole range of finite doubles, from the lowest to
    // the highest. This is why the 1e300 written below arrives unchanged instead of being limited
    // by gain's own range of 0 to 10.
    EXPECT_EQ(max->GetInfo().GetMin(), -1.7976931348623157e308);
    EXPECT_EQ(max->GetInfo().GetMax(), 1.7976931348623157e308);
    // The object's own default is the maximum that the descriptor held when it was registered,
    // here 10.
    EXPECT_EQ(max->GetInfo().GetDefault(), 10);
    max->SetValue(20);
    EXPECT_EQ(gain->GetInfo().GetMax(), 20);
    max->SetValue(1e300);
    EXPECT_EQ(gain->GetInfo().GetMax(), 1e300);
    Face<DataModel::ICaptureParam>(model, "gain.min", Ids::CaptureParam)->SetValue(-3);
    EXPECT_EQ(gain->GetInfo().GetMin(), -3);
    Face<DataModel::ICaptureParam>(model, "gain.default", Ids::CaptureParam)->SetValue(1);
    EXPECT_EQ(gain->GetInfo().GetDefault(), 1);

    int nameChanges = 0;
    CFunctionCommand onName([&] { ++nameChanges; });
    auto* nameChanged = Face<Velmo::Core::IEventProvider>(model, "gain.name.value_changed", Ids::EventProvider);
    nameChanged->AddListener(onName);
    auto* name = Face<DataModel::ICaptureString>(model, "gain.name", Ids::CaptureString);
    ASSERT_NE(name, nullptr);
    name->SetValue("Level");
    // The write goes through to the param's descriptor, and reading the object gives the same text
    // back with a single change event.
    EXPECT_STREQ(gain->GetInfo().GetName(), "Level");
    EXPECT_EQ(StringValue(model, "gain.name"), "Level");
    EXPECT_EQ(nameChanges, 1);
    nameChanged->RemoveListener(onName);
    Face<DataModel::ICaptureString>(model, "gain.unit", Ids::CaptureString)->SetValue("%");
    EXPECT_STREQ(gain->GetInfo().GetUnit(), "%");
}

// A group of a param, a read-only param, a string and a member group; `outer` and `inner`
// also contain each other, which the reset must not follow round.
TEST(DerivedObjects, GroupsRegisterTheirSetAndResetEveryWritableMember)
{
    CSkinModel model(nullptr, nullptr);
    auto* gain = MakeGain();
    auto* level = MakeGain();
    auto* meter = MakeGain();
    auto* text = new DataModel::Objects::CCaptureString("changed");
    // Differs from the current text "changed", so the reset at the end can be seen.
    text->GetInfo().SetDefaultValue("start");
    ASSERT_TRUE(model.AddParam("gain", gain, nullptr, 1));
    ASSERT_TRUE(model.AddParam("level", level, nullptr, 1));
    ASSERT_TRUE(model.AddConstParam("meter", meter, nullptr, 1));
    ASSERT_TRUE(model.AddString("text", text, nullptr, 1));
    auto* outer = new DataModel::CObjectsGroup();
    auto* inner = new DataModel::CObjectsGroup();
    SRecordingExposure exposure;
    ASSERT_TRUE(model.AddConnectedGroup("outer", outer, &exposure, 1));
    // A group has no descriptor values or text form, so only the capture state, the actions and
    // the change event are derived.
    EXPECT_EQ(exposure.asked, (std::vector<std::string>{"outer", "outer.capturing", "outer.capturing.value_changed",
                                                        "outer.BeginCapture", "outer.EndCapture", "outer.ResetValue",
                                                        "outer.value_changed"}));
    ASSERT_TRUE(model.AddConnectedGroup("inner", inner, nullptr, 1));
    // The same group is entered a second time as a read-only view. It passes 0 as the last
    // argument because the entry "inner" already owns the group, and two owners would delete it
    // twice.
    ASSERT_TRUE(model.AddConnectedConstGroup("inner.view", inner, nullptr, 0));
    EXPECT_EQ(model.GetObjects().Find("inner.view.ResetValue"), nullptr);
    EXPECT_NE(model.GetObjects().Find("inner.view.value_changed"), nullptr);

    auto find = [&](const char* id) { return model.GetObjects().Find(id); };
    outer->AddObject("gain", find("gain"));
    outer->AddObject("meter", find("meter"));
    outer->AddObject("text", find("text"));
    outer->AddObject("inner", find("inner"));
    // The param "level" is a member of inner only, so its reset shows that the action descends
    // into member groups.
    inner->AddObject("level", find("level"));
    inner->AddObject("outer", find("outer"));

    // Starting at outer, gain goes from 8 to 5, the read-only meter is passed over, the text
    // returns to "start", and inner resets level from 8 to 5. Inner also leads back to outer,
    // where the walk has to stop.
    Execute(model, "outer.ResetValue");
    EXPECT_EQ(gain->GetValue(), 5);
    EXPECT_EQ(level->GetValue(), 5);
    EXPECT_EQ(meter->GetValue(), 8); // read-only: left alone
    EXPECT_STREQ(text->GetValue(), "start");
}

// An action that is also a proxy and does nothing but count its updates. The counter belongs to
// the test, so it can be read without keeping a pointer to an object that the model has taken
// over.
struct SActionProxy : DataModel::Objects::CAction, DataModel::Objects::IConstActionProxy
{
    explicit SActionProxy(int& deliveries) : deliveries(deliveries) {}
    void UpdateValue() override { ++deliveries; }
    void EnableUpdate(bool) override {}
    int& deliveries;
};

// An action proxy gets the action's set and delivers what it held back when the model is
// switched on, unless its id was not taken.
TEST(DerivedObjects, ActionProxiesJoinTheUpdatesOnlyWhenRegistered)
{
    CSkinModel model(nullptr, nullptr);
    int deliveries = 0;
    ASSERT_TRUE(model.AddActionProxy("play", new SActionProxy(deliveries), nullptr, 1));
    EXPECT_NE(model.GetObjects().Find("play.running"), nullptr);
    SRecordingExposure none;
    none.accept = [](const std::string&) { return false; };
    EXPECT_TRUE(model.AddActionProxy("stop", new SActionProxy(deliveries), &none, 1));
    // The filter rejects "stop" and is still asked about the derived ids, yet the add returns
    // true.
    EXPECT_EQ(none.asked, (std::vector<std::string>{"stop", "stop.running", "stop.name"}));
    model.Enable(true);
    // Both proxies share one counter, so 1 means that "play" was updated once and the rejected
    // "stop" not at all.
    EXPECT_EQ(deliveries, 1);
}

// Plain proxies of a param and a string: a plain object of their kind to a filter that
// counts its updates.
struct SParamProxy : DataModel::Objects::CCaptureParam, Velmo::AppEngine::ICaptureParamProxy
{
    // In the initializer the outer name is the member and the inner one the parameter, so the
    // member refers to the test's counter.
    explicit SParamProxy(int& deliveries) : deliveries(deliveries) {}
    void UpdateValue() override { ++deliveries; }
    void EnableUpdate(bool) override {}
    int& deliveries;
};

struct SConstStringProxy : DataModel::Objects::CCaptureString, Velmo::AppEngine::IConstCaptureStringProxy
{
    // Starts with a text of its own, so the string is not empty when its length object is derived.
    explicit SConstStringProxy(int& deliveries) : CCaptureString("hello"), deliveries(deliveries) {}
    void UpdateValue() override { ++deliveries; }
    void EnableUpdate(bool) override {}
    int& deliveries;
};

// A plain proxy is entered as its kind with the kind's set, offers no refresh period, and
// joins the updates only when its own id was taken.
TEST(DerivedObjects, PlainProxiesGetTheirKindsSetAndJoinTheUpdatesOnlyWhenRegistered)
{
    CSkinModel model(nullptr, nullptr);
    int params = 0, strings = 0;
    ASSERT_TRUE(model.AddParamProxy("gain", new SParamProxy(params), nullptr, 1));
    ASSERT_TRUE(model.AddConstStringProxy("label", new SConstStringProxy(strings), nullptr, 1));
    EXPECT_NE(Face<DataModel::ICaptureParam>(model, "gain", Ids::CaptureParam), nullptr);
    // Without this interface a plain proxy offers no period that a script or caller could change.
    EXPECT_EQ(model.GetObjects().Find("gain")->GetInterface(Ids::RefreshTime), nullptr);
    for (const char* id : {"gain.info", "gain.default", "gain.text_value", "gain.ResetValue", "gain.value_changed",
                           "label.length", "label.value_changed"})
        EXPECT_NE(model.GetObjects().Find(id), nullptr) << id;
    EXPECT_EQ(Face<DataModel::ICaptureString>(model, "label", Ids::CaptureString), nullptr); // read-only

    // Taken id: false, and the proxy stays out of the updates (it still dies with the model).
    EXPECT_FALSE(model.AddParamProxy("gain", new SParamProxy(params), nullptr, 1));
    // Rejected base id: its set is still made, the proxy is not updated.
    SRecordingExposure derivedOnly;
    derivedOnly.accept = [](const std::string& id) { return id != "trim"; };
    EXPECT_TRUE(model.AddParamProxy("trim", new SParamProxy(params), &derivedOnly, 1));
    EXPECT_EQ(model.GetObjects().Find("trim"), nullptr);
    EXPECT_NE(model.GetObjects().Find("trim.default"), nullptr);

    model.Enable(true);
    // Three proxies count into params: the registered "gain", the refused second "gain" and the
    // rejected "trim". Only the first joined the updates, so the sum is 1.
    EXPECT_EQ(params, 1);
    EXPECT_EQ(strings, 1);
}

// Metadata entries become objects of their own kind under id.meta.name, with their sets.
TEST(DerivedObjects, MetadataEntriesAreRegisteredAsTheirKind)
{
    DataModel::Objects::CMTSharedMetadata metadata; // outlives the model
    // The locked attribute is writable and so gets a reset, whereas the persistent one added next
    // is read-only and reads as 1 for true.
    DataModel::Objects::CMTSharedMetadata::AddLockedAttributeWithDefault(metadata, false);
    metadata.AddPersistentAttribute(true);
    CSkinModel model(nullptr, nullptr);
    EXPECT_TRUE(model.AddMetadataObjects("gain", &metadata, nullptr));
    EXPECT_NE(Face<DataModel::ICaptureParam>(model, "gain.meta.locked", Ids::CaptureParam), nullptr);
    EXPECT_NE(model.GetObjects().Find("gain.meta.locked.ResetValue"), nullptr);
    EXPECT_EQ(ParamValue(model, "gain.meta.persistent"), 1);
    EXPECT_EQ(Face<DataModel::ICaptureParam>(model, "gain.meta.persistent", Ids::CaptureParam), nullptr);
    EXPECT_FALSE(model.AddMetadataObjects("gain", &metadata, nullptr)); // the ids are taken
    // Null metadata means there is nothing to add, which counts as success.
    EXPECT_TRUE(model.AddMetadataObjects("none", nullptr, nullptr));
}

} // namespace
