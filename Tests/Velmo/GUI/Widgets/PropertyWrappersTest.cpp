// Properties of ordinary objects exposed as model objects: reading and writing through the
// param and string faces, conversions, events, captures, colour components, limits, actions,
// and owners that go first.
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/ActionWrapper.h"
#include "Velmo/GUIWidgets/CaptureValueSubStructWrapper.h"
#include "Velmo/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/GUIWidgets/PushableWidgetState.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/StringInfo.h"
#include "Velmo/Graphics/TextDrawer.h"

#include "../LightWidgetTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Velmo;
using namespace Velmo::DataModel;
using Objects::CParamInfo;
using Objects::CStringInfo;
using Objects::IConstParamInfo;
using Objects::IConstStringInfo;
using GUI::Testing::CCounter;

namespace
{
// The gap between the numbers shows that wrappers expose the enumerator's own value, 3, and not
// its index.
enum class EStyle
{
    kPlain = 0,
    kBold = 3,
};

// A plain object that knows nothing of params. Its property setters store without notifying, so
// the events the tests hear on writes come from the wrappers; Enable is the exception and raises
// its own event.
struct COwner
{
    int GetCount() const { return count; }
    void SetCount(int value) { count = value; }
    bool IsOn() const { return on; }
    void SetOn(bool value) { on = value; }
    float GetLevel() const { return level; }
    EStyle GetStyle() const { return style; }
    // Takes an int while the getter returns the enum, which is why the wrappers name the read and
    // write types separately.
    void SetStyle(int value) { style = EStyle(value); }
    // Points into the string itself, so the pointer may dangle once the name is changed.
    const char* GetName() const { return name.c_str(); }
    void SetName(const char* value) { name = value; }
    Core::CColor GetColour() const { return colour; }
    const char* GetNothing() const { return nullptr; }
    void SetColour(const Core::CColor& value) { colour = value; }
    void Run() { ++runs; }
    bool IsEnabled() const { return enabled; }
    void Enable(bool value)
    {
        // Notifies on a real change alone, so setting the same state twice is heard once.
        if (value == enabled)
            return;
        // Stored before the notification, so a listener asking IsEnabled sees the new state.
        enabled = value;
        enableChanged.Notify();
    }
    Core::IEventProvider& GetEnableChangedEvent() { return enableChanged; }

    int count = 0;
    bool on = false;
    float level = 0.1f;
    EStyle style = EStyle::kBold;
    std::string name = "first";
    Core::CColor colour{0, 0, 0};
    int runs = 0;
    bool enabled = true;
    Core::CEventProvider enableChanged;
};

// Both aliases below and this one fix the owner and the face; here the face is a double, converted
// from GetT on reads and to SetT on writes.
template <class GetT, class SetT>
using TParam = TCaptureValueWrapper<COwner, IConstParamInfo, CParamInfo, GetT, SetT,
                                    DefaultGetValueConverter<GetT, double, SetT>>;
using TText = TCaptureValueWrapper<COwner, IConstStringInfo, CStringInfo, const char*, const char*,
                                   DefaultGetValueConverter<const char*, const char*, const char*>>;
using TColour = TCaptureValueSubStructWrapper<COwner, IConstParamInfo, CParamInfo, Core::CColor, float, float>;
} // namespace

