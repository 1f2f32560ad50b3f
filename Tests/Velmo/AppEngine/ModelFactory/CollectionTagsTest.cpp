/*
 * Parses small model texts with COLLECTION and FOREACH elements and checks which item objects,
 * count params and log lines come out. Except for the last test, each text goes through
 * SCollectionModel, which parses in its constructor and keeps the log that the checks read
 * afterwards. A collection "v" puts its items in the model's dictionary as "v[0].x", "v[1].x" and
 * so on, and offers the count as "v.count". Writing that param, or restoring a saved state, adds
 * or drops items at once, and a for-each over the collection follows. The last test takes the same
 * path from a file on disk through the model-file loader.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ModelFromText.h"
#include "Velmo/AppEngine/ModelFactory/ModelFileLoading.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/ModelFileLoader.h"
#include "Velmo/AppEngine/ModelState.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/Collection.h"
#include "Velmo/DataModel/CollectionItem.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

using namespace Velmo;

// While one of these lives, diagnostics go to its log. There is one diagnostic log at a time: with
// two models alive, as in ForEachErrors, the later one takes it over and its destructor leaves
// none set.
struct SCollectionModel : Tests::SModelFromText
{
    // Diagnostics of the parse go to the model's log too.
    explicit SCollectionModel(const std::string& body, bool preParse = false)
    {
        // Set before Parse, because diagnostics written earlier than this call would not reach the
        // log the tests compare.
        CoreUtilities::SetDiagnosticLog(&log);
        Parse(body, preParse);
    }
    // The log goes away with this object, so the diagnostic pointer has to be cleared first or it
    // would dangle into the next test.
    ~SCollectionModel() { CoreUtilities::SetDiagnosticLog(nullptr); }

    // Finds an object of whatever type. Param gives null for a read-only param such as "fe.count",
    // so existence is asked here instead.
    bool Has(const char* id) { return model.GetObjects().Find(id) != nullptr; }
    // Passes the base the line that closes a failed parse, so that the expected texts below hold
    // only the cause of the failure and not this ending.
    std::string Messages(int type) const { return SModelFromText::Messages(type, "Fatal error: model parsing failed"); }
};

// The item_name decides what the item variables are called: 'voice' gives $voice_id$ and
// $voice_index$. For the third item they expand to "v[2]" and "2", which makes a param "v[2].gain"
// with the default 2.
const char* const voices = "<COLLECTION id='v' count='3' item_name='voice' exposed='1'>"
                           "<PARAM id='$voice_id$.gain' max='10' default='$voice_index$'/></COLLECTION>";

// Takes one collection from 3 items down to 1 and up to 4 through its count param, checking the
// dictionary and the collection object after each write.
TEST(CollectionTags, ItemsFollowTheCount)
{
    SCollectionModel m(voices);
    ASSERT_TRUE(m.ok) << m.Messages(0);
    for (const char* id : {"v[0].gain", "v[1].gain", "v[2].gain"})
        EXPECT_TRUE(m.Has(id)) << id;
    // Indices run from 0 to count - 1, so 3 items end at v[2].
    EXPECT_FALSE(m.Has("v[3].gain"));
    // The default is the expanded index, which proves the content was parsed separately for this
    // item.
    EXPECT_EQ(m.Param("v[2].gain")->GetValue(), 2);
    auto* collection = m.Find<DataModel::ICollection>("v", DataModel::ICollection::InterfaceId);
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->GetCount(), 3);
    ASSERT_NE(collection->GetItem(1), nullptr);
    // An item looks up names relative to itself: "gain" here is the object the model knows as
    // "v[1].gain".
    EXPECT_NE(collection->GetItem(1)->GetObject("gain"), nullptr);

    DataModel::ICaptureParam* count = m.Param("v.count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetValue(), 3);
    // Shrinking from 3 to 1 removes the items at the end, v[1] and v[2], from the dictionary
    // during this call. Pointers to their objects must not be used after it; the collection and
    // its count param stay.
    count->SetValue(1);
    EXPECT_EQ(collection->GetCount(), 1);
    EXPECT_TRUE(m.Has("v[0].gain"));
    EXPECT_FALSE(m.Has("v[1].gain"));
    EXPECT_FALSE(m.Has("v[2].gain"));
    // Growing after the parse has ended replays the element's content for the new indices. Item 3
    // did not exist before, and its default of 3 shows that the index variable is expanded again
    // at this point.
    count->SetValue(4);
    EXPECT_TRUE(m.Has("v[3].gain"));
    EXPECT_EQ(m.Param("v[3].gain")->GetValue(), 3);
    EXPECT_EQ(count->GetValue(), 4);
}

// Checks that variables and templates set inside an item end with that item. The "seen" param
// comes before the VARIABLE in the content, so only a value left over from an earlier item could
// reach it.
TEST(CollectionTags, EachItemParsesWithItsOwnVariablesAndTemplates)
{
    // Item 0 sets a variable the others must not see; every item defines the same template.
    SCollectionModel m("<COLLECTION id='v' count='3' item_name='it'>"
                       "<TEMPLATE id='T'><PARAM id='$it_id$.t' max='10' default='$value$'/></TEMPLATE>"
                       "<PARAM id='$it_id$.seen' max='10' default='$leak$'/>"
                       "<VARIABLE id='leak' value='7' override='false'/>"
                       "<T value='$it_index$'/></COLLECTION>");
    ASSERT_TRUE(m.ok) << m.Messages(0);
    // A template T still known from the item before would show up here as a message about the
    // repeated definition.
    EXPECT_EQ(m.Messages(0), "");
    for (int i = 0; i < 3; ++i)
    {
        const std::string id = "v[" + std::to_string(i) + "]";
        ASSERT_NE(m.Param((id + ".t").c_str()), nullptr) << id;
        // The template gets the index through its own attribute: <T value='$it_index$'/> makes
        // v[2].t start at 2.
        EXPECT_EQ(m.Param((id + ".t").c_str())->GetValue(), i);
        ASSERT_NE(m.Param((id + ".seen").c_str()), nullptr) << id;
        // With a leak, items 1 and 2 would start at 7, the value the item before them set. With
        // $leak$ unset the default gives 0.
        EXPECT_EQ(m.Param((id + ".seen").c_str())->GetValue(), 0) << id;
    }
}

// One element and what it should give: whether the parse succeeds, the count, the range of the
// count param and the exact error and warning texts. An empty text means that nothing of that kind
// may be logged.
struct SCountCase
{
    const char* name;
    const char* element;
    bool ok;
    int count;           // -1: no collection
    double min, max, def; // of c.count (when made)
    const char* error;
    const char* warning;
};

// Compares the count that results from count, min_count and max_count with the range its param
// offers, since the two are limited separately.
TEST(CollectionTags, CountsAndTheirParam)
{
    // A count is first brought into its range, and the param's default follows it: 5 with
    // max_count 3 gives count 3 and default 3. The cap of 65536 items comes on top. A larger
    // max_count is lowered to it, but without a max_count the param keeps 2147483647 as its
    // maximum while the count itself is cut. The attributes count.max and count.default replace
    // the derived values without touching the count of 2.
    const SCountCase cases[] = {
        {"Defaults", "<COLLECTION id='c'/>", true, 0, 0, 2147483647, 0, "", ""},
        {"CountAboveMax", "<COLLECTION id='c' count='5' max_count='3'/>", true, 3, 0, 3, 3, "", ""},
        {"CountBelowMin", "<COLLECTION id='c' count='0' min_count='2'/>", true, 2, 2, 2147483647, 2, "", ""},
        {"CountNotANumber", "<COLLECTION id='c' count='abc'/>", true, 0, 0, 2147483647, 0, "", ""},
        {"RangeAttributesWin", "<COLLECTION id='c' count='2' count.max='9' count.default='1'/>", true, 2, 0, 9, 1,
         "", ""},
        {"HugeMaxCount", "<COLLECTION id='c' count='2' max_count='100000'/>", true, 2, 0, 65536, 2, "",
         "collection 'c': max_count 100000 is above 65536, kept at 65536"},
        {"HugeCount", "<COLLECTION id='c' count='2000000000'/>", true, 65536, 0, 2147483647, 65536, "",
         "collection 'c': count 2000000000 is above 65536, kept at 65536"},
        {"NoId", "<COLLECTION count='2'><PARAM id='x'/></COLLECTION>", false, -1, 0, 0, 0,
         "Cannot create collection, id field is empty.", ""},
        {"TakenId", "<PARAM id='c'/><COLLECTION id='c'/>", false, -1, 0, 0, 0,
         "'c' : this object identifier already exists, use another identifier.", ""},
    };
    for (const SCountCase& c : cases)
    {
        // A new model for each row, as the rows reuse the id "c" and a taken id is an error.
        SCollectionModel m(c.element);
        EXPECT_EQ(m.ok, c.ok) << c.name;
        EXPECT_EQ(m.Messages(0), c.error) << c.name;
        EXPECT_EQ(m.Messages(1), c.warning) << c.name;
        auto* collection = m.Find<DataModel::ICollection>("c", DataModel::ICollection::InterfaceId);
        // Failed rows stop after these checks, so their min, max and def are not compared. For
        // TakenId "c" does exist, but as a param, and the lookup gives null because it has no
        // collection interface. For NoId the missing "x" shows that the content was not parsed
        // either.
        if (c.count < 0)
        {
            EXPECT_EQ(collection, nullptr) << c.name;
            EXPECT_FALSE(m.Has("x")) << c.name;
            continue;
        }
        ASSERT_NE(collection, nullptr) << c.name;
        EXPECT_EQ(collection->GetCount(), c.count) << c.name;
        DataModel::ICaptureParam* count = m.Param("c.count");
        ASSERT_NE(count, nullptr) << c.name;
        const auto& info = count->GetInfo();
        EXPECT_EQ(info.GetType(), 1) << c.name;
        EXPECT_EQ(info.GetMin(), c.min) << c.name;
        EXPECT_EQ(info.GetMax(), c.max) << c.name;
        EXPECT_EQ(info.GetDefault(), c.def) << c.name;
        // Compares addresses: the collection and its param share one descriptor, so their ranges
        // can't drift apart.
        EXPECT_EQ(collection->GetCountInfo(), &info) << c.name;
        EXPECT_TRUE(m.Has("c.count.meta.persistence_priority")) << c.name;
        // The text is a new array that the caller owns, hence the array form of unique_ptr.
        std::unique_ptr<char[]> text(count->GetValueAsText());
        EXPECT_STREQ(text.get(), std::to_string(c.count).c_str()) << c.name;
    }
}

// 1e9 lies below the param's maximum of 2147483647, so the param's range lets it through and it is
// the collection that cuts it to 65536.
TEST(CollectionTags, AWrittenCountBeyondTheCapIsCutWithALogLine)
{
    SCollectionModel m("<COLLECTION id='c' count='1'/>");
    ASSERT_TRUE(m.ok);
    // Drops what the parse logged, so that the comparison below sees the line of the write alone.
    m.log.ClearMessages();
    m.Param("c.count")->SetValue(1e9);
    auto* collection = m.Find<DataModel::ICollection>("c", DataModel::ICollection::InterfaceId);
    EXPECT_EQ(collection->GetCount(), 65536);
    // A write over the cap is logged as type 0, while an attribute over the cap, in the table
    // above, is logged as type 1 and leaves the parse successful.
    EXPECT_EQ(m.Messages(0), "collection 'c': count 1000000000 is outside 0..65536, kept at 65536");
}

// A for-each has as many items as its smallest source: v has 3 and w has 5, so fe gets 3. Its
// count is derived and can't be written.
TEST(CollectionTags, ForEachFollowsItsSources)
{
    // The last two elements have no id. They add nothing that is checked here, but they must not
    // make the parse fail.
    SCollectionModel m(std::string(voices) +
                       "<COLLECTION id='w' count='5'/>"
                       "<FOREACH id='fe' collection_id='v;w'><PARAM id='$item_id$.x' default='$item_index$' max='9'/>"
                       "<PARAM id='$item_id$.y'/></FOREACH>"
                       "<FOREACH collection_id=''/><FOREACH collection_id='v'/>");
    ASSERT_TRUE(m.ok) << m.Messages(0);
    // The smallest source decides.
    EXPECT_TRUE(m.Has("fe[2].x"));
    EXPECT_FALSE(m.Has("fe[3].x"));
    EXPECT_EQ(m.Param("fe[1].x")->GetValue(), 1);
    DataModel::IConstCaptureParam* count = m.ConstParam("fe.count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(m.Param("fe.count"), nullptr); // read-only
    EXPECT_EQ(count->GetValue(), 3);
    // Only v is written. The smallest source is now min(1, 5) = 1, so fe drops its items 1 and 2
    // before this call returns.
    m.Param("v.count")->SetValue(1);
    EXPECT_EQ(count->GetValue(), 1);
    EXPECT_FALSE(m.Has("fe[1].x"));
    EXPECT_TRUE(m.Has("fe[0].y"));
}

// A for-each needs a collection_id, and the ids in it must exist. Each of the two mistakes fails
// the parse with its own message.
TEST(CollectionTags, ForEachErrors)
{
    SCollectionModel missing("<FOREACH id='fe'/>");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.Messages(0), "Cannot create \"foreach\" collection, collection_id field is empty.");
    // The refused element leaves no object behind under its id.
    EXPECT_FALSE(missing.Has("fe"));
    SCollectionModel unknown("<FOREACH id='fe' collection_id='nope'/>");
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.Messages(0), "nope: Unknown identifier (object does not exist).");
}

// With preprocess_all the pre-parse runs through a collection's content to record the names it
// exposes. It repeats the content max_count times, with the real index but with empty brackets in
// the item id, so the names read "c[].p0" to "c[].p2".
TEST(CollectionTags, PreParseReplaysTheContent)
{
    SCollectionModel m("<COLLECTION id='c' max_count='3' preprocess_all='true' count='3'>"
                       "<PARAM id='$item_id$.p$item_index$' persistent='1'/></COLLECTION>"
                       "<COLLECTION id='d' preprocess_all='true' persistent='1'><PARAM id='q$item_index$' exposed='1'/>"
                       "</COLLECTION>",
                       true);
    EXPECT_TRUE(m.ok) << m.Messages(0);
    // Collection d has no max_count, so there is no finite number of repeats. The directive is
    // dropped with a warning and the parse still succeeds.
    EXPECT_EQ(m.Messages(1), "line 1: static requires valid finite max_count value. directive ignored");
    // The content of d was still read once, for index 0, which is why q0 is recorded and q1 is
    // not. Its count is recorded too, as d is persistent; c is not, and c.count stays out.
    for (const char* name : {"c[].p0", "c[].p1", "c[].p2", "d.count", "q0"})
        EXPECT_TRUE(m.model.GetRequiredNames().IsExposed(name)) << name;
    EXPECT_FALSE(m.model.GetRequiredNames().IsExposed("c[].p3"));
    EXPECT_FALSE(m.model.GetRequiredNames().IsExposed("q1"));
    EXPECT_FALSE(m.model.GetRequiredNames().IsExposed("c.count"));
    // The main pass puts the real index in the brackets: the name recorded as "c[].p2" lets the
    // object "c[2].p2" be made.
    EXPECT_TRUE(m.Has("c[2].p2"));
    EXPECT_TRUE(m.Has("d.count"));
}

} // namespace

namespace
{

// A restored count goes through the same cap as a written one, so a state with an absurd number
// can't make that many items.
TEST(CollectionTags, RestoredCountsFollowTheStateWithinTheCap)
{
    SCollectionModel m("<COLLECTION id='c' count='2' persistent='1'><PARAM id='$item_id$.x'/></COLLECTION>"
                       "<COLLECTION id='e' persistent='true'/>");
    ASSERT_TRUE(m.ok) << m.Messages(0);
    AppEngine::CModelState state;
    m.model.SaveState(state, nullptr, false);
    ASSERT_EQ(state.GetCollectionCounts().size(), 2u);
    // Edits the saved counts in place, telling the two collections apart by the first letter of
    // their names: c is to get 4 items and e a thousand million.
    for (auto& item : state.GetCollectionCounts())
        item.value = item.name.GetCString()[0] == 'c' ? 4 : 1000000000;
    m.log.ClearMessages();
    m.model.RestoreState(state);
    // The model had 2 items when it was saved. Item 3 exists only because the restore grew the
    // collection to 4.
    EXPECT_TRUE(m.Has("c[3].x"));
    EXPECT_EQ(m.Find<DataModel::ICollection>("e", DataModel::ICollection::InterfaceId)->GetCount(), 65536);
    EXPECT_EQ(m.Messages(0), "collection 'e': count 1000000000 is outside 0..65536, kept at 65536");
}

} // namespace

namespace
{

// A model file with a collection, a for-each and a selector over items, read by the
// product's model-file loader (both passes), saved and restored through the model state.
TEST(CollectionTags, AModelFileWithCollectionsAndSelectorsLoadsAndRestores)
{
    Tests::CTemporaryFolder folder;
    // The link from "sel" stands before the selector that defines it, so the load has to resolve
    // links after all elements are read. In the for-each, $v_item_id$ is the source's item and
    // $item_id$ its own, which links v[1].gain to f[1].copy. The REQUIRED_OBJECTS element names
    // derived objects that nothing else in the file refers to.
    folder.WriteFile("model.model",
                     "<MODEL id='main'>"
                     "<COLLECTION id='v' count='2' max_count='8' persistent='1'>"
                     "<PARAM id='$item_id$.gain' max='10' default='$item_index$' persistent='1'/></COLLECTION>"
                     "<FOREACH id='f' collection_id='v'><PARAM id='$item_id$.copy' max='10'/>"
                     "<PARAM_LINK from='$v_item_id$.gain' to='$item_id$.copy'/></FOREACH>"
                     "<PARAM id='out' max='10'/><PARAM_LINK from='sel' to='out'/>"
                     "<PARAM_SELECTOR id='sel' param_ids='v[0].gain;v[1].gain'/>"
                     "<REQUIRED_OBJECTS object_ids='sel.selected_index;f.count'/>"
                     "</MODEL>");
    AppEngine::SetModelFileLoaders(&AppEngine::LoadModelFileWithFactory, nullptr);
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinModel model(nullptr, nullptr);
    model.SetMessageLog(&log);
    const bool loaded = AppEngine::LoadModelFile((folder / "model.model").c_str(), model, &log, nullptr);
    // Reset before the assertion on the next line, which may leave the test: the loaders are set
    // for the whole program and would otherwise stay set for later tests.
    AppEngine::SetModelFileLoaders(nullptr, nullptr);
    ASSERT_TRUE(loaded);
    for (const auto& entry : log.GetEntries())
        EXPECT_NE(entry.type, 0) << entry.text.GetCString();
    // Looks the object up again on each call. Count changes and the restore below drop and remake
    // items, so a pointer kept across them could be stale.
    auto param = [&](const char* id) {
        Runtime::IDynamicObject* object = model.GetObjects().Find(id);
        return object ? static_cast<DataModel::ICaptureParam*>(object->GetInterface(DataModel::InterfaceIds::CaptureParam))
                      : nullptr;
    };
    ASSERT_TRUE(param("v[1].gain") && param("f[1].copy") && param("sel.selected_index") && param("v.count"));
    // v[1].gain starts at its index, 1, and the link has already carried that value to the copy.
    EXPECT_EQ(param("f[1].copy")->GetValue(), 1);
    // Selecting index 1 makes "sel" stand for v[1].gain, and the link passes its value 1 on to
    // "out".
    param("sel.selected_index")->SetValue(1);
    EXPECT_EQ(param("out")->GetValue(), 1);
    // A selector works both ways: writing it writes the selected param, v[1].gain, and from there
    // the link updates f[1].copy.
    param("sel")->SetValue(6);
    EXPECT_EQ(param("v[1].gain")->GetValue(), 6);
    EXPECT_EQ(param("f[1].copy")->GetValue(), 6);

    AppEngine::CModelState state;
    // The state now holds v.count = 2 and v[1].gain = 6. The changes that follow are there for the
    // restore to undo.
    model.SaveState(state, nullptr, false);
    param("v.count")->SetValue(4);
    ASSERT_TRUE(param("v[3].gain") && param("f[3].copy"));
    param("v[1].gain")->SetValue(9);
    model.RestoreState(state);
    // The restored count of 2 drops v[2] and v[3]. The for-each is not persistent and loses its
    // items because its source did.
    EXPECT_EQ(param("v[2].gain"), nullptr);
    EXPECT_EQ(param("f[2].copy"), nullptr);
    EXPECT_EQ(param("v[1].gain")->GetValue(), 6);
}

} // namespace
