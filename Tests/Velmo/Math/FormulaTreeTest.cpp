/*
 * Checks how formula text becomes a tree: a text goes through CFormulaTree::Parse, and the outcome
 * is read back through ToString, the root node, the error counts and the first message. ToString
 * gives prefix text such as (PLUS 2 (MULT 3 4)), so grouping can be compared as one string. Syntax
 * errors leave a null root, while lexical errors drop characters, are counted apart and do not by
 * themselves fail the parse. Later tests reuse one tree for several parses, try the limits on
 * depth and length, and compare results from four threads with those of first parses.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Support/CaseName.h"
#include "Velmo/Math/FormulaTree.h"

namespace {

using Velmo::Math::CFormulaTree;
using Velmo::Math::EFormulaNodeKind;

// A formula and the exact ToString text expected for it. The lexical error test uses the same pair
// for texts with broken tokens.
struct STreeCase
{
    const char* text;
    const char* tree;
};

class FormulaTreeShape : public ::testing::TestWithParam<STreeCase>
{
};

TEST_P(FormulaTreeShape, ParsesToTree)
{
    CFormulaTree tree;
    const STreeCase& c = GetParam();
    ASSERT_TRUE(tree.Parse(c.text)) << c.text << ": " << tree.GetFirstMessage();
    EXPECT_EQ(tree.GetSyntaxErrorCount(), 0);
    EXPECT_EQ(tree.ToString(), c.tree) << c.text;
}

// Precedence and associativity, unary operators, calls, parameters, token forms.
const STreeCase treeCases[] = {
    {"2+3*4", "(PLUS 2 (MULT 3 4))"},
    {"(2+3)*4", "(MULT (PLUS 2 3) 4)"},
    {"-2^2", "(POW (NEGATE 2) 2)"},
    {"2^-1", "(POW 2 (NEGATE 1))"},
    {"-(-2)", "(NEGATE (NEGATE 2))"},
    {"2^3^2", "(POW (POW 2 3) 2)"},
    {"8/4/2", "(DIV (DIV 8 4) 2)"},
    {"a - b - c", "(MINUS (MINUS (PARAM a) (PARAM b)) (PARAM c))"},
    {"1 < 2 < 3", "(LTH (LTH 1 2) 3)"},
    {"1 < 2 == 1", "(EQUALS (LTH 1 2) 1)"},
    {"a = b", "(EQUALS (PARAM a) (PARAM b))"},
    {"a == b", "(EQUALS (PARAM a) (PARAM b))"},
    {"a <> b", "(NOTEQUALS (PARAM a) (PARAM b))"},
    {"a != b", "(NOTEQUALS (PARAM a) (PARAM b))"},
    {"a<=b", "(LTEQ (PARAM a) (PARAM b))"},
    {"a>=b", "(GTEQ (PARAM a) (PARAM b))"},
    {"a>b", "(GT (PARAM a) (PARAM b))"},
    {"not a and b", "(AND (NOT (PARAM a)) (PARAM b))"},
    {"!a && b", "(AND (NOT (PARAM a)) (PARAM b))"},
    {"not(a)", "(NOT (PARAM a))"},
    {"a or b and c", "(OR (PARAM a) (AND (PARAM b) (PARAM c)))"},
    {"a || b", "(OR (PARAM a) (PARAM b))"},
    {"7 % 3", "(MOD 7 3)"},
    {"order + android + notes", "(PLUS (PLUS (PARAM order) (PARAM android)) (PARAM notes))"},
    {"true1 + false.x + TRUE", "(PLUS (PLUS (PARAM true1) (PARAM false.x)) (PARAM TRUE))"},
    {"true + false", "(PLUS true false)"},
    {"x.y[2] + $a + _1", "(PLUS (PLUS (PARAM x.y[2]) (PARAM $a)) (PARAM _1))"},
    {"f()", "(f)"},
    {"min(1, 2)", "(min 1 2)"},
    {"if(x > 0, 1, -1)", "(if (GT (PARAM x) 0) 1 (NEGATE 1))"},
    {"2*sin(x) + gain", "(PLUS (MULT 2 (sin (PARAM x))) (PARAM gain))"},
    {".5 + 007 + 12.25", "(PLUS (PLUS .5 007) 12.25)"},
    {"'a\\'b\\\\c\\u00e9'", "'a\\'b\\\\c\\u00e9'"},
    {"#2020-01-01 10:00#", "#2020-01-01 10:00#"},
    {" \t\r\n\f1\n", "1"},
};
INSTANTIATE_TEST_SUITE_P(Formula, FormulaTreeShape, ::testing::ValuesIn(treeCases), Velmo::Tests::CaseName());

class FormulaSyntaxError : public ::testing::TestWithParam<const char*>
{
};

TEST_P(FormulaSyntaxError, IsCountedAndGivesNoTree)
{
    CFormulaTree tree;
    EXPECT_FALSE(tree.Parse(GetParam())) << GetParam();
    EXPECT_GE(tree.GetSyntaxErrorCount(), 1);
    // A failed parse must not leave a partial tree that a caller could walk.
    EXPECT_TRUE(tree.GetRoot().IsNull());
    EXPECT_FALSE(tree.GetFirstMessage().empty());
}

// A sign cannot directly follow another sign, so "--2" is refused although "-(-2)" parses, and
// there is no unary plus. "a|b" loses its lone bar and is left as "a b", two operands with no
// operator between them.
const char* const syntaxErrors[] = {
    "", "   ", "()", "--2", "-!x", "!-x", "a === b", "2x", "f(1,)", "f(,1)", "f 1", "1 2", "a b", "+1", "1 +",
    "(1", "1)", "5.", "a ? b",
    // a broken token is dropped, but the character where it broke is read again
    "a|b", "1 | 2", "a & b", "1 + 5. + 2",
};
INSTANTIATE_TEST_SUITE_P(Formula, FormulaSyntaxError, ::testing::ValuesIn(syntaxErrors), Velmo::Tests::CaseName());

// Characters that start no token and tokens that break off are skipped; what remains must
// still be a valid formula.
TEST(FormulaLexicalErrors, AreSkippedAndNotCounted)
{
    // What is left after the skipping decides the tree: "{1} + [2]" loses its brackets and becomes
    // 1 + 2, and "#unterminated" is dropped up to the end of the text.
    const STreeCase cases[] = {
        {"1 + 2 ~", "(PLUS 1 2)"},
        {"1 ; + 2", "(PLUS 1 2)"},
        {"\"1\" + 2", "(PLUS 1 2)"},
        {"a + &  b", "(PLUS (PARAM a) (PARAM b))"},
        {"{1} + [2]", "(PLUS 1 2)"},
        {"1 + 2 :?", "(PLUS 1 2)"},
        {"1 + 2 #unterminated", "(PLUS 1 2)"},
    };
    for (const STreeCase& c : cases)
    {
        CFormulaTree tree;
        EXPECT_TRUE(tree.Parse(c.text)) << c.text << ": " << tree.GetFirstMessage();
        EXPECT_EQ(tree.ToString(), c.tree) << c.text;
        EXPECT_GE(tree.GetLexicalErrorCount(), 1) << c.text;
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test.
        EXPECT_EQ(tree.GetFirstMessage().rfind("lexical error", 0), 0u) << tree.GetFirstMessage();
    }
}

TEST(FormulaTree, StringBrokenByLineFeedIsLexicalError)
{
    CFormulaTree tree;
    // Lexing resumes after the line feed, so the rest of the broken string is read as
    // formula text instead of a string.
    ASSERT_TRUE(tree.Parse("'ab\ncd'"));
    // The part before the line feed is gone, cd is read as a parameter, and the closing quote now
    // opens a string that never ends.
    EXPECT_EQ(tree.ToString(), "(PARAM cd)");
    EXPECT_GE(tree.GetLexicalErrorCount(), 1);
    EXPECT_NE(tree.GetFirstMessage().find("0x0A"), std::string::npos) << tree.GetFirstMessage();
}

TEST(FormulaTree, DiagnosticsAreCollectedNotPrinted)
{
    ::testing::internal::CaptureStderr();
    CFormulaTree tree;
    // Without the tilde this is "1 + ( 2", whose missing parenthesis is the syntax error.
    EXPECT_FALSE(tree.Parse("1 + ~ ( 2"));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");
    EXPECT_GE(tree.GetSyntaxErrorCount(), 1);
    EXPECT_EQ(tree.GetLexicalErrorCount(), 1);
    // The lexical error came first.
    EXPECT_NE(tree.GetFirstMessage().find("0x7E"), std::string::npos) << tree.GetFirstMessage();
}

TEST(FormulaTree, NodesExposeKindsTextsAndChildren)
{
    CFormulaTree tree;
    ASSERT_TRUE(tree.Parse("g(a and 1, 'q')"));
    const auto root = tree.GetRoot();
    EXPECT_EQ(root.GetKind(), EFormulaNodeKind::Ident);
    EXPECT_EQ(root.GetText(), "g");
    ASSERT_EQ(root.GetChildCount(), 2);
    EXPECT_EQ(root.GetChild(0).GetKind(), EFormulaNodeKind::And);
    // An operator node keeps the word as written, while ToString prints the kind's name, AND. A
    // parameter node's own text is the word PARAM, not the parameter's name.
    EXPECT_EQ(root.GetChild(0).GetText(), "and");
    EXPECT_EQ(root.GetChild(0).GetChild(0).GetKind(), EFormulaNodeKind::Param);
    EXPECT_EQ(root.GetChild(0).GetChild(0).GetText(), "PARAM");
    EXPECT_EQ(root.GetChild(1).GetKind(), EFormulaNodeKind::String);
    // Indexes outside 0 to 1 give a null node, so callers may probe past either end.
    EXPECT_TRUE(root.GetChild(2).IsNull());
    EXPECT_TRUE(root.GetChild(-1).IsNull());
}

TEST(FormulaTree, NullTextIsAnError)
{
    CFormulaTree tree;
    EXPECT_FALSE(tree.Parse(nullptr));
    EXPECT_EQ(tree.GetSyntaxErrorCount(), 1);
}

TEST(FormulaTree, ReparseReplacesEarlierResult)
{
    CFormulaTree tree;
    ASSERT_TRUE(tree.Parse("1+1"));
    // The failed parse must also discard the tree of the parse before it, and the next good parse
    // must clear this one's message.
    EXPECT_FALSE(tree.Parse("1 1"));
    EXPECT_TRUE(tree.GetRoot().IsNull());
    ASSERT_TRUE(tree.Parse("x"));
    EXPECT_EQ(tree.ToString(), "(PARAM x)");
    EXPECT_EQ(tree.GetFirstMessage(), "");
}

// Outside texts: nesting is capped before the parser recurses, long texts are refused, and
// binary junk parses to a result.
TEST(FormulaTree, HostileTextsGiveResults)
{
    const int depth = CFormulaTree::MaxParenthesesDepth;
    // With a cap of 3 this would be "(((1)))": exactly the cap, which is still accepted.
    const std::string deepest = std::string(depth, '(') + "1" + std::string(depth, ')');
    CFormulaTree tree;
    EXPECT_TRUE(tree.Parse(deepest.c_str())) << tree.GetFirstMessage();

    const std::string tooDeep = "(" + deepest + ")";
    EXPECT_FALSE(tree.Parse(tooDeep.c_str()));
    EXPECT_NE(tree.GetFirstMessage().find("nested"), std::string::npos);
    // Nothing is closed here, so the text is invalid whatever the cap; what matters is that the
    // call returns instead of exhausting the stack.
    EXPECT_FALSE(tree.Parse(std::string(100000, '(').c_str()));

    std::string chain = "1";
    // Stops at the limit or one below it. With a limit of 10 the sizes run 1, 3, 5, 7, 9, and one
    // more "+1" makes 11, which must be refused.
    while (chain.size() + 2 <= CFormulaTree::MaxTextLength)
        chain += "+1";
    EXPECT_TRUE(tree.Parse(chain.c_str()));
    EXPECT_FALSE(tree.Parse((chain + "+1").c_str()));

    std::string junk;
    // Starts at 1 because a zero byte would end the C string.
    for (int i = 1; i < 256; ++i)
        junk += static_cast<char>(i);
    EXPECT_FALSE(tree.Parse(junk.c_str()));
    EXPECT_GE(tree.GetSyntaxErrorCount(), 1);
}

// Parses on one thread share a parser between them: a tree in use keeps its own, and every
// result (tree, counts, first message) equals that of a thread's first parse, also after
// errors and past the parser's renewal; threads parse side by side.
TEST(FormulaTree, ParsesInTurnAndOnSeveralThreadsGiveFreshResults)
{
    // The code below picks texts by position: 0 for the kept tree, 1 for the failing parse, 2 and
    // 6 for the long runs.
    const char* const texts[] = {"2*(x+1)", "1 1", "max(a, -b) ^ 2", "a|b", "", "\"s\" == 'x'", "3.5e2 % 7"};
    struct SResult
    {
        bool ok;
        std::string tree;
        int syntaxErrors;
        std::string message;
        bool operator==(const SResult&) const = default;
    };
    // Parse has its own statement because the other three members read the state it leaves behind.
    auto parse = [](CFormulaTree& tree, const char* text) {
        const bool ok = tree.Parse(text);
        return SResult{ok, tree.ToString(), tree.GetSyntaxErrorCount(), tree.GetFirstMessage()};
    };
    std::vector<SResult> fresh;
    // A new thread has no used parser yet. Joining each one at once keeps push_back free of races
    // and makes fresh[i] belong to texts[i].
    for (const char* text : texts)
        std::thread([&] {
            CFormulaTree tree;
            fresh.push_back(parse(tree, text));
        }).join();

    auto run = [&](std::vector<std::string>& failures) {
        // This tree stays in use during all the parses below, which must not disturb it.
        CFormulaTree kept;
        const SResult keptResult = parse(kept, texts[0]);
        CFormulaTree tree;
        // The failing text comes up at i = 299 and 599; otherwise even steps take text 2 and odd
        // steps text 6.
        for (int i = 0; i < 700; ++i)
        {
            // Mostly clean parses, so that one parser serves several hundred in a row.
            const std::size_t index = i % 300 == 299 ? 1 : (i % 2 == 0 ? 2 : 6);
            if (!(parse(tree, texts[index]) == fresh[index]))
                failures.push_back(std::to_string(i) + ": " + texts[index]);
            // At 0, 100 and so on up to 600, all the texts run in turn, mixing failures into the
            // long runs.
            if (i % 100 == 0)
                for (std::size_t t = 0; t < std::size(texts); ++t)
                    if (!(parse(tree, texts[t]) == fresh[t]))
                        failures.push_back(std::to_string(i) + ": " + texts[t]);
        }
        if (kept.ToString() != keptResult.tree || keptResult.tree != fresh[0].tree)
            failures.push_back("kept tree");
    };
    std::vector<std::string> failures[4];
    std::vector<std::thread> threads;
    // Each thread writes to its own vector and merely reads fresh, so no lock is needed.
    // std::thread copies its arguments, and std::ref makes run fill this vector itself.
    for (auto& f : failures)
        threads.emplace_back(run, std::ref(f));
    for (auto& thread : threads)
        thread.join();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    for (const auto& f : failures)
        EXPECT_TRUE(f.empty()) << f.front();
}

} // namespace