TEST(PropertyWrappers, ReadsConvertTheOwnersValueOrGiveTheDefaultWithoutOwner)
{
    COwner owner;
    TConstCaptureValueWrapper<COwner, IConstParamInfo, CParamInfo, bool, DefaultGetValueConverter<bool, double, double>>
        on(&owner, &COwner::IsOn);
    EXPECT_EQ(on.GetValue(), 0.0);
    owner.on = true;
    EXPECT_EQ(on.GetValue(), 1.0);
    TConstCaptureValueWrapper<COwner, IConstParamInfo, CParamInfo, EStyle,
                              DefaultGetValueConverter<EStyle, double, int>>
        style(&owner, &COwner::GetStyle);
    EXPECT_EQ(style.GetValue(), 3.0);
    TConstCaptureValueWrapper<COwner, IConstParamInfo, CParamInfo, float, DefaultGetValueConverter<float, double, float>>
        level(&owner, &COwner::GetLevel);
    // The float is widened as it is, so the expected number is double(0.1f) and not 0.1.
    EXPECT_EQ(level.GetValue(), double(0.1f));

    // A fresh descriptor: continuous 0..0, default 0, "%.2f"; a unit follows the text.
    TParam<int, int> orphan(nullptr, &COwner::GetCount, &COwner::SetCount);
    EXPECT_EQ(orphan.GetInfo().GetType(), 2);
    EXPECT_EQ(orphan.GetValue(), 0.0);
    orphan.GetInfo().SetDefault(5);
    // With no owner to ask, a read gives the descriptor's current default, even when that was
    // changed after construction.
    EXPECT_EQ(orphan.GetValue(), 5.0);
    TParam<int, int> count(&owner, &COwner::GetCount, &COwner::SetCount);
    owner.count = 7;
    count.GetInfo().SetUnit("px");
    // The text is a new array that the caller owns, hence the array form of unique_ptr.
    std::unique_ptr<char[]> text(count.GetValueAsText());
    EXPECT_STREQ(text.get(), "7.00 px");
    using IParamFace = TIConstCaptureObject<double, IConstParamInfo>;
    const IParamFace& face = count;
    // The read-only face and the wrapper share one descriptor, so a change made through one is
    // seen through the other.
    EXPECT_EQ(&face.GetInfo(), &count.GetInfo());
}

TEST(PropertyWrappers, TextsAreTheWrappersOwnCopies)
{
    COwner owner;
    TText name(&owner, &COwner::GetName, &COwner::SetName);
    const char* first = name.GetValue();
    EXPECT_STREQ(first, "first");
    // The wrapper hands out its own buffer, which is what keeps the text readable after the owner
    // replaces its string.
    EXPECT_NE(first, owner.name.c_str());
    owner.name = std::string(200, 'x'); // frees the owner's old text
    EXPECT_STREQ(first, "first");        // still readable until the next read
    std::unique_ptr<char[]> copy(name.GetValueAsText());
    EXPECT_EQ(std::string(copy.get()), owner.name);

    name.SetValueFromText("set from text");
    EXPECT_EQ(owner.name, "set from text");
    // Text outside ASCII must come back byte for byte.
    name.SetValue("naïve");
    EXPECT_STREQ(name.GetValue(), "naïve");

    // An absent text stays absent.
    TText nothing(&owner, &COwner::GetNothing, &COwner::SetName);
    // Null is passed on as null in both forms and is not replaced by a default or by empty text.
    EXPECT_EQ(nothing.GetValue(), nullptr);
    EXPECT_EQ(std::unique_ptr<char[]>(nothing.GetValueAsText()), nullptr);

    TText orphan(nullptr, &COwner::GetName, &COwner::SetName);
    orphan.GetInfo().SetDefaultValue("fallback");
    EXPECT_STREQ(orphan.GetValue(), "fallback");
}

