/*
 * Checks how product info objects store their texts and raise events, and how the effect
 * descriptor table feeds them. The info tests build objects directly, attach counters before
 * changing anything, then compare texts and event counts. The descriptor tests go through the
 * lookup by name, first for a sample of filters with written-out values, then over the whole table
 * and for names it lacks.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/FilterProductInfo.h"
#include "Velmo/Core/Command.h"

using namespace Velmo;
using namespace Velmo::Audio::DSP;

namespace
{

class CCounter : public Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

// Counts both events of one descriptor.
struct EventCounts
{
    // Both counters are constructed before this body runs, so they can be attached here. The
    // events reach these very members, so a copy of this struct would hold counters that no event
    // updates.
    explicit EventCounts(const CFilterProductInfo& info)
    {
        info.GetChangeEvent().AddListener(change);
        info.GetInfoChangedEvent().AddListener(infoChanged);
    }
    CCounter change;
    CCounter infoChanged;
};

} // namespace

TEST(FilterProductInfo, StoresTextsAndFallsBackToTheNameForTheShortName)
{
    // The two null arguments are the comment and the short name: the first reads back as an empty
    // string, the second as the name.
    const CFilterProductInfo gain("Ostrand Audio", "Gain", "2.0", "(c) Ostrand", nullptr, 13, nullptr);
    EXPECT_STREQ(gain.GetVendor(), "Ostrand Audio");
    EXPECT_STREQ(gain.GetName(), "Gain");
    EXPECT_STREQ(gain.GetShortName(), "Gain");
    EXPECT_STREQ(gain.GetVersion(), "2.0");
    EXPECT_STREQ(gain.GetCopyright(), "(c) Ostrand");
    EXPECT_STREQ(gain.GetComment(), "");
    EXPECT_EQ(gain.GetCategory(), 13);

    const CFilterProductInfo product("V", "Long Product Name", "1.2", nullptr, "Mixer", 14, "Short");
    EXPECT_STREQ(product.GetShortName(), "Short");
    EXPECT_STREQ(product.GetComment(), "Mixer");
    EXPECT_STREQ(product.GetCopyright(), "");

    // A default object has empty texts, but its category is 13, not 0.
    const CFilterProductInfo empty;
    EXPECT_STREQ(empty.GetVendor(), "");
    EXPECT_STREQ(empty.GetShortName(), "");
    EXPECT_EQ(empty.GetCategory(), 13);

    // The source has a short name unlike its name, so a copy that lost it and fell back to the
    // name would fail here.
    const CFilterProductInfo copy(product);
    EXPECT_STREQ(copy.GetShortName(), "Short");
    EXPECT_EQ(copy.GetCategory(), 14);
}

TEST(FilterProductInfo, SettersNotifyOnlyRealChanges)
{
    CFilterProductInfo info("V", "N", "1", "C", nullptr, 13, nullptr);
    EventCounts events(info);

    // Setting an equal text must stay silent.
    info.SetCopyright("C");
    EXPECT_EQ(events.change.count, 0);

    info.SetCopyright(nullptr);
    EXPECT_EQ(events.change.count, 1);
    EXPECT_STREQ(info.GetCopyright(), "");
    EXPECT_EQ(events.infoChanged.count, 0);
}

TEST(FilterProductInfo, CopyFromNotifiesEachChangedFieldAndEndsWithOneChange)
{
    const CFilterProductInfo source("V", "Name", "1.0", "C", "Desc", 12, nullptr);

    CFilterProductInfo identical(source);
    EventCounts identicalEvents(identical);
    identical.CopyFrom(source);
    EXPECT_EQ(identicalEvents.infoChanged.count, 0);
    // CopyFrom raises the change event once even when no field differed.
    EXPECT_EQ(identicalEvents.change.count, 1);

    CFilterProductInfo different("V", "Other", "2.0", "C", "Desc", 13, "Short");
    EventCounts events(different);
    different.CopyFrom(source);
    // Name, short name, version and category differ.
    EXPECT_EQ(events.infoChanged.count, 4);
    // Four fields changed, yet the change event fires once for the whole copy, not once per field.
    EXPECT_EQ(events.change.count, 1);
    EXPECT_STREQ(different.GetName(), "Name");
    // The source was built without a short name, so its fallback "Name" must replace the old
    // "Short".
    EXPECT_STREQ(different.GetShortName(), "Name");
    EXPECT_STREQ(different.GetVersion(), "1.0");
    EXPECT_EQ(different.GetCategory(), 12);

    // The reference's static type makes the next line construct from the interface instead of
    // using the copy constructor.
    const IConstFilterProductInfo& asInterface = source;
    const CFilterProductInfo fromInterface(asInterface);
    EXPECT_STREQ(fromInterface.GetComment(), "Desc");
    EXPECT_STREQ(fromInterface.GetShortName(), "Name");
    EXPECT_EQ(fromInterface.GetCategory(), 12);
}

TEST(EffectDescriptors, RowsOfTheSystemsFilters)
{
    struct Case
    {
        const char* name;
        const char* version;
        const char* description;
        int category;
        const char* shortName;
    };
    // In the last row alone the short name differs from the name, which shows that an explicit
    // short name takes precedence over the fallback.
    const Case cases[] = {
        {"Gain", "2.0", "", 13, "Gain"},
        {"Peak Meter", "1.0", "Peak Level Meter", 13, "Peak Meter"},
        {"Brickwall Limiter", "1", "", 13, "Brickwall Limiter"},
        {"EQ", "1.0", "Parametric Equalizer", 13, "EQ"},
        {"MultiTap Delay", "1.3", "", 13, "MultiTap Delay"},
        {"Audio Player", "1.0", "", 12, "Audio Player"},
        {"MIDI Thru", "1.0", "", 2, "MIDI Thru"},
        {"NetSend Filter", "0.2", "Network Send", 12, "NetSend Filter"},
        {"NetReceive Filter", "0.2", "Network Receive", 12, "NetReceive Filter"},
        {"Multi-In Busses Summing Box with latency compensation", "1", "", 13,
         "Multi-In Busses Summing Box with latency compensation"},
        {"Gainhall", "1.2", "Network Mixer", 13, "Gainhall"},
        {"Ostrand's Gainhall", "1.2", "", 14, "QX Gainhall"},
    };
    for (const Case& c : cases)
    {
        // Adds the filter name to any failure message from this iteration.
        SCOPED_TRACE(c.name);
        const CFilterProductInfo info = MakeEffectProductInfo(c.name);
        EXPECT_STREQ(info.GetVendor(), "Ostrand Audio");
        EXPECT_STREQ(info.GetName(), c.name);
        EXPECT_STREQ(info.GetVersion(), c.version);
        EXPECT_STREQ(info.GetComment(), c.description);
        EXPECT_EQ(info.GetCategory(), c.category);
        EXPECT_STREQ(info.GetShortName(), c.shortName);
        EXPECT_STRNE(info.GetCopyright(), "");
    }
}

TEST(EffectDescriptors, TableHasOneCompleteRowPerName)
{
    std::set<std::string> names;
    for (int i = 0; i < EffectDescriptorsCount; ++i)
    {
        const SEffectDescriptor& row = EffectDescriptors[i];
        // insert() returns false in second for a name already in the set, so a duplicate row fails
        // here.
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_STRNE(row.version, "") << row.name;
        EXPECT_STRNE(row.copyright, "") << row.name;
        // Comparing addresses requires the lookup to return the table's own row, not a copy or
        // another row with the same name.
        EXPECT_EQ(FindEffectDescriptor(row.name), &row);
    }
    // Adding or removing a row means updating this number.
    EXPECT_EQ(EffectDescriptorsCount, 61);

    // Lookup is case-sensitive: "Gain" has a row, "gain" has none. A null name also finds nothing.
    EXPECT_EQ(FindEffectDescriptor("gain"), nullptr);
    EXPECT_EQ(FindEffectDescriptor(nullptr), nullptr);
    // A name without a row still gives a usable info: it keeps the requested name and gets the
    // common vendor, an empty version and category 13.
    const CFilterProductInfo unknown = MakeEffectProductInfo("Prototype");
    EXPECT_STREQ(unknown.GetName(), "Prototype");
    EXPECT_STREQ(unknown.GetVendor(), "Ostrand Audio");
    EXPECT_STREQ(unknown.GetVersion(), "");
    EXPECT_EQ(unknown.GetCategory(), 13);
}
