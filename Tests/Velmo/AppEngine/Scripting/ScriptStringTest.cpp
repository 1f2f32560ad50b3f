// The script string type: its operations give what scripts expect, numbers print and parse
// in the C locale whatever the process's locale is, and bad positions raise "Out of range".

#include <gtest/gtest.h>

#include <locale.h>

#include <string>

#include "Support/ScriptEvaluation.h"
#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace
{

using Velmo::AngelScriptEngine::CASEngine;

// Each row's body runs as a script on one shared engine, and the string it returns is compared
// with the expected text, so numbers and bools are checked through the script's own conversion to
// string.
TEST(ScriptString, OperationsGiveWhatScriptsExpect)
{
    // Declared before the engine, which is given its address, so the log is destroyed after it.
    Velmo::CoreUtilities::CMemMessageLog log;
    CASEngine engine;
    ASSERT_TRUE(engine.Create(&log, true, false));
    const struct
    {
        const char* body;
        // In the find row the results simply follow one another: 1, 4, 3, -1, 1, 4 and 2 read
        // "143-1142". In the resize row "3970" is length 3, then byte 97 for 'a', then 0 for a
        // byte that resize added.
        const char* expected;
    } cases[] = {
        {"string s = \"ab\"; s += \"cd\"; return s + \"|\" + s.length();", "abcd|4"},
        {"return \"x\" + 1.5 + \"|\" + 2 + \"|\" + true + \"|\" + int64(-7) + \"|\" + uint64(9);", "x1.5|2|true|-7|9"},
        {"string s; s = 0.1; s += 1e20; return 3 + s;", "30.11e+20"},
        {"string s = \"hello\"; return s.substr(1) + \"|\" + s.substr(1, 2) + \"|\" + s.substr(9);", "ello|el|"},
        {"string s = \"abcabc\"; return \"\" + s.findFirst(\"bc\") + s.findFirst(\"bc\", 2) + s.findLast(\"a\") +"
         " s.findFirst(\"z\") + s.findFirstOf(\"cb\") + s.findLastNotOf(\"c\") + s.findFirstNotOf(\"ab\");",
         "143-1142"},
        {"string s = \"ace\"; s.insert(1, \"b\"); s.insert(3, \"d\"); s.erase(0, 1); return s;", "bcde"},
        {"string s = \"abc\"; s.erase(1); s.resize(3); return \"\" + s.length() + s[0] + s[2];", "3970"},
        {"return \"\" + (\"a\" < \"b\") + (\"b\" == \"b\") + (\"b\" > \"c\") + \"\".isEmpty();", "truetruefalsetrue"},
        {"return formatInt(255, \"H\", 4) + \"|\" + formatInt(5, \"0\", 3) + \"|\" + formatInt(-5, \"l\", 3) + \"|\" +"
         " formatInt(7, \"+\") + \"|\" + formatUInt(255, \"h\");",
         "  FF|005|-5 |+7|ff"},
        {"return formatFloat(1.5, \"\", 0, 2) + \"|\" + formatFloat(1500, \"e\", 0, 1) + \"|\" + formatFloat(-2, \"0\", 6, 1);",
         "1.50|1.5e+03|-002.0"},
        {"uint n = 0; int64 a = parseInt(\"-12ab\", 10, n); return \"\" + a + \"|\" + n + \"|\" + parseInt(\"ff\", 16) +"
         " \"|\" + parseUInt(\"42\") + \"|\" + parseInt(\"1\", 7) + \"|\" + parseFloat(\"2.5x\", n) + \"|\" + n;",
         "-12|3|255|42|0|2.5|3"},
        {"array<string>@ p = \"a,b,,c\".split(\",\"); return \"\" + p.length() + \"|\" + join(p, \"+\");", "4|a+b++c"},
        {"array<string> a = {\"x\", \"y\"}; array<string> b = a; b[0] += \"z\"; return a[0] + b[0];", "xxz"},
        {"try { string s = \"ab\"; s.insert(3, \"x\"); return \"made\"; } catch { return getExceptionInfo(); }",
         "Out of range"},
        {"try { string s = \"ab\"; uint8 c = s[2]; return \"made\"; } catch { return getExceptionInfo(); }",
         "Out of range"},
    };
    // A host whose locale writes decimal commas.
    const locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
    // Where de_DE.UTF-8 is not installed, newlocale gives null and the rows run under the locale
    // already set. uselocale changes the calling thread only.
    const locale_t previous = comma != nullptr ? uselocale(comma) : nullptr;
    // If the decimal comma leaked in, 1.5 would print as "1,5" and parseFloat("2.5x") would stop
    // after the 2. EXPECT_EQ lets the loop finish, so the locale is put back even when a row
    // fails.
    for (const auto& row : cases)
        EXPECT_EQ(Velmo::Tests::EvaluateScript(engine, row.body), row.expected) << row.body;
    if (comma != nullptr)
    {
        // The thread must leave the locale before it is freed: freeing one still in use is
        // undefined.
        uselocale(previous);
        freelocale(comma);
    }
}

} // namespace
