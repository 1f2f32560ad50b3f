// The script types of model objects, run by scripts against a skin model built from a model
// text: every proxy is made in a scope and handed to scripts as a global handle.

#include <gtest/gtest.h>

#include <angelscript/scripthandle.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "../Actions/ActionTestModel.h"
#include "Support/CaseName.h"
#include "Support/ScriptTestEngine.h"
#include "Velmo/AppEngine/Scripting/ASActionProxy.h"
#include "Velmo/AppEngine/Scripting/ASCollectionProxy.h"
#include "Velmo/AppEngine/Scripting/ASCommand.h"
#include "Velmo/AppEngine/Scripting/ASCurveProxy.h"
#include "Velmo/AppEngine/Scripting/ASEventProxy.h"
#include "Velmo/AppEngine/Scripting/ASGroupProxy.h"
#include "Velmo/AppEngine/Scripting/ASParamProxy.h"
#include "Velmo/AppEngine/Scripting/ASPropertyProxy.h"
#include "Velmo/AppEngine/Scripting/ASProxyKinds.h"
#include "Velmo/AppEngine/Scripting/ASStringProxy.h"
#include "Velmo/DataModel/Collection.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/Math/Function.h"

namespace Velmo::Tests::ASProxiesTests
{
namespace
{

namespace AS = AngelScript;
using namespace AppEngineAngelScript;

const char* const modelText =
    "<PARAM id='gain' max='10' default='2.5'/><PARAM id='gain2' max='10'/><PARAM id='limited' max='3'/>"
    "<FORMULA_PARAM id='ro' formula='1'/>"
    "<STRING id='name'/><STRING id='other'/>"
    "<CURVE id='shape' y_max='10' y_default='0.75'/><FORMULA_CURVE id='ident' formula='x'/><FORMULA_CURVE id='twice' formula='2*x'/>"
    "<SURFACE id='surf'/><FORMULA_SURFACE id='mix' formula='x+2*y'/>"
    "<PROPERTY id='prop'/><PROPERTY id='prop2'/>"
    "<GROUP id='grp' object_ids='gain;name'/><GROUP id='none'/>"
    "<COLLECTION id='coll' count='3' max_count='8'><PARAM id='$item_id$.x' max='10'/></COLLECTION>"
    "<ACTION type='Mark' id='act' name='ran'/>";

// Model objects exposed to every script, with the global names they get.
const char* const exposedIds[] = {"gain", "gain2", "limited", "ro", "name", "other", "shape", "ident", "twice", "surf",
                                  "mix", "prop", "prop2", "grp", "none", "act"};

// Global because Expect is registered as a plain C function and has no fixture to write to. Run
// clears it before each script and returns what has gathered in it.
std::string failures;
// Counts calls of the script function mark(). Only SetUp resets it, so it adds up over several Run
// calls within one test.
int marks = 0;
// The fixture's scope again, reachable from the plain function ScopeRefs. It is borrowed: the
// reference belongs to the fixture's own pointer.
CASProxyScope* mainScope = nullptr;

// A failed expectation is noted and the script runs on, so one run can report several failures,
// joined as "first; second; ".
void Expect(bool ok, const std::string& what)
{
    if (!ok)
        failures += what + "; ";
}
void Mark()
{
    ++marks;
}
// Lets a script compare the scope's count before and after an operation. Without a scope it
// returns -1, which no live count can be mistaken for.
int ScopeRefs()
{
    return mainScope ? mainScope->GetRefCount() : -1;
}

// A proxy that counts what its scope does to it.
struct SCounts
{
    int disconnects = 0;
    int destroyed = 0;
};
// The counters are held by reference and written in the destructor, so the SCounts must outlive
// the scope that destroys the proxy.
class CCountingProxy : public CASProxyBase
{
public:
    CCountingProxy(CASProxyScope& scope, SCounts& counts) : CASProxyBase(scope), counts(counts) {}
    ~CCountingProxy() override { ++counts.destroyed; }
    // Counts each call instead of guarding against repeats, which is how the scope test can see a
    // second disconnect at destruction.
    void Disconnect() override { ++counts.disconnects; }

private:
    SCounts& counts;
};

// The fixture is also the object lookup the proxies use: it passes itself in the services, so a
// script's grp["gain"] or grp.add("other", "") is answered from the test model and the list of
// exposed proxies.
class ASProxiesTest : public ::testing::Test, public IASScriptObjects
{
protected:
    void SetUp() override
    {
        failures.clear();
        marks = 0;
        AS::asIScriptEngine* e = engine.Get();
        // Registers the generic "ref" handle type of the script library. A declaration can name a
        // type only after it is registered, so this comes before the model types.
        AS::RegisterScriptHandle(e);
        using Register = bool (*)(AS::asIScriptEngine*, const char*, const char*);
        // One signature for all of them: engine, class name, namespace. The null class name passed
        // below selects the standard name, such as "Ve::Param", while a given name makes a further
        // class.
        const Register registrations[] = {RegisterObject,       RegisterEvent,        RegisterConstParam,
                                          RegisterParam,        RegisterConstCurve,   RegisterCurve,
                                          RegisterConstSurface, RegisterSurface,      RegisterConstProperty,
                                          RegisterProperty,     RegisterConstGroup,   RegisterGroup,
                                          RegisterConstString,  RegisterString,       RegisterAction};
        // A fatal failure here ends SetUp, and the test body is then not run.
        for (Register registration : registrations)
            ASSERT_TRUE(registration(e, nullptr, "Ve"));
        // The collection type is made for one element type, so it gets a name of its own here
        // instead of a standard one.
        RegisterCollection(e, "ParamList", "Ve::Param", "Ve");
        e->RegisterGlobalFunction("void expect(bool, const string &in)", AS::asFUNCTION(Expect), AS::asCALL_CDECL);
        e->RegisterGlobalFunction("void mark()", AS::asFUNCTION(Mark), AS::asCALL_CDECL);
        e->RegisterGlobalFunction("int scopeRefs()", AS::asFUNCTION(ScopeRefs), AS::asCALL_CDECL);
        ASSERT_TRUE(model.Build(modelText)) << model.Messages();
        // The engine reports bad declarations as messages, so an empty text also covers the calls
        // above whose results are not checked.
        ASSERT_EQ(engine.messages, "");

        // The new scope starts with one reference, the owner's, which TearDown or the test itself
        // gives back.
        scope = mainScope = new CASProxyScope(32);
        for (const char* id : exposedIds)
            Expose(model.model.GetObjects().Find(id), id);
        // The value-changed event of "gain", as a model event object of its own.
        gainEvent.AddInterface<Core::IEventProvider>(&model.Param("gain")->GetValueChangedEvent(), 0);
        Expose(&gainEvent, "gainChanged");
        // The collection: elements 0 and 2 built, 1 left unbuilt.
        collection = static_cast<CASCollectionProxy*>(
            Expose(model.model.GetObjects().Find("coll"), "coll", "Ve::ParamList"));
        // Element 1 exists but gets no root and is not marked initialized. Reading coll[1] must
        // therefore raise "Uninitialized element at Index", whereas coll[3] is past the end.
        collection->ResizeElements(3);
        for (int index : {0, 2})
        {
            // An element is a scope of its own, so its proxy is created in that scope and not in
            // the main one. This lets a shrinking collection disconnect the dropped elements
            // alone.
            CASProxyScope* element = collection->GetElement(index);
            const std::string id = "coll[" + std::to_string(index) + "].x";
            Runtime::IDynamicObject* x = model.model.GetObjects().Find(id.c_str());
            ASSERT_NE(x, nullptr) << id;
            element->SetRoot(CreateProxy(*element, x, ResolveProxyKind(x), 0, services));
            // Set last, once the root proxy is in place, since this mark is what opens the element
            // to scripts.
            element->SetInitialized(true);
        }
        // A handle that scripts may fill, kept by the application.
        handles.push_back(nullptr);
        // The engine keeps the address of the slot, not its value. A script that assigns "@kept"
        // writes into the deque entry, and the handle stays there between runs.
        e->RegisterGlobalProperty("Ve::Param@ kept", &handles.back());
        // Remembered so that a test can release all other handles and leave this one.
        keptSlot = &handles.back();
    }

