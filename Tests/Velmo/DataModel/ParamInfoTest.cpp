#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "DescriptorTestSupport.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"

using namespace Velmo;
using namespace Velmo::DataModel::Objects;
using Velmo::Tests::CFakeMetadata;
using Velmo::Tests::CNotificationCounter;
using Velmo::Tests::TagOf;

namespace
{

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Converter and mapper that count their living instances.
class CCountedValueToText : public IParamValueToText
{
public:
    // Clone goes through this constructor as well, so copies made by a descriptor are part of the
    // count.
    explicit CCountedValueToText(int& alive) : m_alive(alive) { ++m_alive; }
    ~CCountedValueToText() override { --m_alive; }
    void ValueToText(double, char** text) const override
    {
        *text = new char[6];
        // Five letters and the terminator fill the six chars exactly; the caller frees the array
        // with delete[], as TextOf does.
        std::strcpy(*text, "fixed");
    }
    bool TextToValue(const char*, double*) const override { return false; }
    IParamValueToText* Clone() const override { return new CCountedValueToText(m_alive); }

private:
    int& m_alive;
};

// Answers 0.25 and 4 whatever the input, so a test can tell it from the descriptor's embedded
// mapper, which would put the minimum at 0.
class CCountedMapper : public IParamPositionMapper
{
public:
    explicit CCountedMapper(int& alive) : m_alive(alive) { ++m_alive; }
    ~CCountedMapper() override { --m_alive; }
    double ValueToPosition(double) const override { return 0.25; }
    double PositionToValue(double) const override { return 4; }
    IParamPositionMapper* Clone() const override { return new CCountedMapper(m_alive); }

private:
    int& m_alive;
};

// Formats through whichever converter the descriptor currently holds, so the result also reveals
// which one that is.
std::string TextOf(const IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText()->ValueToText(value, &text);
    std::string result(text);
    delete[] text;
    return result;
}

// The cast yields null for a converter of another class, which is reported as a marker text
// instead of being dereferenced. The format pointer should be used only while the descriptor is
// alive.
const char* FormatOf(const IConstParamInfo& info)
{
    auto* converter = dynamic_cast<const CParamValueToText*>(info.GetValueToText());
    return converter ? converter->GetFormat() : "<other converter>";
}

} // namespace

TEST(ParamInfo, DefaultsAndDefaultConverterByType)
{
    const CParamInfo plain;
    EXPECT_EQ(plain.GetType(), 2);
    EXPECT_EQ(plain.GetMin(), 0);
    EXPECT_EQ(plain.GetMax(), 0);
    EXPECT_EQ(plain.GetDefault(), 0);
    EXPECT_STREQ(plain.GetUnit(), "");
    EXPECT_STREQ(plain.GetName(), "");
    EXPECT_EQ(plain.GetMetadata(), nullptr);
    ASSERT_NE(plain.GetPositionMapper(), nullptr);
    EXPECT_EQ(TextOf(plain, 1.234), "1.23");

    // Types 0, 1 and 3 start with a converter without decimals; the others, including the unknown
    // -1, get two decimals.
    const struct
    {
        int type;
        const char* format;
    } cases[] = {{0, "%.0f"}, {1, "%.0f"}, {2, "%.2f"}, {3, "%.0f"}, {4, "%.2f"}, {-1, "%.2f"}};
    for (const auto& c : cases)
        EXPECT_STREQ(FormatOf(CParamInfo(c.type)), c.format) << "type " << c.type;

    const CParamInfo full(1, -10, 10, 3, "Gain", "dB", "input gain");
    EXPECT_EQ(full.GetType(), 1);
    EXPECT_EQ(full.GetMin(), -10);
    EXPECT_EQ(full.GetMax(), 10);
    EXPECT_EQ(full.GetDefault(), 3);
    EXPECT_STREQ(full.GetName(), "Gain");
    EXPECT_STREQ(full.GetUnit(), "dB");
    EXPECT_STREQ(full.GetComment(), "input gain");
    // Type 1 formats with "%.0f", which rounds 2.6 up to 3 instead of cutting it.
    EXPECT_EQ(TextOf(full, 2.6), "3");
}

