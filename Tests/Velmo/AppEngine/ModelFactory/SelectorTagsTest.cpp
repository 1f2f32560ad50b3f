/*
 * Builds small models from markup text and checks selector elements, which pass one object out of
 * a list through under an id of their own. A table of elements covers creation and error texts;
 * the later tests drive a selector through its derived selected_index parameter and read the
 * result back from the selector. Where the order of notifications matters, an SRecorder listens to
 * several events and is drained between steps, so an expected string covers what happened since
 * the last drain.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ModelFromText.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ConstCustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/ConstStringInfo.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

using namespace Velmo;

struct SSelectorModel : Tests::SModelFromText
{
    using SModelFromText::SModelFromText;
    std::string Errors() const { return Messages(0, "Fatal error: model parsing failed"); }
};

// Counts notifications of one event, in order with others.
struct SRecorder
{
    std::vector<std::string> events;
    struct SListener : Core::ICommand
    {
        SRecorder* owner;
        std::string name;
        void Execute() override { owner->events.push_back(name); }
    };
    // Each listener is its own allocation because the event is handed a reference to it; objects
    // stored directly in the vector would move when it grows.
    std::vector<std::unique_ptr<SListener>> listeners;
    void Listen(Core::IEventProvider& event, const char* name)
    {
        listeners.push_back(std::make_unique<SListener>());
        listeners.back()->owner = this;
        listeners.back()->name = name;
        event.AddListener(*listeners.back());
    }
    std::string Take()
    {
        std::string text;
        for (const std::string& e : events)
            text += (text.empty() ? "" : ",") + e;
        events.clear();
        return text;
    }
};

// The defaults 1, 2 and 0.5 differ, so a value read through a selector tells which target it came
// from. The formula parameter f is there as a target that a writable selector must refuse.
const char* const targets =
    "<PARAM id='a' max='10' default='1'/><PARAM id='b' min='-5' max='5' default='2' unit='dB' name='Bee'/>"
    "<PARAM id='c' max='1' default='0.5'/><STRING id='t' default='tee'/><STRING id='u' default='you'/>"
    "<PROPERTY id='p'/><FORMULA_PARAM id='f' formula='2'/>";

struct SSelectorCase
{
    const char* name;
    const char* element;
    bool ok;
    const char* errors;
    std::vector<const char*> present;
    std::vector<const char*> absent;
};

TEST(SelectorTags, BuildTheSelectorItsDerivedObjectsAndTheirErrors)
{
    // Rows that fail over their list still find s in the model, but a missing list leaves it
    // without an index. In 'a;;b' the empty middle piece is looked up like any other id, hence a
    // message with nothing before its colon. weak_link forgives the unknown id for
    // CONST_PARAM_SELECTOR but not for PARAM_SELECTOR, and a param selector given object_ids
    // instead of param_ids counts as having no list.
    const SSelectorCase cases[] = {
        {"ConstParam", "<CONST_PARAM_SELECTOR id='s' param_ids='a;b;c'/>", true, "",
         {"s", "s.selected_index", "s.is_target_valid"}, {}},
        {"Param", "<PARAM_SELECTOR id='s' param_ids='a;b'/>", true, "", {"s", "s.selected_index"},
         {"s.is_target_valid"}},
        {"String", "<STRING_SELECTOR id='s' string_ids='t;u'/>", true, "", {"s", "s.selected_index"}, {}},
        {"ConstString", "<CONST_STRING_SELECTOR id='s' string_ids='t'/>", true, "", {"s", "s.selected_index"}, {}},
        {"Property", "<PROPERTY_SELECTOR id='s' object_ids='p'/>", true, "", {"s", "s.selected_index"}, {}},
        {"ConstProperty", "<CONST_PROPERTY_SELECTOR id='s' object_ids='p'/>", true, "", {"s"}, {}},
        {"NoId", "<PARAM_SELECTOR param_ids='a'/>", false, "Cannot create param selector, id field is empty.", {},
         {}},
        {"NoStringId", "<CONST_STRING_SELECTOR id='' string_ids='t'/>", false,
         "Cannot create string selector, id field is empty.", {}, {}},
        {"NoPropertyId", "<PROPERTY_SELECTOR object_ids='p'/>", false,
         "Cannot create property selector, id field is empty.", {}, {}},
        {"NoList", "<STRING_SELECTOR id='s'/>", false, "Cannot create string selector, string_ids field is empty.",
         {"s"}, {"s.selected_index"}},
        {"EmptyList", "<CONST_PROPERTY_SELECTOR id='s' object_ids=''/>", false,
         "Cannot create property selector, object_ids field is empty.", {"s"}, {"s.selected_index"}},
        {"ParamListEmpty", "<CONST_PARAM_SELECTOR id='s' object_ids='a'/>", false,
         "Cannot create param selector, param_ids field is empty.", {"s"}, {}},
        {"EmptyItem", "<PARAM_SELECTOR id='s' param_ids='a;;b'/>", false,
         ": Unknown identifier (object does not exist).", {"s"}, {}},
        {"UnknownId", "<CONST_PARAM_SELECTOR id='s' param_ids='a;nope'/>", false,
         "nope: Unknown identifier (object does not exist).", {"s"}, {}},
        {"WeakUnknownId", "<CONST_PARAM_SELECTOR id='s' param_ids='a;nope' weak_link='1'/>", true, "", {"s"}, {}},
        {"WeakOnlyForConstParam", "<PARAM_SELECTOR id='s' param_ids='a;nope' weak_link='1'/>", false,
         "nope: Unknown identifier (object does not exist).", {"s"}, {}},
        {"ReadOnlyTarget", "<PARAM_SELECTOR id='s' param_ids='a;f'/>", false,
         "f: Unknown parameter identifier (wrong object type).", {"s"}, {}},
        {"WrongKind", "<STRING_SELECTOR id='s' string_ids='a'/>", false,
         "a: Unknown string identifier (wrong object type).", {"s"}, {}},
        {"TakenId", "<PARAM_SELECTOR id='a' param_ids='b'/>", false,
         "'a' : this object identifier already exists, use another identifier.", {}, {}},
    };
    for (const SSelectorCase& c : cases)
    {
        SSelectorModel m(std::string(targets) + c.element);
        EXPECT_EQ(m.ok, c.ok) << c.name;
        EXPECT_EQ(m.Errors(), c.errors) << c.name;
        for (const char* id : c.present)
            EXPECT_NE(m.model.GetObjects().Find(id), nullptr) << c.name << " " << id;
        for (const char* id : c.absent)
            EXPECT_EQ(m.model.GetObjects().Find(id), nullptr) << c.name << " " << id;
    }
}

// The last constructor argument turns on the pre-parse, which collects names before objects are
// built. An object that nothing names is then left out, although the same element creates it
// without that pass.
TEST(SelectorTags, OnlyWantedNamesAreBuiltAfterAPreParse)
{
    // The selector exists because a link names it; its index because REQUIRED_OBJECTS does.
    SSelectorModel m(std::string(targets) +
                         "<PARAM id='out' max='10'/><PARAM_LINK from='s' to='out'/><REQUIRED_OBJECTS object_ids='s.selected_index'/>"
                         "<CONST_PARAM_SELECTOR id='s' param_ids='a;b' selected_index.comment='which'/>"
                         "<CONST_PARAM_SELECTOR id='unused' param_ids='a'/>",
                     true);
    EXPECT_TRUE(m.ok) << m.Errors();
    EXPECT_EQ(m.model.GetObjects().Find("s.is_target_valid"), nullptr);
    EXPECT_EQ(m.model.GetObjects().Find("unused"), nullptr);
    DataModel::ICaptureParam* index = m.Param("s.selected_index");
    ASSERT_NE(index, nullptr);
    const auto& info = index->GetInfo();
    EXPECT_EQ(info.GetType(), 1);
    // Minus one stands for no selection, and the maximum is the last position in the list: two ids
    // give 1.
    EXPECT_EQ(info.GetMin(), -1);
    EXPECT_EQ(info.GetMax(), 1);
    EXPECT_EQ(info.GetDefault(), 0);
    EXPECT_STREQ(info.GetComment(), "which");
    EXPECT_STREQ(info.GetName(), "s.selected_index");
    // Following the selection through the link.
    index->SetValue(1);
    EXPECT_EQ(m.ConstParam("s")->GetValue(), 2);
    EXPECT_EQ(m.Param("out")->GetValue(), 2);
}

TEST(SelectorTags, TheSelectorFollowsItsIndex)
{
    SSelectorModel m(std::string(targets) + "<PARAM_SELECTOR id='s' param_ids='a;b;c'/>");
    ASSERT_TRUE(m.ok) << m.Errors();
    DataModel::ICaptureParam* s = m.Param("s");
    DataModel::ICaptureParam* index = m.Param("s.selected_index");
    DataModel::ICaptureParam* b = m.Param("b");
    ASSERT_TRUE(s && index && b);
    SRecorder r;
    r.Listen(s->GetValueChangedEvent(), "value");
    r.Listen(s->GetCaptureBeginEvent(), "begin");
    r.Listen(s->GetCaptureEndEvent(), "end");
    r.Listen(index->GetValueChangedEvent(), "index");

    // Nothing selected: the blank descriptor's default; writes go nowhere.
    EXPECT_EQ(index->GetValue(), -1);
    EXPECT_EQ(s->GetValue(), 0);
    EXPECT_EQ(s->GetValueAsText(), nullptr);
    s->SetValue(3);
    EXPECT_EQ(r.Take(), "");
    EXPECT_EQ(m.Param("a")->GetValue(), 1);

    index->SetValue(1);
    // The selector announces its new value before the index announces its own change, so an index
    // listener that reads the selector already finds the new target.
    EXPECT_EQ(r.Take(), "value,index");
    EXPECT_EQ(s->GetValue(), 2);
    EXPECT_STREQ(s->GetInfo().GetName(), "Bee");
    EXPECT_STREQ(s->GetInfo().GetUnit(), "dB");
    EXPECT_EQ(s->GetInfo().GetMin(), -5);
    // GetValueAsText hands back an array the caller must free, so both results go into
    // unique_ptr<char[]>.
    std::unique_ptr<char[]> text(s->GetValueAsText());
    std::unique_ptr<char[]> expected(b->GetValueAsText());
    EXPECT_STREQ(text.get(), expected.get());

    // Only the selected target's changes come through; writes reach it.
    m.Param("a")->SetValue(4);
    EXPECT_EQ(r.Take(), "");
    // The write goes to b, and b's change notification comes back through the selector as a single
    // value event.
    s->SetValue(3);
    EXPECT_EQ(b->GetValue(), 3);
    EXPECT_EQ(r.Take(), "value");

    // Truncation toward zero, clamping to the target count (which selects nothing).
    index->SetValue(1.9);
    EXPECT_EQ(r.Take(), "index");
    // Truncating gives 0, whereas rounding down would give -1 and select nothing. The 4 read below
    // was written to a earlier.
    index->SetValue(-0.5);
    EXPECT_EQ(index->GetValue(), 0);
    EXPECT_EQ(s->GetValue(), 4);
    r.Take();
    // With three targets 7 is cut to 3, one past the last position 2. That selects nothing, so the
    // blank descriptor and its value 0 return.
    index->SetValue(7);
    EXPECT_EQ(index->GetValue(), 3);
    EXPECT_EQ(s->GetValue(), 0);
    EXPECT_STREQ(s->GetInfo().GetName(), "");
    EXPECT_EQ(r.Take(), "value,index");
    index->SetValue(3);
    EXPECT_EQ(r.Take(), "index");

    // Switching away from a held target ends the capture after the value; back begins first.
    index->SetValue(1);
    b->BeginCapture();
    EXPECT_TRUE(s->IsCapturing());
    r.Take();
    index->SetValue(0);
    EXPECT_EQ(r.Take(), "value,end,index");
    EXPECT_FALSE(s->IsCapturing());
    // b is still held, since leaving it did not end its capture, so the selector takes the capture
    // up again.
    index->SetValue(1);
    EXPECT_EQ(r.Take(), "begin,value,index");
    s->EndCapture();
    EXPECT_FALSE(b->IsCapturing());
    EXPECT_EQ(r.Take(), "end");

    // A descriptor change of the selected target reaches the selector's descriptor.
    dynamic_cast<DataModel::Objects::IParamInfo&>(b->GetInfo()).SetMax(50);
    EXPECT_EQ(s->GetInfo().GetMax(), 50);
}

TEST(SelectorTags, WeakLinksSkipMissingObjects)
{
    SSelectorModel m(std::string(targets) + "<CONST_PARAM_SELECTOR id='s' param_ids='a;gone;c' weak_link='true'/>");
    ASSERT_TRUE(m.ok) << m.Errors();
    DataModel::IConstCaptureParam* s = m.ConstParam("s");
    DataModel::ICaptureParam* index = m.Param("s.selected_index");
    DataModel::IConstCaptureParam* valid = m.ConstParam("s.is_target_valid");
    ASSERT_TRUE(s && index && valid);
    EXPECT_EQ(index->GetInfo().GetMax(), 2); // every listed item counts
    SRecorder r;
    r.Listen(valid->GetValueChangedEvent(), "valid");
    EXPECT_EQ(valid->GetValue(), 0);
    // The missing id takes up no position among the targets, which are a at 0 and c at 1.
    index->SetValue(1);
    EXPECT_EQ(s->GetValue(), 0.5); // the third listed object
    EXPECT_EQ(valid->GetValue(), 1);
    // Two targets were found, so 2 is one past the end and selects nothing, though the
    // descriptor's maximum of 2 allows it.
    index->SetValue(2);
    EXPECT_EQ(valid->GetValue(), 0);
    EXPECT_EQ(r.Take(), "valid,valid");
}

TEST(SelectorTags, StringAndPropertySelectorsShowTheirTargets)
{
    SSelectorModel m(std::string(targets) + "<CONST_STRING_SELECTOR id='s' string_ids='t;u'/>"
                                            "<PROPERTY_SELECTOR id='ps' object_ids='p'/>");
    ASSERT_TRUE(m.ok) << m.Errors();
    auto* s = m.Find<DataModel::IConstCaptureString>("s", DataModel::InterfaceIds::ConstCaptureString);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->GetValue(), "");
    m.Param("s.selected_index")->SetValue(1);
    EXPECT_STREQ(s->GetValue(), "you");
    EXPECT_STREQ(s->GetInfo().GetDefaultValue(), "you");
    auto* ps = m.Find<DataModel::ICaptureCustomProperty>("ps", DataModel::InterfaceIds::CaptureCustomProperty);
    auto* p = m.Find<DataModel::ICaptureCustomProperty>("p", DataModel::InterfaceIds::CaptureCustomProperty);
    ASSERT_TRUE(ps && p);
    m.Param("ps.selected_index")->SetValue(0);
    // Comparing addresses shows that the selector hands out the target's own property value, not a
    // copy.
    EXPECT_EQ(&ps->GetValue(), &p->GetValue());
    m.Param("ps.selected_index")->SetValue(-1);
    EXPECT_TRUE(ps->GetValue().IsEqual(ps->GetInfo().GetDefaultValue()));
}

TEST(SelectorTags, ASelectionThatLeadsBackToTheSelectorIsRefused)
{
    // The list of s names s itself and t2, whose list names s in turn. The markup parses without
    // error; a loop is refused at the moment a selection would close it.
    SSelectorModel m(std::string(targets) + "<PARAM_SELECTOR id='s' param_ids='a;s;t2'/>"
                                            "<PARAM_SELECTOR id='t2' param_ids='s;b'/>");
    ASSERT_TRUE(m.ok) << m.Errors();
    // Refusals happen while values are being set, after parsing, and reach this log through the
    // diagnostic log. It must be reset before m, which holds the log, goes out of scope; an ASSERT
    // in between would return early and leave the pointer behind.
    CoreUtilities::SetDiagnosticLog(&m.log);
    DataModel::ICaptureParam* s = m.Param("s.selected_index");
    DataModel::ICaptureParam* t = m.Param("t2.selected_index");
    s->SetValue(1); // itself
    EXPECT_EQ(s->GetValue(), -1);
    t->SetValue(0); // t2 -> s, which selects nothing yet
    s->SetValue(2); // s -> t2 -> s
    EXPECT_EQ(s->GetValue(), -1);
    // Moving t2 to b opens the chain, so the selection refused a moment ago is now accepted and
    // yields b's 2.
    t->SetValue(1);
    s->SetValue(2); // s -> t2 -> b
    EXPECT_EQ(m.Param("s")->GetValue(), 2);
    CoreUtilities::SetDiagnosticLog(nullptr);
    EXPECT_EQ(m.Errors(), "selector: target 1 leads back to the selector, not selected | "
                          "selector: target 2 leads back to the selector, not selected");
}

} // namespace
