#include <string>

#include <gtest/gtest.h>

#include "DescriptorTestSupport.h"
#include "Velmo/DataModel/Objects/ProductInfo.h"

using namespace Velmo::DataModel::Objects;
using Velmo::Tests::CFakeMetadata;
using Velmo::Tests::CNotificationCounter;
using Velmo::Tests::TagOf;

namespace
{

// Turns a possibly null text into a std::string, so that EXPECT_EQ compares contents and a null
// shows up as "<null>" in a failure; building a std::string from a null pointer is undefined.
std::string Text(const char* text)
{
    return text != nullptr ? text : "<null>";
}

} // namespace

TEST(ProductInfo, TextsAreCopiedAndShortNameFallsBackToTheName)
{
    std::string vendor = "Ostrand Audio", name = "Peak Meter", version = "1.0", copyright = "(c) Ostrand";
    CProductInfo info(vendor.c_str(), name.c_str(), version.c_str(), copyright.c_str(), "Peak Level Meter");
    // The buffers behind the constructor's arguments are overwritten, so a descriptor that had
    // kept the pointers would now show the x's.
    vendor.assign(20, 'x');
    name.assign(20, 'x');
    version.assign(20, 'x');
    copyright.assign(20, 'x');
    EXPECT_STREQ(info.GetVendor(), "Ostrand Audio");
    EXPECT_STREQ(info.GetName(), "Peak Meter");
    // The constructor takes no short name, so the getter answers with the name.
    EXPECT_STREQ(info.GetShortName(), "Peak Meter");
    EXPECT_STREQ(info.GetVersion(), "1.0");
    EXPECT_STREQ(info.GetCopyright(), "(c) Ostrand");
    EXPECT_STREQ(info.GetComment(), "Peak Level Meter");

    const CProductInfo empty;
    EXPECT_STREQ(empty.GetVendor(), "");
    EXPECT_STREQ(empty.GetShortName(), "");
    EXPECT_EQ(empty.GetVersion(), nullptr);
    EXPECT_EQ(empty.GetCopyright(), nullptr);
}

TEST(ProductInfo, SettersNotifyAndNullClears)
{
    CProductInfo info("V", "N", "1", "C", "");
    CNotificationCounter changes(info.GetInfoChangedEvent());
    info.SetVersion(nullptr);
    EXPECT_EQ(info.GetVersion(), nullptr);
    EXPECT_EQ(changes.count, 1);
    info.SetCopyright("(c) 2026");
    EXPECT_STREQ(info.GetCopyright(), "(c) 2026");
    EXPECT_EQ(changes.count, 2);
    // A descriptor's own text given back to it.
    info.SetCopyright(info.GetCopyright());
    // The text passed in is the very one being replaced, so a setter that released the old text
    // before copying would lose it.
    EXPECT_STREQ(info.GetCopyright(), "(c) 2026");
}

TEST(ProductInfo, MadeFromAnotherTakesEveryFieldAndAClonedMetadata)
{
    // Counts the living metadata objects through the reference handed to CFakeMetadata. The inner
    // scope ends both descriptors before the count is checked, so a clone left behind would keep
    // it above 0.
    int alive = 0;
    {
        CProductInfo source("Vendor", "Full Name", "1.2", nullptr, "About");
        const CFakeMetadata metadata("meta", alive);
        source.SetMetadata(&metadata);
        CProductInfo withShort(&source);
        EXPECT_STREQ(withShort.GetVendor(), "Vendor");
        EXPECT_STREQ(withShort.GetName(), "Full Name");
        EXPECT_STREQ(withShort.GetComment(), "About");
        EXPECT_STREQ(withShort.GetShortName(), "Full Name");
        EXPECT_STREQ(withShort.GetVersion(), "1.2");
        EXPECT_EQ(withShort.GetCopyright(), nullptr);
        EXPECT_EQ(TagOf(withShort.GetMetadata()), "meta");
        // Equal tags with different pointers mean that the metadata was cloned, not shared.
        EXPECT_NE(withShort.GetMetadata(), source.GetMetadata());
    }
    EXPECT_EQ(alive, 0);
}

// Copying fires for the copyright, the version and once at the end, plus once for each of
// short name and vendor when it changes.
TEST(ProductInfo, CopyFromTakesEverythingAndNotifiesPerChange)
{
    struct Case
    {
        const char* label;
        const char* targetVendor;
        const char* sourceVendor;
        const char* sourceName;
        int notifications;
    };
    // With the fixed three notifications, a vendor going from "W" to "V" makes 4, and a short name
    // going from empty to "Named" as well makes 5. In the first row the target's null name and the
    // source's empty one give equal short names, so nothing is added.
    const Case cases[] = {
        {"nothing differs", "V", "V", "", 3},
        {"vendor differs", "W", "V", "", 4},
        {"short name differs", "V", "V", "Named", 4},
        {"both differ", "W", "V", "Named", 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CProductInfo source(c.sourceVendor, c.sourceName, "2.0", "(c) S", "comment");
        CProductInfo target(c.targetVendor, nullptr, "1.0", "(c) T", nullptr);
        // Attached after construction, so the count covers CopyFrom alone.
        CNotificationCounter changes(target.GetInfoChangedEvent());
        target.CopyFrom(source);
        EXPECT_EQ(changes.count, c.notifications);
        EXPECT_STREQ(target.GetVendor(), c.sourceVendor);
        EXPECT_STREQ(target.GetName(), c.sourceName);
        EXPECT_STREQ(target.GetShortName(), c.sourceName);
        EXPECT_STREQ(target.GetComment(), "comment");
        EXPECT_EQ(Text(target.GetVersion()), "2.0");
        EXPECT_EQ(Text(target.GetCopyright()), "(c) S");
    }
}

TEST(ProductInfo, ShortNameOfTheSourceIsTakenOver)
{
    // A source whose short name differs from its name: a descriptor made from another one
    // keeps that other's short name as its own.
    CProductInfo named("V", "Gainhall Network Mixer", nullptr, nullptr, nullptr);
    // The short name is fixed here as the source's name at this moment; renaming the source
    // afterwards must not reach it.
    CProductInfo shortened(&named);
    named.SetName("Other");
    EXPECT_STREQ(shortened.GetShortName(), "Gainhall Network Mixer");

    CProductInfo empty;
    EXPECT_STREQ(empty.GetShortName(), "");
    empty.CopyFrom(shortened);
    EXPECT_STREQ(empty.GetShortName(), "Gainhall Network Mixer");
    // Before the copy the short name was a mere fallback and would have followed this rename.
    // CopyFrom made it a text of its own, so it stays.
    empty.SetName("Renamed");
    EXPECT_STREQ(empty.GetShortName(), "Gainhall Network Mixer");
}

TEST(ProductInfo, CopyFromItselfKeepsItsTexts)
{
    CProductInfo info("Vendor", "Name", "1.0", "(c)", "Comment");
    // Source and target are the same object, so a field cleared before it is read would come out
    // empty.
    info.CopyFrom(static_cast<const IConstProductInfo&>(info));
    EXPECT_STREQ(info.GetVendor(), "Vendor");
    EXPECT_STREQ(info.GetName(), "Name");
    EXPECT_STREQ(info.GetVersion(), "1.0");
    EXPECT_STREQ(info.GetCopyright(), "(c)");
    EXPECT_STREQ(info.GetComment(), "Comment");
}