TEST(PropertyWrappers, WritesConvertAndNotifyTheirOwnEventEveryTime)
{
    COwner owner;
    TParam<int, int> count(&owner, &COwner::GetCount, &COwner::SetCount);
    // Conversion to int drops the fraction towards zero, so -2.7 gives -2, and values beyond the
    // int range stop at its ends. The lowest int is written as a difference because 2147483648
    // does not fit an int.
    const struct
    {
        double written;
        int stored;
    } ints[] = {{0.9, 0}, {-0.9, 0}, {2.7, 2}, {-2.7, -2}, {1e300, 2147483647}, {-1e300, -2147483647 - 1}};
    for (auto& c : ints)
    {
        count.SetValue(c.written);
        EXPECT_EQ(owner.count, c.stored) << c.written;
    }
    owner.count = 4;
    // NaN has no int value, so the write is dropped and the 4 stays.
    count.SetValue(NAN);
    EXPECT_EQ(owner.count, 4);

    TParam<bool, bool> on(&owner, &COwner::IsOn, &COwner::SetOn);
    // 0.1 must turn the flag on: the value is compared with zero, not cut to a whole number first.
    on.SetValue(0.1);
    EXPECT_TRUE(owner.on);
    on.SetValue(0.0);
    EXPECT_FALSE(owner.on);
    TParam<EStyle, int> style(&owner, &COwner::GetStyle, &COwner::SetStyle);
    style.SetValue(0.9);
    // For an enum the number is cut like an int, so 0.9 becomes 0, kPlain.
    EXPECT_EQ(owner.style, EStyle::kPlain);

    CCounter own, supplied;
    count.GetValueChangedEvent().AddListener(own);
    count.SetValue(4); // unchanged: still notified
    EXPECT_EQ(own.count, 1);
    TParam<int, int> orphan(nullptr, &COwner::GetCount, &COwner::SetCount);
    orphan.GetValueChangedEvent().AddListener(own);
    // There is no owner to write to, yet the wrapper's own event is still raised.
    orphan.SetValue(1);
    EXPECT_EQ(own.count, 2);
    Core::CEventProvider ownerEvent;
    ownerEvent.AddListener(supplied);
    TParam<int, int> quiet(&owner, &COwner::GetCount, &COwner::SetCount, &ownerEvent);
    quiet.SetValue(9);
    EXPECT_EQ(owner.count, 9);
    // When an event is supplied, raising it is left to the owner. SetCount raises nothing, so the
    // listener hears nothing although the value is stored.
    EXPECT_EQ(supplied.count, 0);
    // The counter is destroyed before the count wrapper, so it must not stay in that wrapper's
    // listener list.
    count.GetValueChangedEvent().RemoveListener(own);
    orphan.GetValueChangedEvent().RemoveListener(own);
    ownerEvent.RemoveListener(supplied);
}

TEST(PropertyWrappers, TextInputIsClampedWritesAreLimitedAndCapturesShared)
{
    COwner owner;
    TParam<int, int> count(&owner, &COwner::GetCount, &COwner::SetCount);
    const CParamInfo prepared(1, 0, 100, 0, "Count");
    count.GetInfo().CopyFrom(static_cast<const IConstParamInfo*>(&prepared));
    count.SetValueFromText("250");
    // Text input is clamped to the descriptor's 0..100, so 250 is stored as 100.
    EXPECT_EQ(owner.count, 100);
    count.SetValueFromText("not a number");
    // Text that is not a number leaves the stored 100 alone.
    EXPECT_EQ(owner.count, 100);
    count.SetValue(250); // unclamped by the descriptor
    EXPECT_EQ(owner.count, 250);
    // Write limits are separate from the descriptor's range and do apply to SetValue: 1e12 is
    // stored as the upper limit.
    count.SetWriteLimits(0, kMaxExposedPositionsCount);
    count.SetValue(1e12);
    EXPECT_EQ(owner.count, kMaxExposedPositionsCount);

    // Wrappers given the same capture object form one capture: beginning it through a is seen, and
    // notified, through b.
    Core::CCapture capture;
    TParam<int, int> a(&owner, &COwner::GetCount, &COwner::SetCount, nullptr, &capture);
    TParam<bool, bool> b(&owner, &COwner::IsOn, &COwner::SetOn, nullptr, &capture);
    CCounter begins;
    b.GetCaptureBeginEvent().AddListener(begins);
    a.BeginCapture();
    EXPECT_TRUE(b.IsCapturing());
    EXPECT_EQ(begins.count, 1);
    a.EndCapture();
    EXPECT_FALSE(b.IsCapturing());
    b.GetCaptureBeginEvent().RemoveListener(begins);
    TParam<int, int> alone(&owner, &COwner::GetCount, &COwner::SetCount);
    alone.BeginCapture();
    EXPECT_TRUE(alone.IsCapturing());
    // A wrapper built without a capture object has one of its own, so beginning it leaves the
    // shared one idle.
    EXPECT_FALSE(a.IsCapturing());
}

