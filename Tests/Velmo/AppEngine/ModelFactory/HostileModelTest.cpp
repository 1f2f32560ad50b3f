// Model texts written to hurt: each is read through both passes and built; the result and
// the first error are fixed, nothing crashes or hangs.

#include <gtest/gtest.h>

#include <string>

#include "ModelFromText.h"

namespace
{

using namespace Velmo;

// A count of zero or less skips the loop and gives an empty string; Repeat("x;", 3) gives
// "x;x;x;".
std::string Repeat(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// One model body with the outcome it must have. The two expectations are independent:
// SameIdInEveryItem is built with ok true although an error is logged.
struct SHostileCase
{
    const char* name;
    std::string body;
    // Passed through the fixture to ParseModel. Rows that set it also run the pass that gathers
    // the needed names before the objects are made.
    bool preParse;
    bool ok;
    // Empty has two meanings, chosen by ok: with ok true the log must hold no error, with ok false
    // some error is required but its words are left open.
    std::string firstError; // "" for none
};

// Every row is built in its own model. A crash or an endless loop shows up as a test run that dies
// or never ends, so only the result and the first error are compared.
TEST(HostileModels, EndWithAClearResult)
{
    // 20000 items of two characters each, 40000 characters in all, and every item names an object
    // the model doesn't have.
    const std::string longList = Repeat("x;", 20000);
    const SHostileCase cases[] = {
        {"CyclicLinks",
         "<PARAM id='a'/><PARAM id='b'/><PARAM_LINK from='a' to='b'/><PARAM_LINK from='b' to='a'/>"
         "<PARAM_CONNECTION id1='a' id2='a'/>",
         false, true, ""},
        {"UnknownIds", "<PARAM_LINK from='nowhere' to='nothing'/>", false, false,
         "nowhere: Unknown identifier (object does not exist)."},
        {"WrongKinds", "<STRING id='s'/><PARAM_LINK from='s' to='s'/>", false, false,
         "s: Unknown read only parameter identifier (wrong object type)."},
        {"FormulaErrors", "<FORMULA_PARAM id='f' formula='((((('/>", true, false,
         "f: cannot create object (invalid formula)"},
        {"LinkFormulaError", "<PARAM id='a'/><PARAM_LINK from='a' to='a' formula='x+'/>", false, false,
         "Cannot create curve for link, invalid formula."},
        {"HugeRepeat", "<REPEAT count='100000000'><PARAM id='p$index$'/></REPEAT>", false, false, ""},
        {"HugeIdLists", "<REQUIRED_OBJECTS object_ids='" + longList + "'/><PERSISTENT_OBJECTS object_ids='" +
                            longList + "'/>",
         true, true, ""},
        {"DuplicateIds", Repeat("<PARAM id='same' type='enumeration' enum_values='a;b'/>", 50), false, false,
         "'same.enum_values' : this object identifier already exists, use another identifier."},
        {"HugeNumbers",
         "<PARAM id='p' min='1e308' max='-1e308' default='nan' refresh_time_ms='1e20'/>"
         "<TIMER id='t' refresh_time_ms='-99999999999'/><PARAM_ANIMATOR id='a' param_id='p' duration_ms='1e30'/>",
         false, true, ""},
        {"UnknownActionType", "<ACTION type='../../etc' id='a'/>", true, false, "../../etc: unkown action type"},
        {"DeepNesting", Repeat("<GROUP_X>", 300) + Repeat("</GROUP_X>", 300), false, false, ""},
        {"NotXml", "<PARAM id='a'", false, false, ""},
        {"GroupsOfEverythingByPattern",
         "<PARAM id='a'/><GROUP id='g' object_ids='*;*;?*' object_aliases='x*;;**'/><GROUP id='h' object_ids='*'/>",
         false, false, "Cannot create group with empty alias."},
        {"HugeGroupPatternList", "<GROUP id='g' object_ids='" + Repeat("*;", 2000) + "*'/>", false, true, ""},
        {"HugeCollectionCounts",
         "<COLLECTION id='c' count='2000000000' min_count='2000000000'/>"
         "<COLLECTION id='d' count='1' max_count='99999999' preprocess_all='true' persistent='1'>"
         "<PARAM id='$item_id$.p$item_index$' persistent='1'/></COLLECTION>",
         true, true, ""},
        {"SameIdInEveryItem", "<COLLECTION id='c' count='3'><PARAM id='fixed'/></COLLECTION>", false, true,
         "'fixed.value_changed' : this object identifier already exists, use another identifier."},
        {"UnknownSelectorTargets", "<PARAM_SELECTOR id='s' param_ids='x;y'/>", false, false,
         "x: Unknown identifier (object does not exist)."},
        {"UnknownForEachSource", "<FOREACH collection_id='nowhere'><PARAM id='$item_id$.a'/></FOREACH>", false, false,
         "nowhere: Unknown identifier (object does not exist)."},
        {"SelectorOfItself", "<PARAM_SELECTOR id='s' param_ids='s;s.selected_index'/>", false, true, ""},
    };
    for (const SHostileCase& c : cases)
    {
        // Made anew for each row, so neither ids nor log entries of one case can reach the next.
        // The constructor writes the file and parses it, and the result is ready in ok.
        Tests::SModelFromText skin(c.body, c.preParse);
        EXPECT_EQ(skin.ok, c.ok) << c.name;
        std::string first;
        // Type 0 marks an error. Only the first is kept, because later ones may merely follow from
        // it, such as the closing text that the parsing failed.
        for (const auto& entry : skin.log.GetEntries())
            if (entry.type == 0)
            {
                first = entry.text.GetCString();
                break;
            }
        // UnknownIds is compared word for word, NotXml only has to report something, and
        // CyclicLinks must have left first empty.
        if (!c.firstError.empty())
            EXPECT_EQ(first, c.firstError) << c.name;
        else if (!c.ok)
            EXPECT_FALSE(first.empty()) << c.name;
        else
            EXPECT_EQ(first, "") << c.name;
    }
}

} // namespace
