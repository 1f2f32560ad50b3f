#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaptureObjectTestSupport.h"
#include "Velmo/DataModel/Objects/MTCaptureCurve.h"
#include "Velmo/DataModel/Objects/MTCaptureCustomProperty.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"
#include "Velmo/DataModel/Objects/MTCaptureString.h"
#include "Velmo/DataModel/Objects/MTCaptureSurface.h"
#include "Velmo/Math/LibraryFunction.h"
#include "Velmo/System/CriticalSection.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace MTCaptureObjectTestLocal
{

namespace
{

using namespace Velmo::DataModel::Objects;
using Velmo::Tests::CCountedFunction;
using Velmo::Tests::CEventLog;
using Velmo::Tests::CLoggingLock;
using Velmo::Tests::CNumberPropertyValue;
using Strings = std::vector<std::string>;

std::string OwnedText(char* text)
{
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string("<null>");
}

TEST(MTCaptureObjectTest, NewObjectsHoldTheirOwnCopyOfTheEmptyDescriptorsDefault)
{
    CMTCaptureParam param;
    EXPECT_EQ(param.GetValue(), 0);
    EXPECT_EQ(param.GetInfo().GetType(), 2);
    EXPECT_EQ(param.GetInfo().GetMax(), 0);

    CMTCaptureString text;
    ASSERT_NE(text.GetValue(), nullptr);
    EXPECT_STREQ(text.GetValue(), "");
    char* copy = text.GetValueAsText();
    EXPECT_NE(copy, text.GetValue()) << "a new text for the caller";
    EXPECT_EQ(OwnedText(copy), "");

    CMTCaptureCurve curve;
    EXPECT_DOUBLE_EQ(curve.GetValue().Evaluate(-2.5), -2.5);
    EXPECT_NE(&curve.GetValue(), Velmo::Math::TFunction<&Velmo::Math::FunctionsLibrary::Identity>::GetInstance());

    CMTCaptureSurface surface;
    EXPECT_NE(&surface.GetValue(), &surface.GetInfo().GetDefaultFunction());

    CMTCaptureCustomProperty property;
    EXPECT_NE(&property.GetValue(), &property.GetInfo().GetDefaultValue());
    EXPECT_TRUE(property.GetValue().IsEqual(property.GetInfo().GetDefaultValue()));
    EXPECT_EQ(OwnedText(property.GetValueAsText()), "");
}

struct ParamStoreCase
{
    const char* name;
    double start;
    double input;
    bool throughText;
    double expected;
    bool changed;
};

void PrintTo(const ParamStoreCase& c, std::ostream* os)
{
    *os << c.name;
}

class MTCaptureParamStoreTest : public testing::TestWithParam<ParamStoreCase>
{
};

// Range 0 to 1: every store is limited to the range, with no way to switch
// that off, and a NaN never replaces the number.
TEST_P(MTCaptureParamStoreTest, StoresAreClampedAndNaNKeepsTheValue)
{
    const ParamStoreCase& c = GetParam();
    CMTCaptureParam param;
    param.GetInfo().SetMax(1);
    param.SetValue(c.start);
    CEventLog log;
    log.Listen(param.GetValueChangedEvent(), "changed");
    log.Listen(param.GetSetEvent(), "set");

    if (c.throughText)
        param.SetValueFromText(std::to_string(c.input).c_str());
    else
        param.SetValue(c.input);

    EXPECT_EQ(param.GetValue(), c.expected);
    EXPECT_EQ(log.entries, c.changed ? Strings({"changed", "set"}) : Strings({"set"}));
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Cases, MTCaptureParamStoreTest,
                         testing::Values(ParamStoreCase{"InRange", 0, 0.25, false, 0.25, true},
                                         ParamStoreCase{"AboveMax", 0, 2, false, 1, true},
                                         ParamStoreCase{"BelowMin", 0.5, -3, false, 0, true},
                                         ParamStoreCase{"AboveMaxAtMax", 1, 7, false, 1, false},
                                         ParamStoreCase{"NaN", 0.5, NaN, false, 0.5, false},
                                         ParamStoreCase{"TextAboveMax", 0, 5, true, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MTCaptureParamTest, RawStoresSkipTheRangeButNotTheNaNRule)
{
    CMTCaptureParam param;
    param.GetInfo().SetMax(1);
    param.SetRawValue(5);
    EXPECT_EQ(param.GetValue(), 5);
    param.SetRawValue(NaN);
    EXPECT_EQ(param.GetValue(), 5);
}

// A new string holds "": storing "" is no change, null is one; the value as
// text of null is null.
TEST(MTCaptureStringTest, EmptyTextIsNoChangeAndNullIsOne)
{
    CMTCaptureString text;
    CEventLog log;
    log.Listen(text.GetValueChangedEvent(), "changed");
    log.Listen(text.GetSetEvent(), "set");

    text.SetValue("");
    EXPECT_EQ(log.entries, Strings({"set"}));
    text.SetValue(nullptr);
    EXPECT_EQ(text.GetValue(), nullptr);
    EXPECT_EQ(text.GetValueAsText(), nullptr);
    text.SetValueFromText("abc");
    EXPECT_EQ(OwnedText(text.GetValueAsText()), "abc");
    EXPECT_EQ(log.entries, Strings({"set", "changed", "set", "changed", "set"}));
}

// The order of one store and of the capture gesture: the object's lock around
// everything, the value-changed listeners before the set listeners, each
// listener run with the lock held; a gesture that changes nothing still
// takes the lock and notifies nobody.
TEST(MTCaptureObjectTest, StoresAndCapturesRunTheirListenersUnderTheLock)
{
    CEventLog log;
    CLoggingLock lock(log);
    CMTCaptureString text(&lock);
    std::vector<int> depths;
    auto depth = [&] { depths.push_back(lock.depth); };
    log.Listen(text.GetValueChangedEvent(), "changed", depth);
    log.Listen(text.GetSetEvent(), "set", depth);
    log.Listen(text.GetCaptureBeginEvent(), "begin", depth);
    log.Listen(text.GetCaptureEndEvent(), "end", depth);

    text.SetValue("a");
    text.BeginCapture();
    text.BeginCapture();
    text.EndCapture();
    text.EndCapture();

    EXPECT_EQ(log.entries, Strings({"lock", "changed", "set", "unlock", "lock", "begin", "unlock", "lock", "unlock",
                                    "lock", "end", "unlock", "lock", "unlock"}));
    EXPECT_EQ(depths, std::vector<int>({1, 1, 1, 1}));
    EXPECT_FALSE(text.IsCapturing());

    // Reading a copy takes the lock; reading the number of a param does not.
    log.entries.clear();
    EXPECT_EQ(OwnedText(text.GetValueAsText()), "a");
    CMTCaptureParam param(&lock);
    log.entries.clear();
    EXPECT_EQ(param.GetValue(), 0);
    EXPECT_EQ(log.entries, Strings());
    log.StopListening();
}

// Listeners run with the shared lock held, so a listener of one object may
// store into another object under the same lock from the same thread.
TEST(MTCaptureObjectTest, ListenerStoresIntoAnotherObjectSharingTheLock)
{
    Velmo::System::CCriticalSection lock;
    CMTCaptureParam source(&lock);
    CMTCaptureParam target(&lock);
    source.GetInfo().SetMax(10);
    target.GetInfo().SetMax(10);
    CEventLog log;
    log.Listen(source.GetValueChangedEvent(), "source", [&] { target.SetValue(source.GetValue() * 2); });
    log.Listen(target.GetValueChangedEvent(), "target");

    source.SetValue(3);

    EXPECT_EQ(target.GetValue(), 6);
    EXPECT_EQ(log.entries, Strings({"source", "target"}));
}

// Copies handed to other threads stay as they were taken whatever is
// stored afterwards, and belong to the caller.
TEST(MTCaptureObjectTest, CopiesAreIndependentOfLaterStores)
{
    int alive = 0;
    Velmo::System::CCriticalSection lock;
    CMTCaptureCurve curve(&lock);
    curve.SetValue(CCountedFunction(2, alive));
    std::unique_ptr<Velmo::Math::IFunction> copy(curve.CopyValue());
    curve.SetValue(CCountedFunction(5, alive));
    EXPECT_EQ(alive, 2) << "the held clone and the reader's copy";
    EXPECT_DOUBLE_EQ(copy->Evaluate(1), 2);
    copy.reset();
    EXPECT_EQ(alive, 1);

    CMTCaptureSurface surface(&lock);
    std::unique_ptr<Velmo::Math::IBinaryFunction> surfaceCopy(surface.CopyValue());
    EXPECT_NE(surfaceCopy.get(), &surface.GetValue());

    CMTCaptureCustomProperty property(&lock);
    property.SetValue(CNumberPropertyValue(4));
    std::unique_ptr<IDynamicPropertyValue> propertyCopy(property.CopyValue());
    property.SetValue(CNumberPropertyValue(9));
    EXPECT_TRUE(propertyCopy->IsEqual(CNumberPropertyValue(4)));
}

} // namespace

} // namespace MTCaptureObjectTestLocal
