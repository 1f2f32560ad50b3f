// The dictionary and dictionaryValue types registered over the add-on's classes keep the
// add-on's script interface and behaviour.

#include <gtest/gtest.h>

#include <angelscript.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Support/LoggedMessages.h"
#include "Support/ScriptEvaluation.h"
#include "Support/ScriptTestEngine.h"
#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace
{

namespace AS = AngelScript;
using Velmo::AngelScriptEngine::CASEngine;

// The flags and every declaration (factories, behaviours, methods) of a registered type,
// sorted, in the form the library prints them.
std::vector<std::string> Interface(AS::asIScriptEngine* engine, const char* name)
{
    // The lookup goes by the plain name in the engine's current default namespace, so a type of
    // the same name registered in another namespace is not the one described.
    const AS::asITypeInfo* type = engine->GetTypeInfoByName(name);
    // A type missing from one engine shows up as an unequal list in the test's failure text,
    // instead of a crash on a null pointer.
    if (type == nullptr)
        return {"<none>"};
    // The flags say how the library treats the type (value or reference, garbage collected or not)
    // and the size is the one given at registration, so both must match even where every
    // declaration does.
    std::vector<std::string> all{"flags " + std::to_string(type->GetFlags()) + " size " +
                                 std::to_string(type->GetSize())};
    // Declarations are printed without their namespace, so two registrations made in different
    // namespaces can still compare equal. Parameter names are printed, since scripts can pass
    // arguments by name.
    for (AS::asUINT i = 0; i < type->GetFactoryCount(); ++i)
        all.emplace_back(type->GetFactoryByIndex(i)->GetDeclaration(true, false, true));
    for (AS::asUINT i = 0; i < type->GetBehaviourCount(); ++i)
    {
        AS::asEBehaviours behaviour{};
        const AS::asIScriptFunction* function = type->GetBehaviourByIndex(i, &behaviour);
        // The number records the role the function was registered for, so the same signature under
        // another behaviour counts as a difference.
        all.push_back(std::to_string(behaviour) + " " + function->GetDeclaration(true, false, true));
    }
    for (AS::asUINT i = 0; i < type->GetMethodCount(); ++i)
        all.emplace_back(type->GetMethodByIndex(i)->GetDeclaration(true, false, true));
    // Sorting takes the order of registration out of the comparison. Duplicates stay in, so a
    // declaration registered twice on one side only still makes the lists differ.
    std::sort(all.begin(), all.end());
    return all;
}

// Each test gets its own engine and log, so neither modules nor messages carry over from one test
// to the next.
class ScriptCountedDictionary : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test body, which would otherwise
        // work on an engine that was not created.
        ASSERT_TRUE(engine.Create(&log, true, false));
        engine.SetMessageLog(&log);
    }
    std::string Messages() const { return Velmo::Tests::LoggedMessages(log); }

    // Declared before the engine and so destroyed after it: the engine keeps a pointer to this
    // log.
    Velmo::CoreUtilities::CMemMessageLog log;
    CASEngine engine;
};

TEST_F(ScriptCountedDictionary, DeclaresWhatTheAddOnDeclares)
{
    // The expected lists come from a live registration of the add-on and not from literals, so
    // they follow the add-on when it changes.
    Velmo::Tests::CScriptTestEngine addOn;
    for (const char* name : {"dictionary", "dictionaryValue"})
        EXPECT_EQ(Interface(engine.GetEngine(), name), Interface(addOn.Get(), name)) << name;
}

// The add-on's registration is made for its own use only: no script reaches its types.
TEST_F(ScriptCountedDictionary, TheAddOnsOwnTypesAreOutOfReach)
{
    // The evaluations run against a built module. Its text plays no part in the result.
    ASSERT_TRUE(engine.AddScriptSection("skin", "int g = 1;", nullptr, 0) && engine.BuildModule(nullptr));
    EXPECT_EQ(Velmo::Tests::EvaluateScript(engine, "VelmoAddOnDictionary::dictionary d; return \"made\";"), "<failed>");
    EXPECT_EQ(Velmo::Tests::EvaluateScript(engine, "VelmoAddOnDictionary::dictionaryValue v; return \"made\";"),
              "<failed>");
    // "<failed>" alone would also come from a misspelt namespace or an exception at run time. The
    // message shows that the type was found and refused.
    EXPECT_NE(Messages().find("Type 'dictionary' is not available for this module"),
              std::string::npos)
        << Messages();
}

