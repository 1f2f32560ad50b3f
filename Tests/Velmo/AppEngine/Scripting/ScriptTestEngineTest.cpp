/*
 * Runs small scripts on the test engine and checks that a raised exception lands in `exception`
 * and a compile error in `messages`.
 */
#include <gtest/gtest.h>

#include "Support/ScriptTestEngine.h"

TEST(ScriptTestEngine, RunsScriptsAndReportsExceptionsAndErrors)
{
    Velmo::Tests::CScriptTestEngine engine;
    EXPECT_TRUE(engine.Run("string s = \"a\" + 1; dictionary d; d.set(s, 2); array<int> a = {1};"));
    EXPECT_FALSE(engine.Run("array<int> a; a[3] = 1;"));
    EXPECT_EQ(engine.exception, "Index out of bounds");
    EXPECT_FALSE(engine.Run("undefined();"));
    EXPECT_NE(engine.messages.find("undefined"), std::string::npos);
}
