/*
 * Runs scripts whose own `check` calls hold most of the expectations, for the UTF-8 iterator and
 * functions and then for the stop watch. Each test makes its own engine and registers the API
 * under test before any script runs. The stop watch test first replaces the counter with a
 * variable that the script moves by calling `advance`, which makes exact readings possible, and
 * then goes back to the default counter.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "ScriptCheck.h"
#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"
#include "Velmo/AppEngine/Scripting/ScriptStopWatch.h"

namespace
{

using Velmo::AngelScriptEngine::CScriptStopWatch;

TEST(ScriptUtf8, IteratesAndRepairsText)
{
    Velmo::Tests::CScriptCheckEngine engine;
    ASSERT_TRUE(Velmo::AngelScriptEngine::RegisterUtf8API(engine.Get()));
    // Invalid bytes are set one by one: string literals are UTF-8 by construction.
    const char* declarations = R"(
        string bytes(array<uint8>@ values) { string s; s.resize(values.length()); for (uint i = 0; i < values.length(); i++) s[i] = values[i]; return s; }
        const string text = "a\u00E9\u20AC";
    )";
    // Positions are byte offsets: in `text` the characters take one, two and three bytes, so they
    // start at 0, 1 and 3 and the length is 6. Index -1 stands both for before the start and for
    // past the end, and the first step from there enters the text, so next(2) gives the second
    // character.
    engine.Expect(R"(
        utf8::iterator it(text);
        check(it.index() == -1, "new iterator is before the start");
        check(it.next() == "a" && it.next() == "\u00E9" && it.next() == "\u20AC", "three characters");
        check(it.next() == "" && it.index() == -1, "past the end");
        check(it.first() == "a" && it.index() == 0, "first");
        check(it.last() == "\u20AC" && it.index() == 3, "last");
        utf8::iterator copy(it);
        check(copy.index() == 3 && copy.previous() == "\u00E9", "a copy keeps the position");
        utf8::iterator skip(text);
        check(skip.next(2) == "\u00E9", "entering counts as a step");
        utf8::iterator zero(text);
        check(zero.next(0) == "" && zero.index() == -1, "next(0) before the start");
        utf8::iterator back(text);
        check(back.first() == "a" && back.previous() == "" && back.index() == -1 && back.next() == "a", "back before the start and in again");
        utf8::iterator empty;
        check(empty.first() == "" && empty.last() == "" && empty.next() == "" && empty.index() == -1, "empty text");
        check(utf8::length(text) == 3 && text.length() == 6, "length in code points");

        string bad = bytes({0xC3, 0x28});
        check(!utf8::isValid(bad) && utf8::isValid(text), "validation");
        check(utf8::replaceInvalid(bad) == "\uFFFD(", "repair");
        utf8::iterator broken(bytes({0x61, 0xC3, 0x62}));
        check(broken.next() == "a" && broken.next() == "" && broken.next() == "", "the walk stops at invalid bytes");
        utf8::iterator surrogate(bytes({0xED, 0xA0, 0x80}));
        check(surrogate.next() == "" && surrogate.last() == "", "an encoded surrogate is no character");
        utf8::iterator truncated(bytes({0x61, 0xE2, 0x82}));
        check(truncated.last() == "" && truncated.first() == "a" && truncated.next() == "", "truncated sequence at the end");
    )", declarations);

    // The iterator answers invalid bytes with an empty string, but length raises an exception, so
    // the run fails. 0xFF occurs nowhere in valid UTF-8.
    EXPECT_FALSE(engine.Run("utf8::length(bytes({0xFF}));", declarations));
    EXPECT_EQ(engine.exception, "Invalid UTF-8 text");
}

// Global because the counter and `advance` are plain functions that can carry no state of their
// own.
int64_t virtualNow = 0;
int64_t VirtualCounter() { return virtualNow; }
// The counter is in nanoseconds while `elapsed` is in milliseconds: advance(5) adds 5000000 and a
// running watch reads 5 more. Widening before the multiplication keeps it from overflowing int
// above 2147 ms.
void AdvanceMs(int ms) { virtualNow += int64_t(ms) * 1000000; }

TEST(ScriptStopWatch, MeasuresOnTheVirtualClock)
{
    Velmo::Tests::CScriptCheckEngine engine;
    ASSERT_TRUE(Velmo::AngelScriptEngine::RegisterStopWatchAPI(engine.Get()));
    engine.Get()->RegisterGlobalFunction("void advance(int ms)", AngelScript::asFUNCTION(AdvanceMs),
                                         AngelScript::asCALL_CDECL);
    // With a counter that is not 0, a new watch reads 0 only if it doesn't report the raw counter.
    virtualNow = 1000;
    CScriptStopWatch::SetCounterFunction(&VirtualCounter);
    engine.Expect(R"(
        StopWatch w;
        check(w.elapsed == 0, "a new watch reads 0");
        advance(3);
        check(w.elapsed == 0, "and stays at 0");
        w.Start(); advance(5);
        check(w.elapsed == 5, "running");
        w.Stop(); advance(7);
        check(w.elapsed == 5, "stopped: no longer changes");
        w.Stop();
        check(w.elapsed == 5, "a second stop does nothing");
        w.Start(); advance(2);
        check(w.elapsed == 2, "restart measures from the new start");
        w.Stop();
        check(w.elapsed == 2, "stopped again");
        StopWatch@ other = w;
        check(other.elapsed == 2, "handles share the watch");
    )");
    // The counter function is static, so it outlasts the script: left in place, the next script
    // would read a clock that nothing moves.
    CScriptStopWatch::SetCounterFunction(nullptr);

    // On the performance counter only the order of readings is known.
    engine.Expect(R"(
        StopWatch w; w.Start();
        double first = w.elapsed; double second = w.elapsed;
        check(first >= 0 && second >= first, "running readings grow");
        w.Stop(); double stopped = w.elapsed;
        check(stopped >= second && w.elapsed == stopped, "stopped reading holds");
    )");
}

} // namespace