struct SOperationCase
{
    // The body of a function that returns its findings joined into one string. For example
    // `d.getSize()` 3, `int(d["a"])` 1, "x" and 2.5 give "31x2.5".
    const char* body;
    // Compared as exact text. In "01.5strtruetruetruefalse" the leading 0 is `i`: the first `get`
    // stores 7 in it, then the failing `get` of a string into it leaves 0 and returns the last
    // false. The one "<failed>" row reads a missing key through a const handle, which throws,
    // while the same index on a non-const dictionary adds an empty value and brings the size to 1.
    const char* result; // what the add-on's own registration gives
};

// Every registered method and behaviour, with the results the add-on's own registration gives.
const SOperationCase OperationCases[] = {
    {"dictionaryValue v; P p; @v = p; P@ q = cast<P>(v); return \"\" + (q is p);", "true"},
    {"dictionaryValue v; @v = null; return \"\" + (cast<P>(v) is null);", "true"},
    {"dictionaryValue v; P p; @v = p; dictionaryValue w; @w = v; return \"\" + (cast<P>(w) is p);", "true"},
    {"dictionaryValue v = 3; dictionaryValue w; @w = v; return \"\" + int(w);", "3"},
    {"dictionaryValue v = 2.5; return \"\" + double(v) + \" \" + int64(v) + \" \" + int(v);", "2.5 2 2"},
    {"dictionaryValue v = \"s\"; string s = string(v); return s + int(v);", "s0"},
    {"dictionaryValue v = true; return \"\" + bool(v) + int(v);", "true1"},
    {"dictionaryValue v; return \"\" + int(v) + (cast<P>(v) is null);", "0true"},
    {"dictionaryValue v; P p; v = @p; dictionaryValue w; w = v; return \"\" + (cast<P>(w) is p);", "true"},
    {"dictionaryValue v; dictionary d; d[\"a\"] = 1; v = d; dictionary@ e = cast<dictionary>(v);"
     " return \"\" + (e is d) + int(e[\"a\"]);",
     "false1"},
    {"array<dictionaryValue> a(2); a[0] = 1; a[1] = \"x\"; array<dictionaryValue> b = a;"
     " return \"\" + int(b[0]) + string(b[1]);",
     "1x"},
    {"dictionary d = {{\"a\", 1}, {\"b\", \"x\"}, {\"c\", 2.5}};"
     " return \"\" + d.getSize() + int(d[\"a\"]) + string(d[\"b\"]) + double(d[\"c\"]);",
     "31x2.5"},
    {"dictionary@ d = {{\"a\", 1}}; return \"\" + int(d[\"a\"]);", "1"},
    {"dictionary d; const dictionary@ c = d; dictionaryValue v = c[\"none\"]; return \"in\";", "<failed>"},
    {"dictionary d; d[\"k\"] = 1; const dictionary@ c = d; return \"\" + int(c[\"k\"]);", "1"},
    {"dictionary d; d[\"x\"]; return \"\" + d.exists(\"x\") + d.getSize();", "true1"},
    {"dictionary d; P p; d[\"h\"] = @p; d[\"v\"] = p;"
     " return \"\" + (cast<P>(d[\"h\"]) is p) + (cast<P>(d[\"v\"]) is p) + (cast<P>(d[\"v\"]) is null);",
     "truefalsefalse"},
    {"dictionary d = {{\"a\", 1}}; dictionary e = d; e[\"a\"] = 2; return \"\" + int(d[\"a\"]) + int(e[\"a\"]);", "12"},
    {"dictionary d = {{\"a\", 1}}; dictionary@ e = dictionary(); e = d; return \"\" + int(e[\"a\"]);", "1"},
    {"dictionary d; d.set(\"i\", 7); d.set(\"f\", 1.5); d.set(\"s\", \"str\"); int64 i; double f; string s;"
     " bool b1 = d.get(\"i\", i); bool b2 = d.get(\"f\", f); bool b3 = d.get(\"s\", s); bool b4 = d.get(\"s\", i);"
     " return \"\" + i + f + s + b1 + b2 + b3 + b4;",
     "01.5strtruetruetruefalse"},
    {"dictionary d; d.set(\"f\", 1.5); int64 i; bool b = d.get(\"f\", i); return \"\" + i + b;", "1true"},
    {"dictionary d; P p; d.set(\"p\", @p); P@ q; bool b = d.get(\"p\", @q); return \"\" + b + (q is p);", "truetrue"},
    {"dictionary d; P p; d.set(\"p\", p); P@ q; bool b = d.get(\"p\", @q); return \"\" + b + (q is p) + q.v;",
     "truefalse5"},
    {"dictionary d = {{\"b\", 1}, {\"a\", 2}}; array<string>@ k = d.getKeys(); k.sortAsc();"
     " return k[0] + k[1] + d.delete(\"a\") + d.delete(\"z\") + d.getSize() + d.isEmpty();",
     "abtruefalse1false"},
    {"dictionary d = {{\"b\", 1}}; d.deleteAll(); return \"\" + d.isEmpty();", "true"},
    {"dictionary d; d[\"a\"] = 1; dictionary e; e[\"d\"] = d; dictionary@ f = cast<dictionary>(e[\"d\"]);"
     " return \"\" + (f is d) + int(f[\"a\"]);",
     "false1"},
    // The add-on's own assignment empties a dictionary assigned to itself; this one keeps it.
    {"dictionary d = {{\"a\", 1}}; d = d; return \"\" + int(d[\"a\"]);", "1"},
};

