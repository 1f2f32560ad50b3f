/*
 * Checks how CModelState is written to XML, read back, copied and cleared, without any live model.
 * Write turns a state into compact text and Read parses text into a state, so most tests compare
 * texts or look at the lists after a read. Tables of cases cover the format versions, the
 * re-reading of lists that already hold items, and stored counts that the stream cannot back up.
 * The stream's partial flag decides in many of them whether missing data clears, fails or leaves
 * the old content alone.
 */
#include "Support/CaseName.h"
#include "Velmo/AppEngine/ModelState.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "Velmo/DataModel/Objects/EmptyDynamicPropertyValue.h"
#include "Velmo/Math/ConstantBinaryFunction.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Serialization/XmlBaseDataObject.h"
#include "Velmo/Serialization/XmlDataObject.h"

namespace {

using Velmo::AppEngine::CModelState;
using Velmo::DataModel::Objects::CEmptyDynamicPropertyValue;
using Velmo::DataModel::Objects::ICustomPropertyInit;
using Velmo::DataModel::Objects::ICustomPropertyInitFactory;
using Velmo::DataModel::Objects::IConstCustomPropertyInfo;
using Velmo::DataModel::Objects::IDynamicPropertyValue;
using Velmo::Math::CConstantFunction;
using Velmo::Serialization::CXmlBaseDataObject;
using Velmo::Serialization::CXmlDataObject;

// Write cuts this many characters off the front of the text, so the length has to match the
// declaration that ToString puts there.
constexpr char Declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The compact text of a state written as the root element "state".
std::string Write(const CModelState& state, bool* written = nullptr)
{
    CXmlDataObject document("state", CXmlBaseDataObject::ModeAttributes);
    const bool result = state.Serialize(document);
    // The result of Serialize is handed out instead of asserted here, so a test can check it next
    // to the text.
    if (written != nullptr)
        *written = result;
    char* text = nullptr;
    EXPECT_TRUE(document.ToString(&text));
    std::string out(text);
    delete[] text;
    // The start is removed by length only, without comparing it with `Declaration`; a different
    // header would show as a mismatch in the tests that compare texts.
    return out.substr(std::strlen(Declaration));
}

// Reads `xml` (the "state" element) into `state` through a stream of the given partial flag.
bool Read(CModelState& state, const std::string& xml, bool partial = false,
          const Velmo::Containers::IConstNamedAttributes* context = nullptr)
{
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    // The stream works on elements owned by `document`, and both end with this function. What the
    // state keeps from the read must therefore be its own.
    CXmlBaseDataObject stream(document.RootElement(), CXmlBaseDataObject::ModeAttributes, context, partial);
    return state.DeSerialize(stream);
}

// Keeps the order of the list, so the comparisons also check how a read has sorted the items.
std::vector<std::string> ParamNames(const CModelState& state)
{
    std::vector<std::string> names;
    for (const auto& item : state.GetParams())
        names.emplace_back(item.name.GetCString());
    return names;
}

std::vector<double> ParamValues(const CModelState& state)
{
    std::vector<double> values;
    for (const auto& item : state.GetParams())
        values.push_back(item.value);
    return values;
}

// Appends without sorting or looking for the name, so the caller decides the order and may add
// duplicates.
void AddParam(CModelState& state, const char* name, double value)
{
    state.GetParams().emplace_back(name, value);
}

// The state of a small skin model: a parameter, a string, a collection count, an object group
// and the metadata of the parameter.
CModelState MakeSkinState()
{
    CModelState state;
    AddParam(state, "gain", 0.5);
    state.GetStrings().emplace_back("title", "Lead");
    state.GetCollectionCounts().emplace_back("bands.count", 3);
    CModelState group;
    AddParam(group, "freq", 1000);
    state.GetGroups().emplace_back("eq", group);
    CModelState meta;
    meta.GetStrings().emplace_back("display_name", "Gain");
    state.GetMeta().emplace_back("gain.meta", meta);
    return state;
}

// The stored form of MakeSkinState, spelled out. Items are numbered from 0 behind a letter for
// their list, and the count attribute uses the same letter. A nested state sits in a "value"
// element with a version of its own, and empty lists are left out.
const std::string SkinStateText =
    "<state version=\"5\">"
    "<params pCount=\"1\"><p0 name=\"gain\" value=\"0.5\"/></params>"
    "<strings sCount=\"1\"><s0 name=\"title\" value=\"Lead\"/></strings>"
    "<collectionCounts cCount=\"1\"><c0 name=\"bands.count\" value=\"3\"/></collectionCounts>"
    "<groups gCount=\"1\"><g0 name=\"eq\"><value version=\"5\">"
    "<params pCount=\"1\"><p0 name=\"freq\" value=\"1000\"/></params></value></g0></groups>"
    "<meta mCount=\"1\"><m0 name=\"gain.meta\"><value version=\"5\">"
    "<strings sCount=\"1\"><s0 name=\"display_name\" value=\"Gain\"/></strings></value></m0></meta>"
    "</state>";

TEST(ModelStateTest, WritesTheStoredFormOfASkinModel)
{
    bool written = false;
    EXPECT_EQ(Write(MakeSkinState(), &written), SkinStateText);
    EXPECT_TRUE(written);
}

// Lists without items leave no element behind, so the version is all that remains.
TEST(ModelStateTest, EmptyStateWritesOnlyItsVersion)
{
    EXPECT_EQ(Write(CModelState()), "<state version=\"5\"/>");
}

// Comparing the text again covers the whole state, while the checks below it confirm that the
// nested values really arrived in the group and metadata states.
TEST(ModelStateTest, ReadsTheStoredFormBackToTheSameText)
{
    CModelState state;
    ASSERT_TRUE(Read(state, SkinStateText));
    EXPECT_EQ(Write(state), SkinStateText);
    ASSERT_EQ(state.GetGroups().size(), 1u);
    EXPECT_EQ(ParamValues(state.GetGroups().front().value), std::vector<double>{1000});
    ASSERT_EQ(state.GetMeta().size(), 1u);
    EXPECT_STREQ(state.GetMeta().front().value.GetStrings().front().value.GetCString(), "Gain");
}

// Curves and properties are stored with their class, so a read can create the same type again. The
// null curve has to survive the trip as a null item and must not be dropped.
TEST(ModelStateTest, TypedValuesRoundTripThroughTheirClass)
{
    CModelState state;
    state.GetCurves().emplace_back("shape", new CConstantFunction(0.25));
    state.GetCurves().emplace_back("none", nullptr);
    state.GetProperties().emplace_back("blob", new CEmptyDynamicPropertyValue());

    CModelState copy;
    ASSERT_TRUE(Read(copy, Write(state)));
    ASSERT_EQ(copy.GetCurves().size(), 2u);
    // Sorted by name: "none" before "shape".
    EXPECT_EQ(copy.GetCurves().front().GetObject(), nullptr);
    auto* shape = dynamic_cast<CConstantFunction*>(copy.GetCurves().back().GetObject());
    ASSERT_NE(shape, nullptr);
    // The function is constant, so any argument would do; 7 simply differs from the 0 used
    // elsewhere.
    EXPECT_DOUBLE_EQ(shape->Evaluate(7), 0.25);
    ASSERT_EQ(copy.GetProperties().size(), 1u);
    EXPECT_NE(dynamic_cast<CEmptyDynamicPropertyValue*>(copy.GetProperties().front().GetObject()), nullptr);
    // The read sorted the copy, while `state` still holds "shape" before "none". It has to be
    // sorted too before the texts can match.
    state.SortLists();
    EXPECT_EQ(Write(copy), Write(state));
}

// Which lists a stream admits by its version, read into a state whose lists all hold one
// item: a list that is read is replaced by the stored one, a list that is not keeps its item.
struct SVersionCase
{
    const char* version; // null: no "version"
    bool partial;
    // Whether each list is expected to be taken from the stream. Parameters have no flag because
    // each version reads them.
    bool counts, properties, groups, meta;
};

class ModelStateVersionTest : public testing::TestWithParam<SVersionCase>
{
};

// For properties, groups and metadata the stream stores empty lists, so an empty list afterwards
// means it was read and a remaining "old" item means it was ignored. The collection counts store
// one item and are told apart by its name.
TEST_P(ModelStateVersionTest, ReadsOnlyTheListsItsVersionKnows)
{
    const SVersionCase& c = GetParam();
    // The leading space belongs to the attribute, so a case without a version yields a plain
    // "<state>".
    const std::string version = c.version != nullptr ? std::string(" version=\"") + c.version + "\"" : "";
    const std::string xml = "<state" + version +
                            ">"
                            "<params pCount=\"1\"><p0 name=\"p\" value=\"2\"/></params>"
                            "<collectionCounts cCount=\"1\"><c0 name=\"stored.count\" value=\"2\"/></collectionCounts>"
                            "<properties pCount=\"0\"/>"
                            "<groups gCount=\"0\"/>"
                            "<meta mCount=\"0\"/>"
                            "</state>";
    CModelState state;
    AddParam(state, "old", 1);
    state.GetCollectionCounts().emplace_back("old.count", 1);
    state.GetProperties().emplace_back("old", new CEmptyDynamicPropertyValue());
    state.GetGroups().emplace_back("old", CModelState());
    state.GetMeta().emplace_back("old.meta", CModelState());

    EXPECT_TRUE(Read(state, xml, c.partial));
    EXPECT_EQ(ParamNames(state), std::vector<std::string>{"p"});
    ASSERT_EQ(state.GetCollectionCounts().size(), 1u);
    EXPECT_STREQ(state.GetCollectionCounts().front().name.GetCString(), c.counts ? "stored.count" : "old.count");
    EXPECT_EQ(state.GetProperties().empty(), c.properties);
    EXPECT_EQ(state.GetGroups().empty(), c.groups);
    EXPECT_EQ(state.GetMeta().empty(), c.meta);
    EXPECT_EQ(state.IsPartial(), c.partial);
}

// Each version adds one list: counts from 2, properties from 3, groups from 4 and metadata from 5.
// The last case shows that a partial stream is read in full, even with version 1.
INSTANTIATE_TEST_SUITE_P(Versions, ModelStateVersionTest,
                         testing::Values(SVersionCase{nullptr, false, false, false, false, false},
                                         SVersionCase{"1", false, false, false, false, false},
                                         SVersionCase{"2", false, true, false, false, false},
                                         SVersionCase{"3", false, true, true, false, false},
                                         SVersionCase{"4", false, true, true, true, false},
                                         SVersionCase{"5", false, true, true, true, true},
                                         SVersionCase{"1", true, true, true, true, true}), Velmo::Tests::CaseName());

// In a complete stream a missing list stands for an empty one, so the curve goes. In a partial
// stream it means nothing was said about the list, so the curve stays. Neither counts as a
// failure.
TEST(ModelStateTest, MissingListEmptiesACompleteStateAndKeepsAPartialOne)
{
    for (const bool partial : {false, true})
    {
        CModelState state;
        state.GetCurves().emplace_back("kept", new CConstantFunction(1));
        EXPECT_TRUE(Read(state, "<state version=\"5\"/>", partial));
        EXPECT_EQ(state.GetCurves().size(), partial ? 1u : 0u) << "partial " << partial;
    }
}

// Re-reading a list of existing items: the stored count decides the final size.
struct SListCase
{
    std::size_t items; // held before the read
    const char* text;
    bool partial;
    // The expected result of the read. The lists are compared even when it is false, since a
    // failed read may already have changed some items.
    bool result;
    std::vector<std::string> names;
    std::vector<double> values;
};

class ModelStateListTest : public testing::TestWithParam<SListCase>
{
};

TEST_P(ModelStateListTest, ReusesAppendsAndRemovesItems)
{
    const SListCase& c = GetParam();
    CModelState state;
    // The value 9 marks items that the read did not touch, because no stored item uses it.
    for (const char* name : {"a", "b", "c", "d", "e"})
        AddParam(state, name, 9);
    // Cuts the five items down to the number the case asks for; a case with 1 starts with just
    // "a".
    state.GetParams().resize(c.items);
    EXPECT_EQ(Read(state, c.text, c.partial), c.result);
    EXPECT_EQ(ParamNames(state), c.names);
    EXPECT_EQ(ParamValues(state), c.values);
}

// Results are listed in sorted order. In the partial case without a count, the stored item p1
// overwrites the second item, "b", with "y" and 2; sorting then moves it to the end, which gives
// a, c, d, e, y.
INSTANTIATE_TEST_SUITE_P(
    Lists, ModelStateListTest,
    testing::Values(
        // Three stored into five: the first three are read in place, the last two go.
        SListCase{5, "<state version=\"5\"><params pCount=\"3\"><p0 name=\"x\" value=\"1\"/><p1 name=\"y\" value=\"2\"/>"
                  "<p2 name=\"z\" value=\"3\"/></params></state>",
                  false, true, {"x", "y", "z"}, {1, 2, 3}},
        // Three stored into one: it is read in place and two are appended.
        SListCase{1, "<state version=\"5\"><params pCount=\"3\"><p0 name=\"x\" value=\"1\"/>"
                  "<p1 name=\"y\" value=\"2\"/><p2 name=\"z\" value=\"3\"/></params></state>",
                  false, true, {"x", "y", "z"}, {1, 2, 3}},
        // No count: a complete stream fails and leaves the list alone...
        SListCase{5, "<state version=\"5\"><params><p0 name=\"x\" value=\"1\"/></params></state>", false, false,
                  {"a", "b", "c", "d", "e"}, {9, 9, 9, 9, 9}},
        // ...a partial one re-reads the items it has at the current count.
        SListCase{5, "<state version=\"5\"><params><p1 name=\"y\" value=\"2\"/></params></state>", true, true,
                  {"a", "c", "d", "e", "y"}, {9, 9, 9, 9, 2}},
        // A count of 0 empties the list.
        SListCase{5, "<state version=\"5\"><params pCount=\"0\"/></state>", false, true, {}, {}},
        // A complete stream that lacks an item keeps the items before it and fails.
        SListCase{1, "<state version=\"5\"><params pCount=\"3\"><p0 name=\"x\" value=\"1\"/>"
                  "<p2 name=\"z\" value=\"3\"/></params></state>",
                  false, false, {"x"}, {1}}), Velmo::Tests::CaseName());

// Stored counts are outside input: no count may make the list grow beyond what the stream
// holds, or be taken at all when it cannot be a count.
struct SCountCase
{
    // Kept as text so that it goes into the XML exactly as written, including values that cannot
    // be a count.
    const char* count;
    bool partial;
};

class ModelStateCountTest : public testing::TestWithParam<SCountCase>
{
};

// The stream holds one item, whatever its count claims. A complete read must fail and a partial
// one must succeed, and in both cases the list ends with one item.
TEST_P(ModelStateCountTest, RefusesCountsTheStreamDoesNotHold)
{
    const SCountCase& c = GetParam();
    CModelState state;
    AddParam(state, "a", 1);
    const std::string xml = std::string("<state version=\"5\"><params pCount=\"") + c.count +
                            "\"><p0 name=\"x\" value=\"5\"/></params></state>";
    EXPECT_EQ(Read(state, xml, c.partial), c.partial);
    // At most the one stored item; never millions of empty ones.
    ASSERT_EQ(state.GetParams().size(), 1u);
}

// Covers a negative count, the largest 32-bit signed value and a plausible but far too large one,
// each for a complete and a partial stream.
INSTANTIATE_TEST_SUITE_P(Counts, ModelStateCountTest,
                         testing::Values(SCountCase{"-1", false}, SCountCase{"-1", true},
                                         SCountCase{"2147483647", false}, SCountCase{"2147483647", true},
                                         SCountCase{"1000000", false}, SCountCase{"1000000", true}), Velmo::Tests::CaseName());

// The order goes by unsigned bytes: the empty name first, then "Z" (0x5A), "a" (0x61) and the name
// starting with 0xC3. Compared as signed characters, that last one would come before the letters.
// The two items named "a" keep their stored order, so value 1 stays ahead of 3.
TEST(ModelStateTest, SortsByNameBytewiseKeepingTheOrderOfEqualNames)
{
    CModelState state;
    ASSERT_TRUE(Read(state, "<state version=\"5\"><params pCount=\"5\">"
                            "<p0 name=\"a\" value=\"1\"/><p1 name=\"Z\" value=\"2\"/><p2 name=\"a\" value=\"3\"/>"
                            "<p3 name=\"\" value=\"4\"/><p4 name=\"\xC3\xA9\" value=\"5\"/></params></state>"));
    EXPECT_EQ(ParamNames(state), (std::vector<std::string>{"", "Z", "a", "a", "\xC3\xA9"}));
    EXPECT_EQ(ParamValues(state), (std::vector<double>{4, 2, 1, 3, 5}));
}

// An item that is present but has no value resets the curve to null in a complete stream, which
// also makes the read fail. A partial stream keeps the old curve and succeeds.
TEST(ModelStateTest, TypedItemWithoutValueBecomesNullOnlyInACompleteStream)
{
    for (const bool partial : {false, true})
    {
        CModelState state;
        state.GetCurves().emplace_back("c", new CConstantFunction(1));
        EXPECT_EQ(Read(state, "<state version=\"5\"><curves cCount=\"1\"><c0 name=\"c\"/></curves></state>", partial),
                  partial);
        ASSERT_EQ(state.GetCurves().size(), 1u);
        EXPECT_EQ(state.GetCurves().front().GetObject() != nullptr, partial) << "partial " << partial;
    }
}

// A copy has to own its nested states and typed values. The test first changes plain values in the
// original, then reads new typed values into it, and expects both the copy-constructed and the
// assigned state to keep the old ones.
TEST(ModelStateTest, CopiedByValueOwningTypedValues)
{
    CModelState state = MakeSkinState();
    state.GetCurves().emplace_back("shape", new CConstantFunction(2));
    state.GetSurfaces().emplace_back("plane", new Velmo::Math::CConstantBinaryFunction(3));
    state.SetPartial(true);
    state.SetInitializersApplied(true);
    state.GetContext().SetValue("ApplicativeContext", "Preset");

    const CModelState copy(state);
    CModelState assigned;
    assigned = state;
    state.GetParams().front().value = 7;
    state.GetGroups().front().value.GetParams().front().value = 7;
    EXPECT_EQ(ParamValues(copy), std::vector<double>{0.5});
    EXPECT_EQ(ParamValues(copy.GetGroups().front().value), std::vector<double>{1000});
    EXPECT_TRUE(copy.IsPartial());
    EXPECT_TRUE(copy.AreInitializersApplied());
    EXPECT_STREQ(copy.GetContext().GetValue("ApplicativeContext"), "Preset");

    // Values read later into the original (in place: same classes) stay out of the copies.
    CModelState later;
    later.GetCurves().emplace_back("shape", new CConstantFunction(5));
    later.GetSurfaces().emplace_back("plane", new Velmo::Math::CConstantBinaryFunction(6));
    state.SetPartial(false);
    // Read as partial, so the lists that `later` lacks stay in place. The classes match, so the
    // existing objects may be updated in place; a copy that shared them would then show 5 instead
    // of 2.
    ASSERT_TRUE(Read(state, Write(later), true));
    EXPECT_DOUBLE_EQ(state.GetCurves().front().GetObject()->Evaluate(0), 5);
    // The cast gives both pointers the same type, which the braced list needs.
    for (const CModelState* kept : {&copy, static_cast<const CModelState*>(&assigned)})
    {
        EXPECT_NE(kept->GetCurves().front().GetObject(), state.GetCurves().front().GetObject());
        EXPECT_DOUBLE_EQ(kept->GetCurves().front().GetObject()->Evaluate(0), 2);
        EXPECT_DOUBLE_EQ(kept->GetSurfaces().front().GetObject()->Evaluate(0, 0), 3);
    }
}

// A read replaces the state's context with that of the stream, so a stream without one also
// removes the earlier "Preset". Clear then empties the lists and resets the partial flag.
TEST(ModelStateTest, ReadingTakesTheStreamContextAndClearResetsAll)
{
    Velmo::Containers::CNamedAttributes context;
    context.SetValue("ApplicativeContext", "Preset");
    CModelState state;
    ASSERT_TRUE(Read(state, SkinStateText, true, &context));
    EXPECT_STREQ(state.GetContext().GetValue("ApplicativeContext"), "Preset");

    ASSERT_TRUE(Read(state, SkinStateText));
    EXPECT_EQ(state.GetContext().GetValue("ApplicativeContext"), nullptr);

    state.SetPartial(true);
    state.Clear();
    EXPECT_EQ(Write(state), "<state version=\"5\"/>");
    EXPECT_FALSE(state.IsPartial());
}

// Post-create callbacks that count their runs and the values they saw.
struct SInitLog
{
    int created = 0;
    int executed = 0;
    int destroyed = 0;
};

// Construction and destruction are counted as well as runs, which lets the test follow who owns
// the callbacks. The log is held by reference and has to outlive each callback.
class CCountingInit : public ICustomPropertyInit
{
public:
    explicit CCountingInit(SInitLog& log) : m_log(log) { ++m_log.created; }
    ~CCountingInit() override { ++m_log.destroyed; }
    void Connect(const IConstCustomPropertyInfo&) override {}
    void Execute(IDynamicPropertyValue* value) override
    {
        // A call with a null value does not count as a run, so `executed` proves that the callback
        // was given a real value.
        if (value != nullptr)
            ++m_log.executed;
    }

private:
    SInitLog& m_log;
};

class CCountingInitFactory : public ICustomPropertyInitFactory
{
public:
    ICustomPropertyInit* Create() override { return new CCountingInit(log); }
    // The callbacks write to this log even when they are destroyed, so the factory must live
    // longer than any state that uses it.
    SInitLog log;
};

// Follows the callbacks of one outer and one nested property through reading, resetting and
// changing the initializer. Each step creates or destroys them in pairs, which shows that it
// reaches the nested state too.
TEST(ModelStateTest, PropertyInitializerPreparesValuesCreatedWhileReading)
{
    // The stored text comes from states without an initializer, so the counts below start with the
    // read itself.
    const std::string xml = [] {
        CModelState stored;
        stored.GetProperties().emplace_back("blob", new CEmptyDynamicPropertyValue());
        CModelState group;
        group.GetProperties().emplace_back("inner", new CEmptyDynamicPropertyValue());
        stored.GetGroups().emplace_back("g", group);
        return Write(stored);
    }();

    CCountingInitFactory initializer;
    {
        // The inner scope destroys the state before the last check, while the factory and its log
        // live on.
        CModelState state(&initializer);
        ASSERT_TRUE(Read(state, xml));
        // One callback per property item, the nested one included; each ran on its new value.
        EXPECT_EQ(initializer.log.created, 2);
        EXPECT_EQ(initializer.log.executed, 2);
        EXPECT_NE(state.GetProperties().front().GetCommand(), nullptr);
        EXPECT_EQ(state.GetGroups().front().value.GetPropertyInitializer(), &initializer);

        // Set by hand on both levels, so the checks below can show that the reset clears the
        // nested flag along with the outer one.
        state.SetInitializersApplied(true);
        state.GetGroups().front().value.SetInitializersApplied(true);
        // Replaces the callbacks instead of reusing them: two more are created, which makes four,
        // and the two old ones are destroyed.
        state.ResetPropertyInitializers();
        EXPECT_EQ(initializer.log.created, 4);
        EXPECT_EQ(initializer.log.destroyed, 2);
        EXPECT_FALSE(state.AreInitializersApplied());
        EXPECT_FALSE(state.GetGroups().front().value.AreInitializersApplied());

        // Without an initializer every callback goes, down to the nested states.
        EXPECT_EQ(state.SetPropertyInitializer(nullptr), &initializer);
        EXPECT_EQ(initializer.log.destroyed, 4);
        EXPECT_EQ(state.GetGroups().front().value.GetProperties().front().GetCommand(), nullptr);
        // Returns the previous initializer, null after the call above. Setting one gives the
        // properties already held new callbacks, which brings the total from four to six.
        EXPECT_EQ(state.SetPropertyInitializer(&initializer), nullptr);
        EXPECT_EQ(initializer.log.created, 6);
        // The same initializer again changes nothing.
        state.SetPropertyInitializer(&initializer);
        EXPECT_EQ(initializer.log.created, 6);
    }
    // The last two callbacks went with the state, so each of the six created was also destroyed.
    EXPECT_EQ(initializer.log.destroyed, 6);
}

} // namespace