    // References go in order: first those held by the script module and by garbage, then the
    // global handles, last the owner's. The engine does not release registered global properties,
    // so the application does it here.
    void TearDown() override
    {
        engine.Get()->DiscardModule("test");
        engine.Get()->GarbageCollect();
        for (void* handle : handles)
            if (handle)
                static_cast<CASProxyBase*>(handle)->Release();
        handles.clear();
        // Null when the test has already given up the owner's reference; a second release would be
        // one too many.
        if (scope)
            scope->Release();
        mainScope = nullptr;
    }

    // Makes the proxy of `object` in the main scope and registers the global handle `name`
    // of its script type (or `type`), holding one reference.
    CASProxyBase* Expose(Runtime::IDynamicObject* object, const char* name, const char* type = nullptr)
    {
        // The kind comes from the object itself, so "gain" becomes "Ve::Param@ gain" and "ro"
        // becomes "Ve::ConstParam@ ro". The collection passes its type, because its kind name is
        // not the name it was registered under.
        CASProxyBase* proxy = CreateProxy(*scope, object, ResolveProxyKind(object), 0, services);
        // This reference belongs to the entry in the handles list and is released in TearDown,
        // unless a test or script drops it earlier.
        proxy->AddRef();
        handles.push_back(proxy);
        const std::string declaration =
            (type ? std::string(type) : std::string("Ve::") + GetScriptTypeName(proxy->GetKind())) + "@ " + name;
        // The address must stay valid as long as scripts can use the name. Call this before the
        // Run whose script mentions the name, since the name is resolved when the script is
        // compiled.
        EXPECT_GE(engine.Get()->RegisterGlobalProperty(declaration.c_str(), &handles.back()), 0) << declaration;
        exposed.push_back({object, proxy});
        return proxy;
    }