TEST(ParamInfo, NumbersNotifyOnlyOnChangeTextsAndObjectsAlways)
{
    int alive = 0;
    const CFakeMetadata metadata("meta", alive);
    // Differs from the descriptor under test in each field the checks below read, so a field left
    // out of a copy is noticed.
    const CParamInfo source(1, -5, 5, 1, "src", "Hz", "from", nullptr, nullptr, &metadata);

    struct Case
    {
        const char* action;
        std::function<void(CParamInfo&)> apply;
        int notifications;
        std::function<bool(const CParamInfo&)> check;
    };
    // Each row starts from type 2, range 0 to 1, default 0.5, name "p" and unit "dB". A number
    // setter is silent when the value is equal or NaN, while text and object setters notify even
    // for the same content. A whole copy counts as one notification however many fields it
    // changes. The default is not held to the range: 7 is stored although the maximum is 1.
    const Case cases[] = {
        {"SetType same", [](CParamInfo& i) { i.SetType(2); }, 0, [](auto& i) { return i.GetType() == 2; }},
        {"SetType", [](CParamInfo& i) { i.SetType(1); }, 1, [](auto& i) { return i.GetType() == 1; }},
        {"SetType negative", [](CParamInfo& i) { i.SetType(-1); }, 1, [](auto& i) { return i.GetType() == -1; }},
        {"SetMin same", [](CParamInfo& i) { i.SetMin(0); }, 0, [](auto& i) { return i.GetMin() == 0; }},
        {"SetMin", [](CParamInfo& i) { i.SetMin(-1); }, 1, [](auto& i) { return i.GetMin() == -1; }},
        {"SetMin NaN", [](CParamInfo& i) { i.SetMin(kNaN); }, 0, [](auto& i) { return i.GetMin() == 0; }},
        {"SetMax same", [](CParamInfo& i) { i.SetMax(1); }, 0, [](auto& i) { return i.GetMax() == 1; }},
        {"SetMax", [](CParamInfo& i) { i.SetMax(8); }, 1, [](auto& i) { return i.GetMax() == 8; }},
        {"SetDefault same", [](CParamInfo& i) { i.SetDefault(0.5); }, 0, [](auto& i) { return i.GetDefault() == 0.5; }},
        {"SetDefault NaN", [](CParamInfo& i) { i.SetDefault(kNaN); }, 0, [](auto& i) { return i.GetDefault() == 0.5; }},
        {"SetDefault outside the range", [](CParamInfo& i) { i.SetDefault(7); }, 1,
         [](auto& i) { return i.GetDefault() == 7; }},
        {"SetUnit same text", [](CParamInfo& i) { i.SetUnit("dB"); }, 1,
         [](auto& i) { return std::strcmp(i.GetUnit(), "dB") == 0; }},
        {"SetUnit(null)", [](CParamInfo& i) { i.SetUnit(nullptr); }, 1,
         [](auto& i) { return std::strcmp(i.GetUnit(), "") == 0; }},
        {"SetName same text", [](CParamInfo& i) { i.SetName("p"); }, 1,
         [](auto& i) { return std::strcmp(i.GetName(), "p") == 0; }},
        {"SetValueToText same converter", [](CParamInfo& i) { i.SetValueToText(i.GetValueToText(), 1); }, 1,
         [](auto& i) { return TextOf(i, 0.5) == "0.50"; }},
        {"SetPositionMapper same mapper", [](CParamInfo& i) { i.SetPositionMapper(i.GetPositionMapper(), 0); }, 1,
         [](auto& i) { return i.GetPositionMapper()->ValueToPosition(0.5) == 0.5; }},
        {"CopyFrom", [&](CParamInfo& i) { i.CopyFrom(&source); }, 1,
         [](auto& i) {
             // "2" for 2.4 proves that the converter was copied along with the type; the
             // two-decimal one from before would give "2.40".
             return i.GetType() == 1 && i.GetMin() == -5 && i.GetMax() == 5 && i.GetDefault() == 1
                 && std::strcmp(i.GetUnit(), "Hz") == 0 && std::strcmp(i.GetName(), "src") == 0
                 && TagOf(i.GetMetadata()) == "meta" && TextOf(i, 2.4) == "2";
         }},
        {"AssignParam leaves the metadata", [&](CParamInfo& i) { i.AssignParam(&source); }, 1,
         [](auto& i) { return std::strcmp(i.GetComment(), "from") == 0 && i.GetMetadata() == nullptr; }},
        {"operator=", [&](CParamInfo& i) { i = source; }, 1, [](auto& i) { return i.GetMax() == 5; }},
        {"Set", [&](CParamInfo& i) { i.Set(&source); }, 1, [](auto& i) { return i.GetMin() == -5; }},
        {"copy of the base part only", [&](CParamInfo& i) { i.CopyFrom(static_cast<const DataModel::IConstObjectInfo*>(&source)); },
         1, [](auto& i) { return std::strcmp(i.GetName(), "src") == 0 && i.GetMax() == 1; }},
    };
    for (const Case& c : cases)
    {
        // Built anew for each row, so no row depends on the one before; the counter is attached
        // afterwards and sees only the row's own action.
        CParamInfo info(2, 0, 1, 0.5, "p", "dB");
        CNotificationCounter counter(info.GetInfoChangedEvent());
        c.apply(info);
        EXPECT_EQ(counter.count, c.notifications) << c.action;
        EXPECT_TRUE(c.check(info)) << c.action;
    }
}