TEST(PropertyWrappers, ColourComponentsReadAndWriteOneChannel)
{
    COwner owner;
    // The owner can just get and set a whole colour, so the wrapper also takes a pair of functions
    // that read and change one channel within it.
    TColour red(&owner, &COwner::GetColour, &COwner::SetColour, &SubStructFields::Red, &SubStructFields::SetRed);
    TColour blue(&owner, &COwner::GetColour, &COwner::SetColour, &SubStructFields::Blue, &SubStructFields::SetBlue);
    // Channels are scaled by 255 and rounded to nearest, 0.5 * 255 = 127.5 giving 128; values
    // outside 0..1 are clamped first.
    const struct
    {
        double written;
        int stored;
    } cases[] = {{0.5, 128}, {1.2, 255}, {-0.3, 0}, {1.0, 255}, {0.0, 0}};
    for (auto& c : cases)
    {
        red.SetValue(c.written);
        EXPECT_EQ(owner.colour.red, c.stored) << c.written;
    }
    red.SetValue(NAN);
    EXPECT_EQ(owner.colour.red, 0);
    blue.SetValue(0.5);
    // Red and green keep their 0: a write through one component must not disturb the others.
    EXPECT_EQ(owner.colour, Core::CColor(0, 0, 128));
    // The stored 128 reads back as about 0.50196, not the 0.5 written, since a channel holds whole
    // steps. The product is taken in float and then widened, as the exact comparison needs.
    EXPECT_EQ(blue.GetValue(), double(128 * 0.003921569f));

    TColour noSetter(&owner, &COwner::GetColour, nullptr, &SubStructFields::Red, &SubStructFields::SetRed);
    CCounter changes;
    noSetter.GetValueChangedEvent().AddListener(changes);
    noSetter.SetValue(1.0);
    EXPECT_EQ(owner.colour.red, 0);
    // A null setter makes the write do nothing to the owner, but the change is still notified.
    EXPECT_EQ(changes.count, 1);
    noSetter.GetValueChangedEvent().RemoveListener(changes);
    TConstCaptureValueSubStructWrapper<COwner, IConstParamInfo, CParamInfo, Core::CColor, float> noField(
        &owner, &COwner::GetColour, nullptr);
    noField.GetInfo().SetDefault(0.25);
    // Without a field reader there is nothing to extract, so the default is given even though the
    // owner exists.
    EXPECT_EQ(noField.GetValue(), 0.25);
}

TEST(PropertyWrappers, ADisconnectedWrapperNeverReachesItsOwner)
{
    // Held by pointer so that it can be destroyed while its wrappers are still alive.
    auto owner = std::make_unique<COwner>();
    TParam<int, int> count(owner.get(), &COwner::GetCount, &COwner::SetCount);
    TText name(owner.get(), &COwner::GetName, &COwner::SetName);
    Objects::TActionWrapper<COwner> run(owner.get(), &COwner::Run, &COwner::IsEnabled,
                                        &COwner::GetEnableChangedEvent, &COwner::Enable);
    // Disconnecting has to come before the owner is destroyed; afterwards the wrappers act as if
    // built without an owner.
    count.Disconnect();
    name.Disconnect();
    run.Disconnect();
    owner.reset(); // the sanitizer builds catch any later access
    count.SetValue(3);
    // The write of 3 went nowhere, and the read gives the default of an untouched descriptor, 0.
    EXPECT_EQ(count.GetValue(), 0.0);
    EXPECT_STREQ(name.GetValue(), "");
    run.Execute();
    EXPECT_FALSE(run.IsRunning());
}