    // Runs `body` and reports the script's failed expectations and uncaught exception.
    std::string Run(const std::string& body, const std::string& declarations = {})
    {
        failures.clear();
        const bool finished = engine.Run(body, declarations);
        // A run that did not finish but left no exception never started, so the compiler's
        // messages are returned under a prefix the script table looks for.
        if (!finished && engine.exception.empty())
            return "not compiled: " + engine.messages;
        return failures + engine.exception;
    }

    AS::asIScriptEngine* GetScriptEngine() override { return engine.Get(); }
    Runtime::IDynamicObject* FindObjectById(const char* id) override { return model.model.GetObjects().Find(id); }
    // The handle is left as it came when the object was not exposed. There is no early exit, so
    // for an object exposed twice the later entry wins.
    void GetObjectByModelObject(Runtime::IDynamicObject* object, AS::CScriptHandle& handle) override
    {
        for (const auto& entry : exposed)
            if (entry.object == object)
            {
                const std::string type = std::string("Ve::") + GetScriptTypeName(entry.proxy->GetKind());
                handle.Set(entry.proxy, engine.Get()->GetTypeInfoByDecl(type.c_str()));
            }
    }

    struct SExposed
    {
        Runtime::IDynamicObject* object;
        CASProxyBase* proxy;
    };