// NaN counts as unchanged from the stored side too: with NaN as minimum, SetMin(0) neither stores
// the 0 nor notifies.
TEST(ParamInfo, StoredNaNIsNeverReplacedBySetters)
{
    CParamInfo info(2, kNaN, kNaN, kNaN);
    CNotificationCounter counter(info.GetInfoChangedEvent());
    info.SetMin(0);
    info.SetMax(1);
    info.SetDefault(0.5);
    EXPECT_EQ(counter.count, 0);
    // NaN is unequal even to itself, so it has to be tested with isnan.
    EXPECT_TRUE(std::isnan(info.GetMin()));
    EXPECT_TRUE(std::isnan(info.GetDefault()));
}

TEST(ParamInfo, EmbeddedMapperFollowsTheRangeButCopiedMapperKeepsIt)
{
    CParamInfo info(2, 0, 10);
    // This pointer is kept through the changes below to show that the same mapper object follows
    // its descriptor.
    const IParamPositionMapper* mapper = info.GetPositionMapper();
    EXPECT_EQ(mapper->ValueToPosition(5), 0.5);
    info.SetMax(20);
    // With the range now 0 to 20, 5 lies at 5 / 20 = 0.25.
    EXPECT_EQ(mapper->ValueToPosition(5), 0.25);
    info.SetType(1);
    // Type 1 makes positions land on whole values: 0.36 * 20 = 7.2 becomes 7.
    EXPECT_EQ(mapper->PositionToValue(0.36), 7);

    // The copy gets a mapper of its own that holds the range as it was at the time of copying, 0
    // to 20.
    CParamInfo copy(info);
    EXPECT_NE(copy.GetPositionMapper(), mapper);
    copy.SetMax(40);
    // Still 10 / 20 = 0.5; a mapper that followed the new maximum of 40 would give 0.25.
    EXPECT_EQ(copy.GetPositionMapper()->ValueToPosition(10), 0.5);
    EXPECT_EQ(mapper->ValueToPosition(10), 0.5);

    CParamInfo target(2, 0, 1);
    target.CopyFrom(&info);
    // CopyFrom replaces the target's embedded mapper in the same way: were the new minimum
    // followed, 10 would sit at position 0.
    target.SetMin(10);
    EXPECT_EQ(target.GetPositionMapper()->ValueToPosition(10), 0.5);
}