TEST(ActionWrapper, RunsOnlyWhenEnabledAndRelaysTheOwnersEnableState)
{
    COwner owner;
    Objects::TActionWrapper<COwner> plain(&owner, &COwner::Run);
    CCounter enableChanges, running;
    plain.GetEnableChangedEvent().AddListener(enableChanges);
    plain.GetRunningChangedEvent().AddListener(running);
    plain.Execute();
    EXPECT_EQ(owner.runs, 1);
    // One notification when the run starts and one when it ends.
    EXPECT_EQ(running.count, 2);
    plain.Enable(false);
    // Repeating the same state is no change, so a single notification is counted.
    plain.Enable(false);
    EXPECT_EQ(enableChanges.count, 1);
    plain.Execute(); // disabled: not run
    EXPECT_EQ(owner.runs, 1);
    plain.GetEnableChangedEvent().RemoveListener(enableChanges);
    plain.GetRunningChangedEvent().RemoveListener(running);

    // With the owner's enable state: read through, set through, heard once through its event.
    Objects::TActionWrapper<COwner> bound(&owner, &COwner::Run, &COwner::IsEnabled, &COwner::GetEnableChangedEvent,
                                          &COwner::Enable);
    CCounter heard;
    bound.GetEnableChangedEvent().AddListener(heard);
    // Written straight to the field, so no event is raised; the wrapper still sees it because it
    // asks the owner on each call.
    owner.enabled = false;
    EXPECT_FALSE(bound.IsEnabled());
    bound.Execute();
    EXPECT_EQ(owner.runs, 1);
    bound.Enable(true);
    EXPECT_TRUE(owner.enabled);
    // Enable goes to the owner, whose event reaches the listener. The wrapper adds no notification
    // of its own, or this would be 2.
    EXPECT_EQ(heard.count, 1);
    bound.Execute();
    EXPECT_EQ(owner.runs, 2);
    bound.GetEnableChangedEvent().RemoveListener(heard);

    // A null owner runs nothing.
    Objects::TActionWrapper<COwner> none(nullptr, &COwner::Run);
    none.Execute();
    EXPECT_FALSE(none.IsRunning());
}

TEST(PropertyWrappers, WidgetPropertiesThroughTheirWrappers)
{
    // A knob's param value, with the control's capture; the pushed flag of a widget state.
    Objects::CCaptureParam param;
    param.GetInfo().SetMax(10);
    Controls::CParamControl control(&param);
    // The control is passed twice, as the owner of the position and as the capture, so a capture
    // begun on the wrapper passes through the control to the param.
    TCaptureValueWrapper<Controls::CParamControl, IConstParamInfo, CParamInfo, double, double,
                         DefaultGetValueConverter<double, double, double>>
        value(&control, &Controls::CParamControl::GetPosition, &Controls::CParamControl::SetPosition,
              control.GetPositionChangedEvent(), &control);
    CCounter changes;
    value.GetValueChangedEvent().AddListener(changes);
    value.BeginCapture();
    EXPECT_TRUE(param.IsCapturing());
    value.SetValue(0.5);
    value.EndCapture();
    // Position 0.5 on the range 0..10 is the value 5, while the wrapper itself keeps speaking in
    // positions.
    EXPECT_EQ(param.GetValue(), 5.0);
    EXPECT_EQ(value.GetValue(), 0.5);
    // The control's own event is supplied, so one write is heard once and not again from the
    // wrapper.
    EXPECT_EQ(changes.count, 1);
    value.GetValueChangedEvent().RemoveListener(changes);

    DataModel::GUIWidgets::CPushableWidgetState state(nullptr);
    TCaptureValueWrapper<DataModel::GUIWidgets::CPushableWidgetState, IConstParamInfo, CParamInfo, bool, bool,
                         DefaultGetValueConverter<bool, double, bool>>
        pushed(&state, &DataModel::GUIWidgets::CPushableWidgetState::IsPushed,
               &DataModel::GUIWidgets::CPushableWidgetState::SetPushed, &state.GetPushedChangedEvent());
    pushed.SetValue(1);
    EXPECT_EQ(state.GetValue(), DataModel::GUIWidgets::PushableWidget::kPushed);
    // Being pushed is a state and not a capture, so setting the flag must not start one.
    EXPECT_FALSE(pushed.IsCapturing());

    // A viewer's positions count, limited whatever a script writes.
    TCaptureValueWrapper<Controls::IParamViewerConfig, IConstParamInfo, CParamInfo, int, int,
                         DefaultGetValueConverter<int, double, int>>
        positions(&control, &Controls::IParamViewerConfig::GetPositionsCount,
                  &Controls::IParamViewerConfig::SetPositionsCount, &control.GetConfigChangedEvent());
    positions.SetWriteLimits(0, kMaxExposedPositionsCount);
    positions.SetValue(1e9);
    // A continuous param has no natural count to cut the write, and 1e9 still fits an int, so the
    // write limit alone brings it down.
    EXPECT_EQ(control.GetPositionsCount(), kMaxExposedPositionsCount);
}
