/*
 * Checks how CModelState captures a live model dictionary and applies the captured values back to
 * it. The fixture fills `model` with wrapped parameters, strings, curves, properties and
 * collections and returns raw pointers to them, so a test can capture, change the live values,
 * apply, and then read the same objects again. Small collection and group doubles, callback
 * recorders and a counting metadata factory log the calls that the results alone would not show.
 * Most tests use `model` and choose values so that captured, changed and default can be told
 * apart.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "Velmo/AppEngine/MetadataItemPersistentProxy.h"
#include "Velmo/AppEngine/ModelState.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/DataModel/Collection.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ModelObjectWrapper.h"
#include "Velmo/DataModel/ObjectInfo.h"
#include "Velmo/DataModel/ObjectsGroup.h"
#include "Velmo/DataModel/Objects/CaptureCurve.h"
#include "Velmo/DataModel/Objects/CaptureCustomProperty.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/DataModel/Objects/GenericPropertyValueWrapper.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Runtime/DynamicObjectsDictionary.h"
#include "Velmo/Serialization/XmlBaseDataObject.h"
#include "Velmo/Serialization/XmlDataObject.h"

namespace Velmo::Tests
{
namespace
{

using namespace DataModel;
using AppEngine::CModelState;
using Objects::CMTSharedMetadata;
using Objects::CParamInfo;
namespace Ids = DataModel::InterfaceIds;
using CurveValue = Objects::GenericPropertyValueWrapper<Math::IFunction>;

// Evaluating at 0 is enough, because the functions these tests pass in are constant.
double ConstantOf(const Math::IFunction& function)
{
    return function.Evaluate(0);
}

// A value that does not expose IFunction yields -1, which no test expects, so a wrong kind of
// value fails the comparison instead of crashing the test.
double ConstantOf(const Objects::IDynamicPropertyValue& value)
{
    const auto* function = static_cast<const Math::IFunction*>(value.GetInterface(Math::IFunction::InterfaceId));
    return function ? function->Evaluate(0) : -1;
}

// Keeps the order of the list, so comparing the result with a literal also checks sorting. It
// takes any list whose items have a `name`, which is why one helper serves parameters, curves,
// counts, groups and metadata.
std::vector<std::string> Names(const auto& list)
{
    std::vector<std::string> names;
    for (const auto& item : list)
        names.emplace_back(item.name.GetCString());
    return names;
}

// A collection kept within [min, max]; `onResize` runs after each resize with the new count.
class CTestCollection : public ICollection
{
public:
    CTestCollection(int count, int min, int max, std::function<void(int)> onResize = {})
        : count(count), min(min), max(max), onResize(std::move(onResize))
    {
    }
    int GetCount() const override { return count; }
    // Counts each call, even one that leaves the count as it was, so `resizes` shows repeated
    // attempts as well as successful ones. With the range [1, 4], a wanted count of 10 ends as 4
    // and `resizes` goes up by one.
    void SetCount(int wanted) override
    {
        ++resizes;
        count = std::clamp(wanted, min, max);
        if (onResize)
            onResize(count);
    }
    // Null until a test sets `countInfo`. Metadata attached to that info is how a test gives the
    // count its own persistency rules.
    const Objects::IConstParamInfo* GetCountInfo() const override { return countInfo.get(); }
    // SetCount does not raise this event; `onResize` is the only reaction to a resize here.
    Core::TIArgEventProvider<int>& GetCountChangedEvent() override { return countChanged; }
    Core::IEventProvider& GetItemsChangedEvent() override { return itemsChanged; }
    ICollectionItem* GetItem(int) override { return nullptr; }
    bool PreCompile() override { return true; }
    void Disconnect() override {}

    int count;
    int min;
    int max;
    int resizes = 0;
    // Public, like the counters above, so a test can attach or inspect it after the collection has
    // gone into the model.
    std::unique_ptr<CParamInfo> countInfo;

private:
    std::function<void(int)> onResize;
    Core::TArgEventProvider<int> countChanged;
    Core::CEventProvider itemsChanged;
};

// A group of objects with its own content dictionary.
class CTestGroup : public IObjectsGroup
{
public:
    // `info` and `content` belong to the group itself, so the references returned by the getters
    // stay valid for as long as the group lives.
    explicit CTestGroup(const char* name) : info(name) {}
    const IConstObjectInfo& GetInfo() const override { return info; }
    const IConstObjectInfo& GetInfo() override { return info; }
    const Runtime::IConstDynamicObjectsDictionary& GetContent() const override { return content; }
    const Runtime::IConstDynamicObjectsDictionary& GetContent() override { return content; }
    bool AddObject(const char* id, Runtime::IDynamicObject* object) override { return content.Add(id, object, 1); }
    void RemoveObject(const char* id) override { content.Remove(id); }
    // The three events share one provider, which is enough because this class does not raise any
    // of them.
    Core::IEventProvider& GetValueChangedEvent() override { return changed; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return changed; }
    Core::IEventProvider& GetCaptureEndEvent() override { return changed; }
    bool IsCapturing() const override { return false; }
    void BeginCapture() override {}
    void EndCapture() override {}
    void Disconnect() override {}

    CObjectInfo info;
    // Public so that a test can fill the group with the fixture's AddParam, in the same way as the
    // top-level model.
    Runtime::CDynamicObjectsDictionary content;

private:
    Core::CEventProvider changed;
};

// Post-create callbacks that record what they are given.
struct SCallbackLog
{
    // Addresses rather than copies, so a test can check that the callback was connected to the
    // info of the live property itself. They are valid only while that property exists.
    std::vector<const Objects::IConstCustomPropertyInfo*> connected;
    // One constant per Execute call, in call order, so both the number of runs and the values seen
    // can be checked.
    std::vector<double> executed;
};

// Holds the log by reference: the callback objects are created and dropped by the state, while the
// log has to outlive them to be read afterwards.
class CRecordingInit : public Objects::ICustomPropertyInit
{
public:
    explicit CRecordingInit(SCallbackLog& log) : log(log) {}
    void Connect(const Objects::IConstCustomPropertyInfo& info) override { log.connected.push_back(&info); }
    // Dereferences the value, so Execute needs a non-null one.
    void Execute(Objects::IDynamicPropertyValue* value) override { log.executed.push_back(ConstantOf(*value)); }

private:
    SCallbackLog& log;
};

class CRecordingInitFactory : public Objects::ICustomPropertyInitFactory
{
public:
    explicit CRecordingInitFactory(SCallbackLog& log) : log(log) {}
    // Each call makes a new callback, but they all write to the same log, so the test sees the
    // runs of every callback in one place.
    Objects::ICustomPropertyInit* Create() override { return new CRecordingInit(log); }

private:
    SCallbackLog& log;
};

// A null argument leaves the attribute out altogether instead of storing a null value for it.
Containers::CNamedAttributes Context(const char* applicativeContext)
{
    Containers::CNamedAttributes context;
    if (applicativeContext != nullptr)
        context.SetValue("ApplicativeContext", applicativeContext);
    return context;
}

// A model dictionary and the helpers that fill it.
class ModelStateCaptureTest : public ::testing::Test
{
protected:
    // Builds a writable parameter, wraps it and adds it under the name its info carries. The
    // returned pointer is the live object behind the wrapper, which lets a test change the value
    // without going through the dictionary. A failed Add, for instance for a name already taken,
    // is reported by the expectation but does not stop the test.
    Objects::CCaptureParam* AddParam(Runtime::IDynamicObjectsDictionary& into, const char* name, double value,
                                     double defaultValue = 0,
                                     const Runtime::IClonableNamedObjectsFactory* metadata = nullptr)
    {
        auto* param = new Objects::CCaptureParam();
        // With clamping off, the range set below does not alter the values that a test writes.
        param->clampToRange = false;
        param->GetInfo().SetName(name);
        param->GetInfo().SetMin(-1000);
        param->GetInfo().SetMax(1000);
        param->GetInfo().SetDefault(defaultValue);
        if (metadata != nullptr)
            param->GetInfo().SetMetadata(metadata);
        param->SetValue(value);
        // The cast decides what the wrapper is given: ICaptureParam makes the object writable for
        // the state, while AddReadOnlyParam passes the same class as IConstCaptureParam.
        EXPECT_TRUE(into.Add(name, wrapper.CreateDynamicObject(static_cast<ICaptureParam*>(param), 1), 1));
        return param;
    }
    Objects::CCaptureParam* AddParam(const char* name, double value, double defaultValue = 0,
                                     const Runtime::IClonableNamedObjectsFactory* metadata = nullptr)
    {
        return AddParam(model, name, value, defaultValue, metadata);
    }
    // Only the cast to the const interface makes this parameter read-only for the state. The
    // returned pointer can still change it directly.
    Objects::CCaptureParam* AddReadOnlyParam(const char* name, double value)
    {
        auto* param = new Objects::CCaptureParam();
        param->clampToRange = false;
        param->GetInfo().SetName(name);
        param->SetValue(value);
        EXPECT_TRUE(model.Add(name, wrapper.CreateDynamicObject(static_cast<IConstCaptureParam*>(param), 1), 1));
        return param;
    }
    Objects::CCaptureString* AddString(const char* name, const char* value, const char* defaultValue)
    {
        auto* text = new Objects::CCaptureString(value);
        text->GetInfo().SetName(name);
        text->GetInfo().SetDefaultValue(defaultValue);
        EXPECT_TRUE(model.Add(name, wrapper.CreateDynamicObject(static_cast<ICaptureString*>(text), 1), 1));
        return text;
    }
    // The default goes in as a temporary that is gone after the statement, so the tests that later
    // expect this default rely on the info keeping a copy of its own.
    Objects::CCaptureCurve* AddCurve(const char* name, double constant, double defaultConstant)
    {
        auto* curve = new Objects::CCaptureCurve(new Math::CConstantFunction(constant), 1);
        curve->GetInfo().SetName(name);
        curve->GetInfo().SetDefaultFunction(Math::CConstantFunction(defaultConstant));
        EXPECT_TRUE(model.Add(name, wrapper.CreateDynamicObject(static_cast<ICaptureCurve*>(curve), 1), 1));
        return curve;
    }
    // `function` is a local and ends with this method, so the property has to hold its own copy of
    // the wrapped value by then. CurveValue wraps a plain function as a dynamic property value,
    // which ConstantOf can unwrap again.
    Objects::CCaptureCustomProperty* AddProperty(const char* name, double constant)
    {
        auto* property = new Objects::CCaptureCustomProperty(nullptr);
        property->GetInfo().SetName(name);
        const Math::CConstantFunction function(constant);
        property->SetValue(CurveValue(&function));
        EXPECT_TRUE(
            model.Add(name, wrapper.CreateDynamicObject(static_cast<ICaptureCustomProperty*>(property), 1), 1));
        return property;
    }
    // Publishes the collection under the Collection interface only. The state addresses its count
    // as the dictionary name plus ".count", so "rows" is stored as "rows.count".
    CTestCollection* AddCollection(Runtime::IDynamicObjectsDictionary& into, const char* name,
                                   CTestCollection* collection)
    {
        auto* object = new Runtime::CDynamicObject(1);
        object->AddInterface(new Core::TOwnership<ICollection>(collection, 1), Ids::Collection);
        EXPECT_TRUE(into.Add(name, object, 1));
        return collection;
    }

    Runtime::CDynamicObjectsDictionary model;
    CModelObjectWrapper wrapper;
};

// "b" is added before "a", so the sorted names must come from the state and not from the order of
// insertion. The read-only "ro" must not show up in any list.
TEST_F(ModelStateCaptureTest, CapturesWritableObjectsSortedAndAppliesThemBack)
{
    auto* b = AddParam("b", 2);
    auto* a = AddParam("a", 1);
    AddReadOnlyParam("ro", 5);
    auto* text = AddString("s", "captured", "default");
    auto* curve = AddCurve("c", 0.25, 0);
    auto* property = AddProperty("p", 4);
    const auto context = Context("Preset");

    CModelState state;
    // Without a callback factory both capture and apply return false even though they do their
    // work. The test with post-create callbacks gets true from both.
    EXPECT_FALSE(state.CaptureModelState(model, &context, false));
    EXPECT_EQ(Names(state.GetParams()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Names(state.GetStrings()), std::vector<std::string>{"s"});
    ASSERT_EQ(Names(state.GetCurves()), std::vector<std::string>{"c"});
    EXPECT_NE(state.GetCurves().front().GetObject(), &curve->GetValue()); // a clone, not the live function
    ASSERT_EQ(Names(state.GetProperties()), std::vector<std::string>{"p"});
    EXPECT_EQ(state.GetProperties().front().GetCommand(), nullptr);
    EXPECT_STREQ(state.GetContext().GetValue("ApplicativeContext"), "Preset");
    EXPECT_FALSE(state.IsPartial());

    // Each writable object is changed, so that an apply which skipped one kind of object would
    // leave its new value visible below.
    a->SetValue(10);
    b->SetValue(20);
    text->SetValue("changed");
    curve->SetValue(Math::CConstantFunction(0.75));
    const Math::CConstantFunction eight(8);
    property->SetValue(CurveValue(&eight));

    EXPECT_FALSE(state.ApplyModelState(model));
    EXPECT_EQ(a->GetValue(), 1);
    EXPECT_EQ(b->GetValue(), 2);
    EXPECT_STREQ(text->GetValue(), "captured");
    EXPECT_EQ(ConstantOf(curve->GetValue()), 0.25);
    EXPECT_EQ(ConstantOf(property->GetValue()), 4);
    // The state keeps its own values: applying again after a change restores them again.
    curve->SetValue(Math::CConstantFunction(0.5));
    state.ApplyModelState(model);
    EXPECT_EQ(ConstantOf(curve->GetValue()), 0.25);
}

// An apply treats objects that the state does not name in one of two ways. A complete state sets
// them to their defaults, so "late" goes from 7 to 3; a partial state leaves them alone, so "late"
// stays 7. Named objects are restored in both cases.
TEST_F(ModelStateCaptureTest, ObjectsTheStateDoesNotNameGetDefaultsUnlessPartial)
{
    for (const bool partial : {false, true})
    {
        SCOPED_TRACE(partial ? "partial" : "complete");
        // Both rounds add the same names, and the helpers expect each Add to succeed, so the
        // dictionary has to be emptied first.
        model.Clear();
        auto* named = AddParam("named", 1, 0);
        CModelState state;
        state.CaptureModelState(model, nullptr, partial);

        // Added after the capture, which is what makes these objects unknown to the state.
        auto* late = AddParam("late", 7, 3);
        auto* readOnly = AddReadOnlyParam("ro", 5);
        auto* text = AddString("s", "set", "default");
        auto* curve = AddCurve("c", 0.5, 0.125);
        named->SetValue(2);

        state.ApplyModelState(model);
        EXPECT_EQ(named->GetValue(), 1);
        // A read-only object cannot be given a default, so it keeps 5 in the complete round too.
        EXPECT_EQ(readOnly->GetValue(), 5);
        EXPECT_EQ(late->GetValue(), partial ? 7 : 3);
        EXPECT_STREQ(text->GetValue(), partial ? "set" : "default");
        EXPECT_EQ(ConstantOf(curve->GetValue()), partial ? 0.5 : 0.125);
    }
}

// Takes a state through XML text into a second, fresh state, so the values applied at the end can
// come only from the stored text.
TEST_F(ModelStateCaptureTest, StoredAndReadBackStateRestoresCapturedValuesAndDefaultsTheRest)
{
    auto* gain = AddParam("gain", 0.5, 1);
    auto* text = AddString("title", "mine", "untitled");
    CModelState captured;
    captured.CaptureModelState(model, nullptr, false);

    Serialization::CXmlDataObject document("state", Serialization::CXmlBaseDataObject::ModeAttributes);
    ASSERT_TRUE(captured.Serialize(document));
    char* xml = nullptr;
    ASSERT_TRUE(document.ToString(&xml));
    tinyxml2::XMLDocument parsed;
    const tinyxml2::XMLError parseResult = parsed.Parse(xml);
    // Freed before the assertion, because a failing ASSERT returns from the test at once and would
    // skip it.
    delete[] xml;
    ASSERT_EQ(parseResult, tinyxml2::XML_SUCCESS);
    // The last argument marks the stream as complete. The state read from it is therefore complete
    // as well, and "added", which the text does not name, falls back to its default of 4.
    Serialization::CXmlBaseDataObject stream(parsed.RootElement(), Serialization::CXmlBaseDataObject::ModeAttributes,
                                             nullptr, false);
    CModelState read;
    ASSERT_TRUE(read.DeSerialize(stream));

    auto* added = AddParam("added", 9, 4);
    gain->SetValue(0.9);
    text->SetValue("other");
    read.ApplyModelState(model);
    EXPECT_EQ(gain->GetValue(), 0.5);
    EXPECT_STREQ(text->GetValue(), "mine");
    EXPECT_EQ(added->GetValue(), 4);
}

// The persistency policy decides per object, from its metadata and the context.
struct SPolicyCase
{
    const char* label;
    std::function<void(CMTSharedMetadata&)> setUp;
    const char* captureContext;
    const char* applyContext;
    // Capturing and restoring are separate answers: a locked object in its lock context is still
    // captured, but an apply must not change it.
    bool captured;
    bool restored;
};

// Each case applies twice: once with "x" named by the state and once without it. A refused object
// must keep its live value both times, since neither the stored value nor the default may get
// through.
TEST_F(ModelStateCaptureTest, PolicyDecidesWhatIsCapturedAndRestored)
{
    const SPolicyCase cases[] = {
        {"no attributes", [](CMTSharedMetadata&) {}, "Preset", "Preset", true, true},
        {"not persistent", [](CMTSharedMetadata& m) { m.AddPersistentAttribute(false); }, "Preset", "Preset", false,
         false},
        {"other persistence context", [](CMTSharedMetadata& m) { m.AddPersistenceContextAttribute("Init"); },
         "Preset", "Preset", false, false},
        {"own persistence context", [](CMTSharedMetadata& m) { m.AddPersistenceContextAttribute("Init"); }, "Init",
         "Init", true, true},
        {"locked in its lock context",
         [](CMTSharedMetadata& m) { CMTSharedMetadata::AddLockedAttributeWithDefault(m, true); }, "Preset", "Preset",
         true, false},
        {"locked outside its lock context",
         [](CMTSharedMetadata& m) { CMTSharedMetadata::AddLockedAttributeWithDefault(m, true); }, "Preset", "Undo",
         true, true},
    };
    for (const SPolicyCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        model.Clear();
        CMTSharedMetadata metadata;
        c.setUp(metadata);
        // The three values in play are distinct, so the result tells what happened: 1 means
        // restored, 5 means set to the default and 9 means left untouched.
        auto* x = AddParam("x", 1, 5, &metadata);
        const auto captureContext = Context(c.captureContext);
        CModelState state;
        state.CaptureModelState(model, &captureContext, false);
        EXPECT_EQ(Names(state.GetParams()), c.captured ? std::vector<std::string>{"x"} : std::vector<std::string>{});

        // Named by the state, then left out of it: neither the value nor the default may
        // reach a refused object.
        if (!c.captured)
            state.GetParams().emplace_back("x", 1.0);
        // Apply takes no context argument and goes by the one held in the state, so the case's
        // apply context has to be written there first.
        state.GetContext().SetValue("ApplicativeContext", c.applyContext);
        x->SetValue(9);
        state.ApplyModelState(model);
        EXPECT_EQ(x->GetValue(), c.restored ? 1 : 9);
        // With its entry gone, "x" is an object that a complete state does not name, which
        // normally gets the default of 5.
        state.GetParams().clear();
        x->SetValue(9);
        state.ApplyModelState(model);
        EXPECT_EQ(x->GetValue(), c.restored ? 5 : 9);
    }
}

// An object's metadata is stored as a nested state named after the object plus ".meta". "plain"
// has no metadata of its own, so "x.meta" must be the only entry.
TEST_F(ModelStateCaptureTest, MetadataIsCapturedAndAppliedAsANestedState)
{
    CMTSharedMetadata metadata;
    metadata.AddParamAttribute("memory", CParamInfo(2, 0, 100, 0, "memory"));
    metadata.AddIsReferenceAttribute(); // read-only: has no value reader, so it is not captured
    CMTSharedMetadata::AddLockedAttributeWithDefault(metadata, false);
    AddParam("x", 1, 0, &metadata);
    AddParam("plain", 1);
    // The metadata is fetched through the model, the way the live object offers it, so the checks
    // below look at what an apply really changed and not at the local `metadata`.
    const Runtime::INamedObjectsFactory* live =
        static_cast<const IConstObjectInfo*>(model.Find("x")->GetInterface(Ids::ConstObjectInfo))->GetMetadata();
    ASSERT_NE(live, nullptr);
    // An object obtained from the factory goes back through DestroyObject with the same interface
    // id; it is not deleted directly. ASSERT_NE is possible here because the lambda returns
    // nothing.
    auto setMemory = [&](double value) {
        auto* memory = static_cast<ICaptureParam*>(live->CreateObject("memory", Ids::CaptureParam, nullptr));
        ASSERT_NE(memory, nullptr);
        memory->SetValue(value);
        live->DestroyObject(memory, Ids::CaptureParam);
    };
    // Returns a number, so it cannot use ASSERT_NE. It reports a missing object as -1 instead,
    // which cannot be mistaken for the expected 42.
    auto memoryValue = [&] {
        auto* memory = static_cast<IConstCaptureParam*>(live->CreateObject("memory", Ids::ConstCaptureParam, nullptr));
        const double value = memory ? memory->GetValue() : -1;
        live->DestroyObject(memory, Ids::ConstCaptureParam);
        return value;
    };
    setMemory(42);

    // "Undo" is outside the default lock context, so "locked" is captured too.
    const auto context = Context("Undo");
    CModelState state;
    state.CaptureModelState(model, &context, false);
    ASSERT_EQ(Names(state.GetMeta()), std::vector<std::string>{"x.meta"});
    const CModelState& nested = state.GetMeta().front().value;
    EXPECT_EQ(Names(nested.GetParams()), (std::vector<std::string>{"locked", "memory"}));
    // The nested state gets the context of its parent, so the policy judges the metadata items in
    // the same context as the object.
    EXPECT_STREQ(nested.GetContext().GetValue("ApplicativeContext"), "Undo");

    setMemory(7);
    state.ApplyModelState(model);
    EXPECT_EQ(memoryValue(), 42);
}

// The policy also applies to single metadata items. In the "Preset" context the nested state holds
// "memory" but not "locked", and a "locked" entry added by hand must be ignored by the apply.
TEST_F(ModelStateCaptureTest, MetadataItemsRefusedByThePolicyAreNeitherCapturedNorRestored)
{
    // A locked object's "locked" flag stays out of its lock context's states.
    CMTSharedMetadata metadata;
    CMTSharedMetadata::AddLockedAttributeWithDefault(metadata, true);
    metadata.AddParamAttribute("memory", CParamInfo(2, 0, 100, 0, "memory"));
    AddParam("x", 1, 0, &metadata);
    const auto preset = Context("Preset");
    CModelState state;
    state.CaptureModelState(model, &preset, false);
    ASSERT_EQ(Names(state.GetMeta()), std::vector<std::string>{"x.meta"});
    EXPECT_EQ(Names(state.GetMeta().front().value.GetParams()), std::vector<std::string>{"memory"});

    // Restoring: a stored "locked" = 0 must not unlock the object in its lock context.
    state.GetMeta().front().value.GetParams().emplace_back("locked", 0.0);
    state.ApplyModelState(model);
    const Runtime::INamedObjectsFactory* live =
        static_cast<const IConstObjectInfo*>(model.Find("x")->GetInterface(Ids::ConstObjectInfo))->GetMetadata();
    auto* locked = static_cast<IConstCaptureParam*>(live->CreateObject("locked", Ids::ConstCaptureParam, nullptr));
    ASSERT_NE(locked, nullptr);
    // Still 1, although the nested state carried 0. Had the 0 gone through, the apply would have
    // lifted the lock that protects the object.
    EXPECT_EQ(locked->GetValue(), 1);
    live->DestroyObject(locked, Ids::ConstCaptureParam);
}

// The first two counts name collections that do not exist yet. Setting "rows" to 2 creates "row0"
// and "row1", and only a walk that starts again from the front then finds them and sets 3 and 1.
TEST_F(ModelStateCaptureTest, ResizingACollectionRestartsTheWalkForCollectionsItCreates)
{
    std::vector<CTestCollection*> rows;
    // Starts at the number of rows already made, so a further resize to the same count adds
    // nothing and no name is used twice. `rows` also keeps the raw pointers for the checks below.
    auto* table = AddCollection(model, "rows", new CTestCollection(0, 0, 10, [&](int count) {
        for (int i = static_cast<int>(rows.size()); i < count; ++i)
            rows.push_back(AddCollection(model, ("row" + std::to_string(i)).c_str(), new CTestCollection(0, 0, 10)));
    }));
    CModelState state;
    // "row0.count" sorts before "rows.count": its collection only exists after the resize.
    state.GetCollectionCounts().emplace_back("row0.count", 3);
    state.GetCollectionCounts().emplace_back("row1.count", 1);
    state.GetCollectionCounts().emplace_back("rows.count", 2);
    state.SetPartial(true);
    state.ApplyModelState(model);
    EXPECT_EQ(table->count, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->count, 3);
    EXPECT_EQ(rows[1]->count, 1);

    CModelState captured;
    // A capture finds the new collections too. '0' and '1' sort before 's', so the row counts come
    // ahead of "rows.count".
    captured.CaptureModelState(model, nullptr, false);
    EXPECT_EQ(Names(captured.GetCollectionCounts()),
              (std::vector<std::string>{"row0.count", "row1.count", "rows.count"}));
}

// "bounded" is asked for 10 but stops at 4, so its count can never match the stored one. An apply
// that kept resizing until they matched would not end. One attempt has to be enough, and "other"
// must still get its turn.
TEST_F(ModelStateCaptureTest, ABoundedCollectionIsResizedOnceAndTheApplyEnds)
{
    auto* bounded = AddCollection(model, "bounded", new CTestCollection(2, 1, 4));
    auto* other = AddCollection(model, "other", new CTestCollection(0, 0, 4));
    CModelState state;
    state.GetCollectionCounts().emplace_back("bounded.count", 10);
    state.GetCollectionCounts().emplace_back("other.count", 3);
    state.ApplyModelState(model);
    EXPECT_EQ(bounded->resizes, 1);
    EXPECT_EQ(bounded->count, 4);
    EXPECT_EQ(other->resizes, 1);
    EXPECT_EQ(other->count, 3);
}

// For a collection the policy goes by the metadata of the count info, not by that of the
// collection object. "allowed" has a count info without metadata and is resized to 5, while
// "refused" keeps its 1.
TEST_F(ModelStateCaptureTest, ACollectionWhoseCountThePolicyRefusesIsNotResized)
{
    CMTSharedMetadata notPersistent;
    notPersistent.AddPersistentAttribute(false);
    auto* refused = AddCollection(model, "refused", new CTestCollection(1, 0, 9));
    refused->countInfo = std::make_unique<CParamInfo>();
    refused->countInfo->SetMetadata(&notPersistent);
    auto* allowed = AddCollection(model, "allowed", new CTestCollection(1, 0, 9));
    allowed->countInfo = std::make_unique<CParamInfo>();
    CModelState state;
    state.GetCollectionCounts().emplace_back("allowed.count", 5);
    state.GetCollectionCounts().emplace_back("refused.count", 5);
    state.ApplyModelState(model);
    EXPECT_EQ(allowed->count, 5);
    EXPECT_EQ(refused->count, 1);
}

// The state finds an object by cutting ".count" or ".meta" off the item name. Names shorter than
// that suffix, such as "abc" with three characters against six, must be skipped without ending the
// apply.
TEST_F(ModelStateCaptureTest, ItemNamesShorterThanTheirSuffixNameNoObject)
{
    auto* p = AddParam("p", 1);
    // A collection really named "abc" exists, so treating the whole short name as an object name
    // would show up as a resize.
    auto* shortName = AddCollection(model, "abc", new CTestCollection(0, 0, 9));
    CModelState state;
    for (const char* name : {"", "abc", "count"})
        state.GetCollectionCounts().emplace_back(name, 5);
    for (const char* name : {"", "meta"})
        state.GetMeta().emplace_back(name, CModelState());
    state.GetParams().emplace_back("p", 3.0);
    state.SetPartial(true);
    state.ApplyModelState(model);
    EXPECT_EQ(shortName->resizes, 0);
    // The parameter is still restored, so the odd names did not stop the rest of the apply.
    EXPECT_EQ(p->GetValue(), 3);
}

// A group is stored under its plain dictionary name, without a suffix, and its content becomes a
// nested state. The rule for unnamed objects holds inside it as well: "added" falls from 0.75 to
// its default of 0.125.
TEST_F(ModelStateCaptureTest, GroupsAreCapturedAndAppliedAsNestedStates)
{
    auto* group = new CTestGroup("mixer");
    auto* object = new Runtime::CDynamicObject(1);
    object->AddInterface(new Core::TOwnership<IObjectsGroup>(group, 1), Ids::ObjectsGroup);
    ASSERT_TRUE(model.Add("mixer", object, 1));
    auto* inner = AddParam(group->content, "level", 0.5, 0.25);

    CModelState state;
    state.CaptureModelState(model, nullptr, false);
    ASSERT_EQ(Names(state.GetGroups()), std::vector<std::string>{"mixer"});
    EXPECT_EQ(Names(state.GetGroups().front().value.GetParams()), std::vector<std::string>{"level"});

    auto* added = AddParam(group->content, "added", 0.75, 0.125);
    inner->SetValue(0.9);
    state.ApplyModelState(model);
    EXPECT_EQ(inner->GetValue(), 0.5);
    EXPECT_EQ(added->GetValue(), 0.125);
}

// Capturing creates a callback for the property and connects it, but does not run it. The first
// apply after a reset runs it once, later applies skip it, and another reset allows one more run.
TEST_F(ModelStateCaptureTest, PostCreateCallbacksRunOnTheFirstApplyOnlyUntilReset)
{
    SCallbackLog log;
    CRecordingInitFactory callbacks(log);
    auto* property = AddProperty("p", 4);
    CModelState state(&callbacks);
    EXPECT_TRUE(state.CaptureModelState(model, nullptr, false));
    ASSERT_EQ(state.GetProperties().size(), 1u);
    EXPECT_NE(state.GetProperties().front().GetCommand(), nullptr);
    ASSERT_EQ(log.connected.size(), 1u);
    EXPECT_EQ(log.connected[0], &property->GetInfo());
    EXPECT_TRUE(log.executed.empty()); // not run on the captured clone

    state.ResetPropertyInitializers();
    EXPECT_TRUE(state.ApplyModelState(model));
    // The callback saw the constant 4, which is the captured value of the property.
    EXPECT_EQ(log.executed, std::vector<double>{4});
    EXPECT_TRUE(state.AreInitializersApplied());
    state.ApplyModelState(model);
    EXPECT_EQ(log.executed.size(), 1u);

    state.ResetPropertyInitializers();
    state.ApplyModelState(model);
    EXPECT_EQ(log.executed.size(), 2u);
}

// Records what a metadata proxy asks and gives back.
class CCountingMetadata : public Runtime::INamedObjectsFactory
{
public:
    // Records each request as "name/interface" and adds "/invoker" when an invoker was passed. The
    // expected strings have no such ending, so the test also checks that the proxy passes none.
    void* CreateObject(const char* name, const char* interfaceId, System::IThreadInvoker* invoker) const override
    {
        created.push_back(std::string(name) + "/" + interfaceId + (invoker ? "/invoker" : ""));
        // Only "offered" yields an object; any other id is refused with null. The object is a
        // plain int because just its address matters.
        return std::string(interfaceId) == "offered" ? new int(1) : nullptr;
    }
    bool DestroyObject(void* object, const char* interfaceId) const override
    {
        // Logged before the delete and for null objects too, so handing back a refused interface
        // would show in the list.
        destroyed.push_back(interfaceId);
        delete static_cast<int*>(object);
        return true;
    }
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override { return nullptr; }

    // Mutable because the factory methods that fill the logs are const.
    mutable std::vector<std::string> created;
    mutable std::vector<std::string> destroyed;
};

// The proxy remembers each answer, a refusal included, and gives the objects back when it is
// destroyed. Five lookups therefore lead to just two requests to the factory.
TEST(MetadataItemPersistentProxyTest, AsksEachInterfaceOnceAndHandsEveryObjectBackOnce)
{
    CCountingMetadata metadata;
    {
        AppEngine::CMetadataItemPersistentProxy proxy("item", metadata);
        // Goes through the const overload of GetInterface, which must share its answers with the
        // non-const one.
        const Runtime::IDynamicObject& constProxy = proxy;
        void* offered = proxy.GetInterface("offered");
        ASSERT_NE(offered, nullptr);
        EXPECT_EQ(constProxy.GetInterface("offered"), offered);
        EXPECT_EQ(proxy.GetInterface("refused"), nullptr);
        EXPECT_EQ(constProxy.GetInterface("refused"), nullptr);
        // A null id is answered without asking the factory, as the two recorded requests below
        // confirm.
        EXPECT_EQ(proxy.GetInterface(nullptr), nullptr);
        EXPECT_EQ(metadata.created, (std::vector<std::string>{"item/offered", "item/refused"}));
        EXPECT_TRUE(metadata.destroyed.empty());
    }
    // Read after the inner scope has destroyed the proxy. The single entry shows that the object
    // went back once and that nothing was returned for the refusal.
    EXPECT_EQ(metadata.destroyed, std::vector<std::string>{"offered"});
}

} // namespace
} // namespace Velmo::Tests
