// The key of what a text compiles against: engines registered alike share one, and any one
// difference of a declaration (a type, an in/out or const mark, a default, a name, a trait)
// gives another, or the compile server would check a text against the wrong interface.

#include <gtest/gtest.h>

#include <angelscript.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/AppEngine/Scripting/ScriptInterfaceKey.h"

namespace
{

namespace AS = AngelScript;
using Velmo::AngelScriptEngine::CScriptInterfaceKey;

void Nothing(AS::asIScriptGeneric*) {}

struct SRegistration
{
    const char* name;
    std::function<void(AS::asIScriptEngine*)> differs; // registered in place of the base's last line
};

// The base interface, its last function given by `last` (or the base's own).
uint64_t KeyOf(const std::function<void(AS::asIScriptEngine*)>& last)
{
    AS::asIScriptEngine* engine = AS::asCreateScriptEngine();
    engine->RegisterObjectType("T", 0, AS::asOBJ_REF | AS::asOBJ_NOCOUNT);
    engine->RegisterObjectMethod("T", "int get(int a, const T&in b)", AS::asFUNCTION(Nothing), AS::asCALL_GENERIC);
    engine->RegisterObjectProperty("T", "int size", 0);
    engine->RegisterEnum("E");
    engine->RegisterEnumValue("E", "one", 1);
    engine->RegisterFuncdef("void callback(int)");
    static int global = 0;
    engine->RegisterGlobalProperty("int global", &global);
    last(engine);
    CScriptInterfaceKey key;
    const uint64_t value = key.Of(engine, {});
    engine->ShutDownAndRelease();
    return value;
}

void Generic(AS::asIScriptEngine* engine, const char* declaration)
{
    engine->RegisterGlobalFunction(declaration, AS::asFUNCTION(Nothing), AS::asCALL_GENERIC);
}

TEST(ScriptInterfaceKey, AnyDifferenceOfADeclarationChangesTheKey)
{
    const auto base = [](AS::asIScriptEngine* engine) { Generic(engine, "void f(int a, float b = 1)"); };
    const uint64_t key = KeyOf(base);
    EXPECT_EQ(key, KeyOf(base));
    static int other = 0;
    const std::vector<SRegistration> variants{
        {"parameter type", [](AS::asIScriptEngine* e) { Generic(e, "void f(int a, double b = 1)"); }},
        {"parameter name", [](AS::asIScriptEngine* e) { Generic(e, "void f(int x, float b = 1)"); }},
        {"default", [](AS::asIScriptEngine* e) { Generic(e, "void f(int a, float b = 2)"); }},
        {"no default", [](AS::asIScriptEngine* e) { Generic(e, "void f(int a, float b)"); }},
        {"reference in", [](AS::asIScriptEngine* e) { Generic(e, "void f(int&in a, float b = 1)"); }},
        {"reference out", [](AS::asIScriptEngine* e) { Generic(e, "void f(int&out a, float b = 1)"); }},
        {"const reference", [](AS::asIScriptEngine* e) { Generic(e, "void f(const int&in a, float b = 1)"); }},
        {"handle", [](AS::asIScriptEngine* e) { Generic(e, "void f(int a, float b = 1, T@ c = null)"); }},
        {"return type", [](AS::asIScriptEngine* e) { Generic(e, "int f(int a, float b = 1)"); }},
        {"return handle", [](AS::asIScriptEngine* e) { Generic(e, "T@ f(int a, float b = 1)"); }},
        {"name", [](AS::asIScriptEngine* e) { Generic(e, "void g(int a, float b = 1)"); }},
        {"namespace",
         [](AS::asIScriptEngine* e) {
             e->SetDefaultNamespace("n");
             Generic(e, "void f(int a, float b = 1)");
             e->SetDefaultNamespace("");
         }},
        {"property accessor", [](AS::asIScriptEngine* e) { Generic(e, "void set_f(int a) property"); }},
        {"method", [](AS::asIScriptEngine* e) {
             e->RegisterObjectMethod("T", "void f(int a, float b = 1)", AS::asFUNCTION(Nothing), AS::asCALL_GENERIC);
         }},
        {"const method", [](AS::asIScriptEngine* e) {
             e->RegisterObjectMethod("T", "void f(int a, float b = 1) const", AS::asFUNCTION(Nothing),
                                     AS::asCALL_GENERIC);
         }},
        {"object property", [](AS::asIScriptEngine* e) { e->RegisterObjectProperty("T", "float f", 8); }},
        {"global property", [&](AS::asIScriptEngine* e) { e->RegisterGlobalProperty("const int f", &other); }},
        {"enum value", [](AS::asIScriptEngine* e) { e->RegisterEnumValue("E", "f", 2); }},
        {"funcdef", [](AS::asIScriptEngine* e) { e->RegisterFuncdef("void f(int, float)"); }},
        // Names read a word at a time: a difference in a word's last byte, past a whole word,
        // or in where one text ends and the next begins.
        {"eight letters", [](AS::asIScriptEngine* e) { Generic(e, "void abcdefgh(int a, float b = 1)"); }},
        {"eighth letter", [](AS::asIScriptEngine* e) { Generic(e, "void abcdefgx(int a, float b = 1)"); }},
        {"nine letters", [](AS::asIScriptEngine* e) { Generic(e, "void abcdefghi(int a, float b = 1)"); }},
        {"sixteenth letter", [](AS::asIScriptEngine* e) { Generic(e, "void abcdefghijklmnop(int a, float b = 1)"); }},
        {"sixteenth letter other", [](AS::asIScriptEngine* e) { Generic(e, "void abcdefghijklmnoq(int a, float b = 1)"); }},
        {"namespace and name split",
         [](AS::asIScriptEngine* e) {
             e->SetDefaultNamespace("nf");
             Generic(e, "void x(int a, float b = 1)");
             e->SetDefaultNamespace("");
         }},
        {"namespace and name split other",
         [](AS::asIScriptEngine* e) {
             e->SetDefaultNamespace("n");
             Generic(e, "void fx(int a, float b = 1)");
             e->SetDefaultNamespace("");
         }},
    };
    std::map<uint64_t, std::string> keys{{key, "base"}};
    for (const SRegistration& variant : variants)
    {
        const auto [known, added] = keys.emplace(KeyOf(variant.differs), variant.name);
        EXPECT_TRUE(added) << variant.name << " has the key of " << known->second;
    }
}

// The key follows an engine that registers more after it was first taken.
TEST(ScriptInterfaceKey, FollowsLaterRegistrations)
{
    AS::asIScriptEngine* engine = AS::asCreateScriptEngine();
    Generic(engine, "void f(int)");
    CScriptInterfaceKey key;
    const uint64_t before = key.Of(engine, {});
    EXPECT_EQ(before, key.Of(engine, {}));
    Generic(engine, "void f(float)");
    const uint64_t after = key.Of(engine, {});
    EXPECT_NE(before, after);
    engine->RegisterObjectType("U", 0, AS::asOBJ_REF | AS::asOBJ_NOCOUNT);
    engine->RegisterObjectMethod("U", "void m(int)", AS::asFUNCTION(Nothing), AS::asCALL_GENERIC);
    EXPECT_NE(after, key.Of(engine, {}));
    engine->ShutDownAndRelease();
}

// Two engines with the whole script interface (templates and their subtypes among it) share
// one key, so one compile server serves both; one that imports more has another.
TEST(ScriptInterfaceKey, EnginesOfTheSameInterfaceShareOneKey)
{
    Velmo::AngelScriptEngine::CASEngine first;
    Velmo::AngelScriptEngine::CASEngine second;
    ASSERT_TRUE(first.Create(nullptr, true, false));
    ASSERT_TRUE(second.Create(nullptr, true, false));
    CScriptInterfaceKey firstKey;
    CScriptInterfaceKey secondKey;
    const uint64_t key = firstKey.Of(first.GetEngine(), {});
    EXPECT_EQ(key, secondKey.Of(second.GetEngine(), {}));
    ASSERT_TRUE(second.ImportNamespace("Ve::Graphics"));
    EXPECT_NE(key, secondKey.Of(second.GetEngine(), {}));
}

} // namespace
