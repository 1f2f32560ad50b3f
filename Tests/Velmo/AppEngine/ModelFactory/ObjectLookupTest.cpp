/*
 * Checks the functions that find an object of a wanted kind by its id, and the fixed words they
 * log when they can't. Each case runs against a fresh model holding one param and one string.
 * Every lookup is made twice, silently and then with reporting, and must give the same answer both
 * times. An id that doesn't exist and an object of another kind have different messages.
 */
#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CaptureString.h"

namespace
{

using namespace Velmo;
using Dictionary = AppEngine::IConstAppObjectsDictionary;

struct SLookupCase
{
    const char* name;
    // Returns void* so that lookups with different result types fit into one table; the test only
    // asks whether it is null.
    std::function<void*(const Dictionary&, const char*, bool)> lookup;
    const char* id;
    bool found;
    const char* error;
};

class ObjectLookup : public testing::TestWithParam<SLookupCase>
{
};

TEST_P(ObjectLookup, FindsTheKindOrReportsWithFixedWords)
{
    const SLookupCase& c = GetParam();
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinModel model(nullptr, nullptr);
    model.SetMessageLog(&log);
    ASSERT_TRUE(model.AddParam("gain", new DataModel::Objects::CCaptureParam(), nullptr, 1));
    ASSERT_TRUE(model.AddString("title", new DataModel::Objects::CCaptureString(""), nullptr, 1));

    for (bool report : {false, true})
    {
        // Each round starts with an empty log, so that text holds the messages of this one lookup.
        log.ClearMessages();
        EXPECT_EQ(c.lookup(model.GetObjects(), c.id, report) != nullptr, c.found) << report;
        std::string text;
        for (const auto& entry : log.GetEntries())
        {
            EXPECT_EQ(entry.type, 0);
            text += entry.text.GetCString();
        }
        // All messages are joined before comparing, so a second one would fail the case too, and
        // without reporting there may be none.
        EXPECT_EQ(text, report ? c.error : "");
    }
}

// Wraps a lookup in a lambda, which turns its typed pointer into void*.
#define LOOKUP(F) [](const Dictionary& d, const char* id, bool r) -> void* { return AppEngine::F(d, id, r); }

// The param gain is found both as writable and as read only, and GetDynamicObjectById takes any
// kind, so it can only fail on a missing id.
const SLookupCase lookupCases[] = {
    {"Param", LOOKUP(GetParamById), "gain", true, ""},
    {"ConstParamOfWritable", LOOKUP(GetConstParamById), "gain", true, ""},
    {"String", LOOKUP(GetStringById), "title", true, ""},
    {"Missing", LOOKUP(GetParamById), "nope", false, "nope: Unknown identifier (object does not exist)."},
    {"EmptyId", LOOKUP(GetCurveById), "", false, ": Unknown identifier (object does not exist)."},
    {"StringAsParam", LOOKUP(GetParamById), "title", false,
     "title: Unknown parameter identifier (wrong object type)."},
    {"ParamAsConstString", LOOKUP(GetConstStringById), "gain", false,
     "gain: Unknown read only string identifier (wrong object type)."},
    {"ParamAsAction", LOOKUP(GetActionById), "gain", false,
     "gain: Unknown action identifier (wrong object type)."},
    {"ParamAsModel", LOOKUP(GetModelById), "gain", false, "gain: Unknown model identifier (wrong object type)."},
    {"AnyObject", LOOKUP(GetDynamicObjectById), "title", true, ""},
    {"AnyObjectMissing", LOOKUP(GetDynamicObjectById), "x", false, "x: Unknown identifier (object does not exist)."},
};

#undef LOOKUP

// The first field becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, ObjectLookup, testing::ValuesIn(lookupCases),
                         [](const testing::TestParamInfo<SLookupCase>& info) { return std::string(info.param.name); });

} // namespace