TEST_F(ScriptCountedDictionary, KeepsTheAddOnsOperations)
{
    // The rows need `P` to tell a stored handle from a stored copy: after `d.set("p", p)` the
    // object read back is not `p`, yet its `v` is 5.
    ASSERT_TRUE(engine.AddScriptSection("skin", "class P { int v = 5; }", nullptr, 0) && engine.BuildModule(nullptr))
        << Messages();
    // All rows share one module but keep their data in locals, so no row depends on an earlier
    // one. A mismatch does not stop the loop, and each failing row is reported with its body.
    for (const SOperationCase& c : OperationCases)
        EXPECT_EQ(Velmo::Tests::EvaluateScript(engine, c.body), c.result) << c.body << "\n" << Messages();
    // Checked after the loop, once the row that reads a missing key has run: it must have failed
    // with this exception and not because its text did not compile.
    EXPECT_NE(Messages().find("Invalid access to non-existing value"), std::string::npos) << Messages();
}

// Dictionaries that hold each other are collected; globals of both types go with the module.
TEST_F(ScriptCountedDictionary, CyclesAreCollected)
{
    ASSERT_TRUE(engine.AddScriptSection("skin", "dictionary g; dictionaryValue gv; class P { int v; }", nullptr, 0) &&
                engine.BuildModule(nullptr))
        << Messages();
    AS::asIScriptEngine* library = engine.GetEngine();
    // A full cycle before counting clears what the build left behind, so the first count holds
    // only objects that survive a collection.
    library->GarbageCollect(AS::asGC_FULL_CYCLE);
    AS::asUINT before = 0;
    // The first value returned is the number of objects the collector currently tracks.
    library->GetGCStatistics(&before);
    // Each round leaves two dictionaries that hold handles to each other, so their reference
    // counts cannot reach zero when the locals go out of scope and only the collector can free
    // them. The last statements store handles in the globals, and `g` also holds itself.
    EXPECT_EQ(Velmo::Tests::EvaluateScript(engine, "for (int i = 0; i < 100; i++) { dictionary d; dictionary e;"
                                                   " d[\"e\"] = @e; e[\"d\"] = @d; dictionaryValue v; @v = d; }"
                                                   " P p; @gv = p; g[\"p\"] = @p; g[\"g\"] = @g; return \"made\";"),
              "made");
    library->GarbageCollect(AS::asGC_FULL_CYCLE);
    AS::asUINT after = 0;
    library->GetGCStatistics(&after);
    // The 100 rounds make 200 dictionaries, so cycles left uncollected would raise the count far
    // beyond the one extra object allowed here.
    EXPECT_LE(after, before + 1) << "the global's own cycle stays";
}

} // namespace
