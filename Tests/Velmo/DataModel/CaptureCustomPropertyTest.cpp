/*
 * Tests how a custom property stores values and which events each way of storing raises. SetValue
 * keeps a copy, raises "changed" only when the value differs, and raises "set" each time. With a
 * factory, the first store also obtains an init object, which prepares the copies; SetRawValue
 * goes around it. The event log keeps the names in the order of arrival, and the recording factory
 * notes the objects created, connected, executed and destroyed, so the tests can compare addresses
 * as well as values.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaptureObjectTestSupport.h"
#include "Velmo/DataModel/Objects/CaptureCustomProperty.h"
#include "Velmo/DataModel/Objects/EmptyDynamicPropertyValue.h"

namespace
{

using Velmo::DataModel::Objects::CCaptureCustomProperty;
using Velmo::DataModel::Objects::CEmptyDynamicPropertyValue;
using Velmo::DataModel::Objects::IDynamicPropertyValue;
using Velmo::Tests::CEventLog;
using Velmo::Tests::CNumberPropertyValue;
using Velmo::Tests::CRecordingInitFactory;
using Strings = std::vector<std::string>;

// Gets the concrete value through its class id. On a mismatch the check is recorded and a shared
// value of -1 is returned, so the caller has a valid reference; ASSERT_NE cannot be used here
// because it needs a function returning void.
const CNumberPropertyValue& Number(const IDynamicPropertyValue& value)
{
    auto* number = static_cast<const CNumberPropertyValue*>(value.GetInterface(CNumberPropertyValue::ClassId));
    EXPECT_NE(number, nullptr) << "held value is a " << value.GetTypeId();
    static const CNumberPropertyValue none(-1);
    return number ? *number : none;
}

// Frees the text array that the property hands to its caller, and makes a null result visible as
// "<null>".
std::string OwnedText(char* text)
{
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string("<null>");
}

TEST(CaptureCustomPropertyTest, StartsWithACopyOfTheEmptyDefault)
{
    CCaptureCustomProperty property(nullptr);

    EXPECT_STREQ(property.GetValue().GetTypeId(), CEmptyDynamicPropertyValue::ClassId);
    // Equal in value but a separate object, so the property does not share the descriptor's
    // default.
    EXPECT_NE(&property.GetValue(), &property.GetInfo().GetDefaultValue());
    EXPECT_TRUE(property.GetValue().IsEqual(CEmptyDynamicPropertyValue()));
    EXPECT_STREQ(property.GetInfo().GetName(), "");
    EXPECT_EQ(property.GetInfo().GetMetadata(), nullptr);
}

TEST(CaptureCustomPropertyTest, WithoutFactoryAnEqualValueChangesNothing)
{
    CCaptureCustomProperty property(nullptr);
    CEventLog log;
    log.Listen(property.GetValueChangedEvent(), "changed");
    log.Listen(property.GetSetEvent(), "set");

    CNumberPropertyValue seven(7);
    property.SetValue(seven);
    const IDynamicPropertyValue* held = &property.GetValue();
    EXPECT_NE(held, &seven) << "the property holds its own copy";
    EXPECT_EQ(Number(*held).number, 7);

    property.SetValue(CNumberPropertyValue(7));
    EXPECT_EQ(&property.GetValue(), held) << "an equal value leaves the held object in place";

    property.SetValue(CNumberPropertyValue(8));
    EXPECT_EQ(Number(property.GetValue()).number, 8);

    // Storing 7 gives "changed" and "set", the equal 7 only "set", and 8 both again.
    EXPECT_EQ(log.entries, Strings({"changed", "set", "set", "changed", "set"}));
}

// The init object is made on the first store, connected once to the
// property's own descriptor, and prepares a copy of every stored value; that
// prepared copy is what the property then holds.
TEST(CaptureCustomPropertyTest, InitObjectPreparesEveryStoredValue)
{
    CRecordingInitFactory factory;
    {
        CCaptureCustomProperty property(&factory);
        // Named before the first store, because the prepared copies are expected to carry this
        // name in attachedTo.
        property.GetInfo().SetName("Meter");
        CEventLog log;
        log.Listen(property.GetValueChangedEvent(), "changed");
        log.Listen(property.GetSetEvent(), "set");
        EXPECT_EQ(factory.calls, 0) << "nothing is created before the first store";

        CNumberPropertyValue first(1);
        property.SetValue(first);
        // These counts are asserted, not just expected, since the lines below index the recorded
        // vectors.
        ASSERT_EQ(factory.record.created, 1);
        ASSERT_EQ(factory.record.connected.size(), 1u);
        EXPECT_EQ(factory.record.connected[0], &property.GetInfo());
        ASSERT_EQ(factory.record.executed.size(), 1u);
        EXPECT_EQ(factory.record.executed[0], &property.GetValue());
        EXPECT_NE(&property.GetValue(), &first);
        EXPECT_EQ(Number(property.GetValue()).attachedTo, "Meter");
        EXPECT_EQ(first.attachedTo, "") << "the caller's value is not touched";

        // An equal value still replaces the held object with the prepared
        // copy, without a change notification.
        property.SetValue(CNumberPropertyValue(1));
        EXPECT_EQ(factory.calls, 1);
        EXPECT_EQ(factory.record.connected.size(), 1u);
        ASSERT_EQ(factory.record.executed.size(), 2u);
        EXPECT_EQ(factory.record.executed[1], &property.GetValue());
        // The first address is no longer held by the property. The two are sure to differ only if
        // the second copy is made before the first is freed.
        EXPECT_NE(factory.record.executed[1], factory.record.executed[0]);

        property.SetValue(CNumberPropertyValue(2));
        EXPECT_EQ(Number(property.GetValue()).number, 2);
        EXPECT_EQ(Number(property.GetValue()).attachedTo, "Meter");

        EXPECT_EQ(log.entries, Strings({"changed", "set", "set", "changed", "set"}));
        EXPECT_EQ(factory.record.destroyed, 0);
    }
    EXPECT_EQ(factory.record.destroyed, 1) << "the init object goes with the property";
}

// The factory gives no init object in its first two calls and one in the third. So the second
// store of 1 leaves the held object alone, while the third, equally without a change event,
// replaces it with a prepared copy.
TEST(CaptureCustomPropertyTest, FactoryWithoutInitObjectIsAskedAgainAtEveryStore)
{
    CRecordingInitFactory factory(3);
    CCaptureCustomProperty property(&factory);
    CEventLog log;
    log.Listen(property.GetValueChangedEvent(), "changed");

    property.SetValue(CNumberPropertyValue(1));
    const IDynamicPropertyValue* held = &property.GetValue();
    property.SetValue(CNumberPropertyValue(1));
    EXPECT_EQ(factory.calls, 2);
    EXPECT_EQ(&property.GetValue(), held) << "without init object an equal value changes nothing";
    EXPECT_TRUE(factory.record.executed.empty());

    property.SetValue(CNumberPropertyValue(1));
    EXPECT_EQ(factory.calls, 3);
    EXPECT_EQ(factory.record.created, 1);
    ASSERT_EQ(factory.record.executed.size(), 1u);
    EXPECT_EQ(factory.record.executed[0], &property.GetValue());

    property.SetValue(CNumberPropertyValue(4));
    EXPECT_EQ(factory.calls, 3) << "once there is an init object the factory is left alone";
    // One event for the first 1 and one for the 4; the two equal stores between them raise none.
    EXPECT_EQ(log.entries, Strings({"changed", "changed"}));
}

// A raw store raises "changed" but not "set", and does not even ask the factory for an init
// object.
TEST(CaptureCustomPropertyTest, RawStoreBypassesTheInitObject)
{
    CRecordingInitFactory factory;
    CCaptureCustomProperty property(&factory);
    CEventLog log;
    log.Listen(property.GetValueChangedEvent(), "changed");
    log.Listen(property.GetSetEvent(), "set");

    property.SetRawValue(CNumberPropertyValue(5));

    EXPECT_EQ(factory.calls, 0);
    EXPECT_EQ(Number(property.GetValue()).number, 5);
    EXPECT_EQ(log.entries, Strings({"changed"}));
}

// Such a value has no text form: writing text raises no event and makes no init object, and
// reading it gives the descriptor's name, which is an empty string and not null while no name is
// set.
TEST(CaptureCustomPropertyTest, TextInputIsIgnoredAndTextIsTheName)
{
    CRecordingInitFactory factory;
    CCaptureCustomProperty property(&factory);
    CEventLog log;
    log.Listen(property.GetValueChangedEvent(), "changed");
    log.Listen(property.GetSetEvent(), "set");

    property.SetValueFromText("7");

    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(factory.calls, 0);
    EXPECT_EQ(OwnedText(property.GetValueAsText()), "");
    property.GetInfo().SetName("Spectrum");
    EXPECT_EQ(OwnedText(property.GetValueAsText()), "Spectrum");
}

} // namespace
