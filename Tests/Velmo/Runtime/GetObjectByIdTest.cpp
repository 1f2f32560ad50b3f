/*
 * Checks that looking an object up by id in a dictionary gives the requested interface, or gives
 * null and logs one message that tells why. One dictionary with a single object serves a table of
 * cases: each row sets the id, the interface asked for, the type word and whether a log is passed.
 * The loop compares the returned pointer and the log with the row. A last lookup then uses the
 * returned interface.
 */
#include "Velmo/Runtime/GetObjectById.h"

#include <gtest/gtest.h>

#include <string>

#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/Runtime/DynamicObjectsDictionary.h"

using Velmo::CoreUtilities::CMemMessageLog;
using Velmo::Runtime::CDynamicObject;
using Velmo::Runtime::CDynamicObjectsDictionary;
using Velmo::Runtime::GetObjectById;

namespace {

class IGain
{
public:
    static constexpr char InterfaceId[] = "{6A0F2C55-1D3B-4C1A-9E77-3B2D5C4E6F70}";
    virtual double Get() const = 0;
    virtual ~IGain() = default;
};

class IName
{
public:
    static constexpr char InterfaceId[] = "{7B1E3D66-2E4C-4D2B-8F88-4C3E6D5F7A81}";
    virtual ~IName() = default;
};

class CGain : public IGain
{
public:
    double Get() const override { return 0.5; }
};

} // namespace

TEST(GetObjectById, FindsTheInterfaceOrLogsWhyNot)
{
    CGain gain;
    CDynamicObjectsDictionary dictionary;
    auto* object = new CDynamicObject(1);
    // IGain is the one interface added, so asking for IName finds the object but fails on its
    // type.
    object->AddInterface<IGain>(&gain, 0);
    dictionary.Add("Out Gain", object, 1);

    struct Case
    {
        const char* label;
        const char* id;
        bool asName; // look for IName, which the object lacks
        bool withLog;
        const char* typeWord;
        bool found;
        const char* message; // null: nothing logged
    };
    // Ids differ by letter case: "Out gain" misses the stored "Out Gain". A null id leaves the
    // text before the colon empty. The type word shows up in the wrong-type message but not in the
    // one for an absent id.
    const Case cases[] = {
        {"found", "Out Gain", false, true, "param", true, nullptr},
        {"absent id", "Out gain", false, true, "param", false, "Out gain: Unknown identifier (object does not exist)."},
        {"null id", nullptr, false, true, "param", false, ": Unknown identifier (object does not exist)."},
        {"wrong type", "Out Gain", true, true, "writable string", false,
         "Out Gain: Unknown writable string identifier (wrong object type)."},
        {"wrong type, another word", "Out Gain", true, true, "property", false,
         "Out Gain: Unknown property identifier (wrong object type)."},
        {"absent id without log", "nothing", false, false, "param", false, nullptr},
        {"wrong type without log", "Out Gain", true, false, "string", false, nullptr},
    };
    for (const Case& c : cases)
    {
        // A new log for each row keeps earlier messages out of the count.
        CMemMessageLog log;
        Velmo::Core::IMessageLog* logArg = c.withLog ? &log : nullptr;
        // Both results are cast to void* because the conditional operator finds no common type for
        // IName* and IGain*.
        const void* result = c.asName ? static_cast<void*>(GetObjectById<IName>(dictionary, c.id, logArg, c.typeWord))
                                      : static_cast<void*>(GetObjectById<IGain>(dictionary, c.id, logArg, c.typeWord));
        EXPECT_EQ(result != nullptr, c.found) << c.label;
        if (c.message == nullptr)
        {
            EXPECT_TRUE(log.GetEntries().empty()) << c.label;
            continue;
        }
        // This must stop the test on failure, since the next lines read entry 0.
        ASSERT_EQ(log.GetEntries().size(), 1u) << c.label;
        EXPECT_EQ(std::string(log.GetEntries()[0].text.GetCString()), c.message) << c.label;
        EXPECT_EQ(log.GetEntries()[0].type, 0) << c.label;
        EXPECT_EQ(log.GetEntries()[0].level, 0u) << c.label;
    }
    // The table tests pointers for null only; calling Get shows that this one really leads to the
    // CGain.
    IGain* found = GetObjectById<IGain>(dictionary, "Out Gain", nullptr, "param");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Get(), 0.5);
}