TEST(ParamInfo, ConvertersAreOwnedOnlyWhenGivenOrCloned)
{
    int alive = 0;
    {
        // The descriptor takes over both new objects, so the test has nothing to delete.
        CParamInfo info(2, 0, 1, 0, nullptr, nullptr, nullptr, new CCountedValueToText(alive), new CCountedMapper(alive));
        EXPECT_EQ(alive, 2);
        EXPECT_EQ(TextOf(info, 1), "fixed");
        EXPECT_EQ(info.GetPositionMapper()->ValueToPosition(0), 0.25);

        // Copying through the interface clones the converter and the mapper, which raises the
        // count from 2 to 4.
        CParamInfo copy(static_cast<const IConstParamInfo&>(info));
        EXPECT_EQ(alive, 4);
        EXPECT_NE(copy.GetValueToText(), info.GetValueToText());

        // The same pointer again is kept; a borrowed converter is never destroyed.
        info.SetValueToText(info.GetValueToText(), 1);
        EXPECT_EQ(alive, 4);
        CCountedValueToText borrowed(alive);
        // The 0 marks the converter as borrowed. Installing it destroys the owned one, so the
        // count of 5 after creating it drops back to 4.
        info.SetValueToText(&borrowed, 0);
        EXPECT_EQ(alive, 4);
        // Only the new converter is added, as the borrowed one must not be deleted by the
        // descriptor. The replacement also matters for the end of the scope, where `borrowed` is
        // destroyed before `info`.
        info.SetValueToText(new CCountedValueToText(alive), 1);
        EXPECT_EQ(alive, 5);

        // Dropping the mapper destroys the clone that the copy owned.
        copy.SetPositionMapper(nullptr, 0);
        EXPECT_EQ(alive, 4);
    }
    EXPECT_EQ(alive, 0);
}

TEST(ParamInfo, CopyOntoItselfAndOwnUnitKeepEverything)
{
    // Long texts make it likely that a copy which frees or overwrites its own storage before
    // reading it will be noticed.
    const std::string name(180, 'p');
    const std::string unit(120, 'u');
    int alive = 0;
    const CFakeMetadata metadata("meta", alive);
    CParamInfo info(1, -3, 9, 2, name.c_str(), unit.c_str(), "comment", nullptr, nullptr, &metadata);
    const CParamInfo& same = info;

    // The last step hands the descriptor a pointer into its own unit text, so the setter must cope
    // with a source that is also its target.
    const std::function<void()> steps[] = {
        [&] { info.CopyFrom(&same); },
        [&] { info.AssignParam(&same); },
        [&] { info.Set(&same); },
        [&] { info = same; },
        [&] { info.SetUnit(info.GetUnit()); },
    };
    // The steps run one after another on the same object, so damage done by one would also show in
    // the next.
    for (const auto& step : steps)
    {
        step();
        EXPECT_EQ(info.GetName(), name);
        EXPECT_EQ(info.GetUnit(), unit);
        EXPECT_EQ(info.GetType(), 1);
        EXPECT_EQ(info.GetMin(), -3);
        EXPECT_EQ(info.GetMax(), 9);
        EXPECT_EQ(info.GetDefault(), 2);
        EXPECT_EQ(TagOf(info.GetMetadata()), "meta");
        EXPECT_EQ(TextOf(info, 4.4), "4");
        // In the range -3 to 9, 3 lies at 6 / 12 = 0.5, so this checks that the mapper still has
        // both limits.
        EXPECT_EQ(info.GetPositionMapper()->ValueToPosition(3), 0.5);
    }
}