    SActionTestModel model;
    CScriptTestEngine engine;
    // Holds a pointer to the event of "gain" inside the model. It is declared after the model and
    // so is destroyed before it.
    Runtime::CDynamicObject gainEvent;
    CASProxyScope* scope = nullptr;
    SProxyServices services{this, 4, nullptr, nullptr};
    std::deque<void*> handles; // stable addresses for the global handles
    std::vector<SExposed> exposed;
    CASCollectionProxy* collection = nullptr;
    void** keptSlot = nullptr;
};

// A writable object must get its writable kind: "gain" resolves to Param and not ConstParam, while
// the formula parameter "ro" gets the constant one.
TEST_F(ASProxiesTest, KindsFollowTheFirstInterfaceAnObjectAnswers)
{
    // The kinds are written as plain numbers on purpose of comparison: renumbering the enumeration
    // makes this table fail even where the names still match.
    const struct
    {
        const char* id;
        int kind;
        const char* type;
    } cases[] = {
        {"gain", 1, "Param"},       {"ro", 2, "ConstParam"},     {"name", 3, "String"},
        {"shape", 5, "Curve"},      {"ident", 6, "ConstCurve"},  {"surf", 7, "Surface"},
        {"mix", 8, "ConstSurface"}, {"prop", 9, "Property"},     {"grp", 11, "Group"},
        {"act", 13, "Action"},      {"coll", 14, "Collection"},
    };
    for (const auto& c : cases)
    {
        Runtime::IDynamicObject* object = model.model.GetObjects().Find(c.id);
        EXPECT_EQ(ResolveProxyKind(object), c.kind) << c.id;
        EXPECT_STREQ(GetScriptTypeName(c.kind), c.type) << c.id;
    }
    EXPECT_EQ(ResolveProxyKind(&gainEvent), CASProxyBase::KindEvent);
    // With no interface at all, as with a null object, the kind falls back to the plain object.
    Runtime::CDynamicObject nothing;
    EXPECT_EQ(ResolveProxyKind(&nothing), CASProxyBase::KindObject);
    EXPECT_EQ(ResolveProxyKind(nullptr), CASProxyBase::KindObject);
    EXPECT_STREQ(GetScriptTypeName(16), "Object");
    EXPECT_STREQ(GetScriptTypeName(-1), "Object");
    // A kind outside the table takes the size of kind 0, just as its name falls back to "Object".
    EXPECT_EQ(GetProxySize(99), GetProxySize(0));
    EXPECT_EQ(GetProxySize(CASProxyBase::KindParam), static_cast<int>(sizeof(CASCaptureParamProxy)));
}

// Without an engine each registration must return false instead of calling into it.
TEST_F(ASProxiesTest, RegistrationNeedsAnEngine)
{
    using Register = bool (*)(AS::asIScriptEngine*, const char*, const char*);
    for (Register registration :
         {RegisterObject, RegisterEvent, RegisterConstParam, RegisterParam, RegisterConstCurve, RegisterCurve,
          RegisterConstSurface, RegisterSurface, RegisterConstProperty, RegisterProperty, RegisterConstGroup,
          RegisterGroup, RegisterConstString, RegisterString, RegisterAction})
        EXPECT_FALSE(registration(nullptr, nullptr, "Ve"));
    EXPECT_FALSE(RegisterCollection(nullptr, "C", "Ve::Param", "Ve"));
}

// One script with its expected outcome. The declarations stand outside the body, so they can hold
// functions, classes and globals such as the counters the callbacks change.
struct SScriptCase
{
    const char* name;
    const char* body;
    const char* declarations;
    const char* result; // failed expectations, then the uncaught exception; "" when all went well
};

// Each case gets a fresh model, so "gain" is 2.5 again at its start. Some traces: "limited" goes
// from 2.5 to 3.5 and is clamped to 3. "none = grp" copies by alias, so "gain2", added under the
// alias "gain", receives 3. In the case that changes the list during delivery, "one" removes
// itself and "two" and adds "three": the first write logs "1", since "three" waits for the next
// delivery, and the second write makes it "13".
const SScriptCase scriptCases[] = {
    // Params.
    {"ParamReadsAndComputes", "expect(gain == 2.5, \"value\"); expect(gain + 1 == 3.5, \"+\");"
                              "expect(gain - 1 == 1.5, \"-\"); expect(gain * 2 == 5, \"*\"); expect(gain / 2 == 1.25, \"/\");"
                              "expect(ro == 1, \"read-only\");",
     "", ""},
    {"BoolAssignsOneOrZero", "gain = true; expect(gain == 1, \"true\"); gain = false; expect(gain == 0, \"false\");", "",
     ""},
    {"PostIncrementAndClamp", "gain = 2.5; gain++; expect(gain == 3.5, \"inc\"); gain--; gain--; expect(gain == 1.5, \"dec\");"
                              "limited = 2.5; limited++; expect(limited == 3, \"clamped by the model\");",
     "", ""},
    {"AssignmentReturnsTheParam", "(gain = 4.0) += 1.0; expect(gain == 5, \"+=\"); gain -= 1; gain *= 2; gain /= 4;"
                                  "expect(gain == 2, \"arithmetic assignments\");",
     "", ""},
    {"DivisionByZeroRaisesNothing", "gain = 2; expect(gain / 0.0 > 1e308, \"inf\"); gain = 0; double d = gain / 0.0;"
                                    "expect(d != d, \"nan\");",
     "", ""},
    {"ParamPassesAsConstParamAndObject", "expect(read(gain) == 2.5, \"const\"); Ve::Object@ o = gain;"
                                         "expect(o !is null, \"object\");",
     "double read(Ve::ConstParam@ p) { return p; }", ""},
    {"CastAddsOneScopeReference", "int before = scopeRefs(); Ve::ConstParam@ c = gain;"
                                  "expect(scopeRefs() == before + 1, \"count\");",
     "", ""},
    {"NoConversionFromConstParamToParam", "Ve::Param@ p = ro;", "", "not compiled"},
    {"ConstParamIsNotWritable", "ro = 2;", "", "not compiled"},
    // Strings.
    {"StringsReadAndWrite", "name = \"x\"; name += \"y\"; string s = name; expect(s == \"xy\", \"text\");"
                            "other = name; other += name; string t = other; expect(t == \"xyxy\", \"from string\");"
                            "string u = name + other; expect(u == \"xyxyxy\", \"opAdd\");",
     "", ""},
    // Curves and surfaces.
    {"CurvesAndSurfacesAreCalled", "expect(ident(0.25) == 0.25, \"curve\"); expect(mix(1, 2) == 5, \"surface\");"
                                   "shape = ident; expect(shape(0.5) == 0.5, \"curve copy\");"
                                   "surf = mix; expect(surf(1, 1) == 3, \"surface copy\");",
     "", ""},
    // Groups.
    {"GroupKeysAndMembers", "array<string>@ k = grp.getKeys(); expect(k.length() == 2, \"count\");"
                            "expect(none.getKeys() !is null && none.getKeys().length() == 0, \"empty group\");"
                            "Ve::Param@ p = cast<Ve::Param>(grp[\"gain\"]); p = 7; expect(gain == 7, \"member\");"
                            "expect(grp[\"nope\"] is null && grp[\"\"] is null, \"unknown alias\");",
     "", ""},
    {"GroupAddAndRemove", "expect(grp.add(\"other\", \"\"), \"add by id\"); expect(grp[\"other\"] !is null, \"id\");"
                          "expect(grp.add(\"gain2\", \"g2\"), \"add\"); expect(grp.getKeys().length() == 4, \"four\");"
                          "expect(!grp.add(\"nosuch\", \"x\") && !grp.add(\"\", \"x\"), \"missing id\");"
                          "grp.remove(\"g2\"); grp.remove(\"\"); expect(grp.getKeys().length() == 3, \"removed\");",
     "", ""},
    {"GroupCopyAndDictionary", "none.add(\"gain2\", \"gain\"); gain = 3; none = grp; expect(gain2 == 3, \"copy\");"
                               "dictionary d; expect(grp.SaveTo(d), \"save\"); gain = 9; expect(grp.LoadFrom(d), \"load\");"
                               "expect(gain == 3, \"loaded\");",
     "", ""},
    // Actions.
    {"ActionRuns", "act(); act(); expect(scopeRefs() > 0, \"\");", "", ""},
    // Events.
    {"CallbackRunsWhileAddedOnly", "gainChanged += cb; gain = 1; expect(n == 1, \"added\"); gainChanged -= cb;"
                                   "gain = 2; expect(n == 1, \"removed\"); gainChanged -= cb;",
     "int n = 0; void cb() { n++; }", ""},
    {"CallbackAddedTwiceRunsTwice", "gainChanged += cb; gainChanged += cb; gain = 1; expect(n == 2, \"twice\");"
                                    "gainChanged -= cb; gain = 2; expect(n == 3, \"once\");"
                                    "gainChanged -= cb; gain = 3; expect(n == 3, \"none\");",
     "int n = 0; void cb() { n++; }", ""},
    {"DelegatesAreKeyedByObject", "C a; C b; gainChanged += Ve::CallbackFunc(a.f);"
                                  "gainChanged -= Ve::CallbackFunc(b.f); gain = 1; expect(a.n == 1, \"kept\");"
                                  "gainChanged -= Ve::CallbackFunc(a.f); gain = 2; expect(a.n == 1, \"removed\");",
     "class C { int n = 0; void f() { n++; } }", ""},
    {"CallbacksRunInOrder", "gainChanged += one; gainChanged += two; gain = 1; expect(log == \"12\", log);", 
     "string log; void one() { log += \"1\"; } void two() { log += \"2\"; }", ""},
    {"CallbacksChangeTheListDuringDelivery",
     "gainChanged += one; gainChanged += two; gain = 1; expect(log == \"1\", \"first: \" + log);"
     "gain = 2; expect(log == \"13\", \"second: \" + log);",
     "string log; void one() { log += \"1\"; gainChanged -= one; gainChanged -= two; gainChanged += three; }"
     "void two() { log += \"2\"; } void three() { log += \"3\"; }",
     ""},
    {"CallbackWritingItsOwnParamIsNotReentered", "gainChanged += cb; gain = 1; expect(n == 1, \"once\");"
                                                 "expect(gain == 5, \"written by the callback\");",
     "int n = 0; void cb() { n++; gain = 5; }", ""},
    {"CallbackExceptionDoesNotStopTheWriter", "gainChanged += bad; gain = 1; expect(gain == 1, \"written\");",
     "void bad() { array<int> a; a[1] = 0; }", ""},
    // Collections.
    {"CollectionIndexing", "coll[0] = 5; expect(coll[0] == 5, \"write\"); coll[2] += 1; expect(coll[2] == 1, \"last\");",
     "", ""},
    {"CollectionPastTheEnd", "coll[3] = 1;", "", "Index out of bounds"},
    {"CollectionUnbuiltElement", "double d = coll[1];", "", "Uninitialized element at Index"},
};

// Combines the fixture with the table, so every case runs its own SetUp and TearDown.
class ASProxyScriptTest : public ASProxiesTest, public ::testing::WithParamInterface<SScriptCase>
{
};

TEST_P(ASProxyScriptTest, Runs)
{
    const SScriptCase& c = GetParam();
    const std::string result = Run(c.body, c.declarations);
    // Compiled as a string because comparing two character pointers would compare addresses. Only
    // the prefix is checked, as the compiler's messages follow it.
    if (std::string(c.result) == "not compiled")
        EXPECT_EQ(result.rfind("not compiled", 0), 0u) << result;
    else
        EXPECT_EQ(result, c.result);
}

INSTANTIATE_TEST_SUITE_P(Table, ASProxyScriptTest, ::testing::ValuesIn(scriptCases), CaseName());

// At 0.5 "shape" reads 0.75 when it is copied into "prop", then 2 * 0.5 = 1 after "twice" is
// assigned. Both properties must still give 0.75, which shows a copy and not a link to the curve.
TEST_F(ASProxiesTest, ScriptWritesReachTheModel)
{
    // The property holds a copy: changing the curve afterwards leaves it as it was.
    ASSERT_EQ(Run("gain = 4; name = \"abc\"; act(); prop = shape; shape = twice;"
                  "expect(shape(0.5) == 1, \"changed\"); dictionary d; expect(prop.SaveTo(d), \"save\");"
                  "expect(prop2.LoadFrom(d), \"load\");"),
              "");
    EXPECT_EQ(model.Param("gain")->GetValue(), 4.0);
    EXPECT_STREQ(model.String("name")->GetValue(), "abc");
    // The list of the test model, filled with the action's "name" attribute; it is separate from
    // the global counter of the same name.
    EXPECT_EQ(model.marks, std::vector<std::string>{"ran"});
    // The second property has the first's value from the dictionary.
    for (const char* id : {"prop", "prop2"})
    {
        auto* property = model.Find<DataModel::IConstCaptureCustomProperty>(id);
        ASSERT_NE(property, nullptr);
        // The property's value has no fixed type, so it is asked for its function interface, and
        // null means it holds something else.
        const auto* function = static_cast<const Math::IFunction*>(
            property->GetValue().GetInterface(Runtime::TInterfaceId<Math::IFunction>::Get()));
        ASSERT_NE(function, nullptr) << id;
        EXPECT_EQ(function->Evaluate(0.5), 0.75) << id;
    }
}

// Saving and loading must return false without raising an exception, and the dictionary must keep
// its single entry "k".
TEST_F(ASProxiesTest, PropertyWithoutSerializerSavesNothing)
{
    Runtime::CDynamicObject bare; // the property's value faces only
    bare.AddInterface<DataModel::ICaptureCustomProperty>(model.Find<DataModel::ICaptureCustomProperty>("prop"), 0);
    bare.AddInterface<DataModel::IConstCaptureCustomProperty>(
        model.Find<DataModel::IConstCaptureCustomProperty>("prop"), 0);
    // Exposed within the test, before the script that names it is compiled.
    Expose(&bare, "bare");
    EXPECT_EQ(Run("dictionary d; d.set(\"k\", 1); expect(!bare.SaveTo(d), \"save\");"
                  "expect(d.getSize() == 1, \"unchanged\"); expect(!bare.LoadFrom(d), \"load\");"),
              "");
}

// A null text in the model must act as an empty string on either side of "+", and the script must
// not fail on it.
TEST_F(ASProxiesTest, NullModelStringReadsEmpty)
{
    model.String("name")->SetValue(nullptr);
    EXPECT_EQ(Run("string s = name + \"a\"; expect(s == \"a\", s); string t = other + name; expect(t == \"\", t);"), "");
}

// A write from C++ reaches the event while no script is running, so the callback is skipped and
// not delivered later: the count is 0 after the 6 and 1 after the 7. The second run also shows
// that a callback added by an earlier run is still registered.
TEST_F(ASProxiesTest, EventsOutsideScriptsRunNoCallback)
{
    ASSERT_EQ(Run("gainChanged += cb;", "void cb() { mark(); }"), "");
    model.Param("gain")->SetValue(6);
    EXPECT_EQ(marks, 0);
    ASSERT_EQ(Run("gain = 7;"), "");
    EXPECT_EQ(marks, 1);
}

// A callback may drop the last reference to the event it is called for: the delivery ends
// first, then the event's scope goes.
TEST_F(ASProxiesTest, CallbackMayDropTheLastReferenceToItsEvent)
{
    // A scope of its own, so that dropping the handle really releases the last reference. An event
    // in the main scope would be kept alive by the owner.
    auto* other = new CASProxyScope(1);
    handles.push_back(CreateProxy(*other, &gainEvent, CASProxyBase::KindEvent, 0, services)); // takes the count
    ASSERT_GE(engine.Get()->RegisterGlobalProperty("Ve::Event@ lonely", &handles.back()), 0);
    // The write of 1 calls "drop", which clears the handle, and still calls "cb", so the count is
    // 2. The write of 2 finds the event gone and adds nothing.
    EXPECT_EQ(Run("lonely += drop; lonely += cb; gain = 1; expect(lonely is null, \"dropped\"); gain = 2;",
                  "void drop() { @lonely = null; mark(); } void cb() { mark(); }"),
              "");
    EXPECT_EQ(marks, 2);
}

// The count is changed on the model, and the collection proxy has to follow without being told by
// the test.
TEST_F(ASProxiesTest, CollectionShrinkDisconnectsDroppedElements)
{
    // The global handle keeps the proxy of element 2 reachable after the element has left the
    // collection.
    ASSERT_EQ(Run("@kept = coll[2]; kept = 4;"), "");
    auto* writable = model.Find<DataModel::ICollection>("coll");
    ASSERT_NE(writable, nullptr);
    writable->SetCount(1);
    EXPECT_EQ(collection->GetElementCount(), 1);
    // The handle is still valid memory, but its proxy no longer has a model object, so the write
    // raises an exception. Element 0, which stays, is still writable below.
    EXPECT_EQ(Run("kept = 1;"), "Dead object access");
    EXPECT_EQ(Run("double d = coll[1];"), "Index out of bounds");
    EXPECT_EQ(Run("coll[0] = 2; expect(coll[0] == 2, \"kept element\");"), "");
}

// Every operation that needs the model object fails with a catchable exception once the
// proxies are disconnected; the model is left alone.
TEST_F(ASProxiesTest, DisconnectedProxiesRaiseDeadObjectAccess)
{
    scope->DisconnectAll();
    // Covers reads, writes, calls, callbacks and serialization, for both constant and writable
    // types.
    const char* const bodies[] = {
        "double d = gain;", "gain += 1;", "gain = 1;", "double d = ro + 1;", "string s = name;", "name = \"x\";",
        "double d = ident(1);", "shape = ident;", "double d = mix(1, 2);", "surf = mix;", "act();",
        "gainChanged += cb;", "gainChanged -= cb;", "grp = grp;", "grp.getKeys();", "ref@ r = grp[\"gain\"];",
        "grp.add(\"gain\", \"x\");", "grp.remove(\"gain\");", "prop = prop2;", "prop = ident;",
        "dictionary d; prop.SaveTo(d);", "dictionary d; grp.LoadFrom(d);",
    };
    // The callback is declared for all bodies because the two event cases need it to compile.
    for (const char* body : bodies)
        EXPECT_EQ(Run(body, "void cb() {}"), "Dead object access") << body;
    EXPECT_EQ(Run("bool caught = false; try { gain = 1; } catch { caught = true; } expect(caught, \"caught\");"), "");
    // A disconnected collection has no elements left, so the index check fails before a dead
    // element could be reached.
    EXPECT_EQ(Run("double d = coll[0];"), "Index out of bounds");
    // Still the default from the model text: none of the writes above got through.
    EXPECT_EQ(model.Param("gain")->GetValue(), 2.5);
    EXPECT_TRUE(model.marks.empty());
}

// The owner's release leaves the scope to the script handles; the last one destroys it, and
// every proxy is disconnected once more and destroyed.
TEST(ASProxyScope, LastReferenceDestroysTheScope)
{
    SCounts counts;
    auto* scope = new CASProxyScope(2);
    CCountingProxy* proxy = NewProxy<CCountingProxy>(*scope, 2, counts);
    NewProxy<CASProxyBase>(*scope, 0);
    EXPECT_EQ(scope->GetProxyCount(), 2u);
    EXPECT_EQ(scope->GetBlockCount(), 2u);
    // A reference to a proxy counts on its scope, so this one keeps the scope and both its proxies
    // alive after the owner lets go.
    proxy->AddRef(); // a script handle
    scope->DisconnectAll();
    scope->Release(); // the owner
    // The one disconnect is from the explicit call; the owner's release added none, because the
    // scope was not yet destroyed.
    EXPECT_EQ(counts.disconnects, 1);
    EXPECT_EQ(counts.destroyed, 0);
    proxy->Release();
    EXPECT_EQ(counts.disconnects, 2);
    EXPECT_EQ(counts.destroyed, 1);

    // Resetting frees the blocks and the proxies in them.
    SCounts reset;
    scope = new CASProxyScope(1);
    NewProxy<CCountingProxy>(*scope, 0, reset);
    // The scope itself survives and keeps its owner's reference; just its contents go, with the
    // proxy disconnected before it is destroyed.
    scope->Reset(4);
    EXPECT_EQ(reset.disconnects, 1);
    EXPECT_EQ(reset.destroyed, 1);
    EXPECT_EQ(scope->GetBlockCount(), 0u);
    EXPECT_EQ(scope->GetProxyCount(), 0u);
    scope->Release();
    // Still 1 after the scope has gone: a proxy freed by the reset is not destroyed a second time.
    EXPECT_EQ(reset.destroyed, 1);
}

TEST_F(ASProxiesTest, ScriptHandleOutlivesTheOwner)
{
    // The owner releases its reference while a script handle is kept by the application.
    ASSERT_EQ(Run("@kept = gain;"), "");
    scope->DisconnectAll();
    // Slots are told apart by address, not by value, because "kept" and the "gain" handle point to
    // the same proxy.
    for (void*& handle : handles)
        if (handle && &handle != keptSlot)
        {
            static_cast<CASProxyBase*>(handle)->Release();
            // Cleared so that TearDown does not release it again.
            handle = nullptr;
        }
    EXPECT_EQ(scope->GetRefCount(), 2); // the owner and "kept"
    scope->Release();
    // The fixture has given up its reference here. From now on "kept" alone holds the scope, until
    // TearDown releases that handle.
    scope = nullptr;
    EXPECT_EQ(Run("kept = 1;"), "Dead object access");
    EXPECT_EQ(Run("double d = kept;"), "Dead object access");
    EXPECT_EQ(model.Param("gain")->GetValue(), 2.5);
}

// A class registered under a generated name must work like its standard type and convert to it and
// to that type's own bases without a cast in the script.
TEST_F(ASProxiesTest, GeneratedClassesConvertToTheirBaseTypes)
{
    AS::asIScriptEngine* e = engine.Get();
    RegisterParam(e, "_ParamClass1", "Ve");
    RegisterEvent(e, "_EventClass2", "Ve");
    RegisterGroup(e, "Eq", nullptr); // a user class outside "Ve"
    RegisterString(e, "Label", nullptr);
    EXPECT_EQ(engine.messages, "");
    // A second proxy for the same model parameter. It is an ordinary Param proxy; the script class
    // is decided by the declaration of the global handle below.
    CASProxyBase* param = CreateProxy(*scope, model.model.GetObjects().Find("gain"), CASProxyBase::KindParam, 0, services);
    param->AddRef();
    handles.push_back(param);
    ASSERT_GE(e->RegisterGlobalProperty("Ve::_ParamClass1@ g", &handles.back()), 0);
    EXPECT_EQ(Run("g = 3; g += 1; expect(g == 4, \"ops\"); Ve::Param@ p = g; Ve::ConstParam@ c = g;"
                  "Ve::Object@ o = g; expect(c == 4 && p == 4 && o !is null, \"casts\");"),
              "");
}

TEST(ASCommand, RunsItsScriptAndOwnsIt)
{
    struct CScript : AngelScriptEngine::IASScript
    {
        int& runs;
        int& destroyed;
        CScript(int& runs, int& destroyed) : runs(runs), destroyed(destroyed) {}
        ~CScript() override { ++destroyed; }
        bool Execute(Core::IMessageLog*) override { return ++runs > 0; }
        bool ExecuteWithResult(void*, int, Core::IMessageLog*) override { return false; }
    };
    int runs = 0;
    int destroyed = 0;
    {
        AngelScriptEngine::CASCommand command;
        command.Execute(); // nothing yet
        auto* first = new CScript(runs, destroyed);
        // The second argument says who deletes the script: with 1 the command takes it over, with
        // 0 the caller keeps it.
        command.SetScript(first, 1);
        command.Execute();
        // Setting the script it already holds must not delete it first, or the command would be
        // left with a dead pointer.
        command.SetScript(first, 1); // the same script stays
        EXPECT_EQ(destroyed, 0);
        CScript second(runs, destroyed);
        // Replacing an owned script deletes it, so the count rises to 1 here, while the new one is
        // merely borrowed.
        command.SetScript(&second, 0);
        EXPECT_EQ(destroyed, 1);
        command.Execute();
        // Clearing leaves the borrowed script alone. It also matters for order: "second" is
        // declared after the command and is destroyed before it.
        command.SetScript(nullptr, 0);
        command.Execute();
    }
    // One run from each script; the calls to Execute without a script did nothing.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(destroyed, 2); // the second, unowned, at the end of the block
}

} // namespace
} // namespace Velmo::Tests::ASProxiesTests
