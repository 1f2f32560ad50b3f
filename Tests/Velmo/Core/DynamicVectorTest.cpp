/*
 * Pins down the growth rules, copying behaviour and string operations of TDynamicVector,
 * TNCDynamicVector and CCharString. Many tests walk a table of cases and compare contents as well
 * as size and capacity, since a string's size includes its terminator and an empty text may or may
 * not hold storage. StorageIsFree tells these two empty states apart. The last part switches the
 * process to a German locale to show that number parsing and formatting do not follow it.
 */
#include "Velmo/Core/DynamicVector.h"
#include "Velmo/Core/CharString.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace DynamicVectorTestLocal
{

using namespace Velmo::Core;

namespace
{
using IntVector = TDynamicVector<int, CExpGrowthStrategy, TMemoryCopier>;
using StepIntVector = TDynamicVector<int, CStepGrowthStrategy, TEqualOperatorCopier>;
using String = TDynamicVector<char, CExpGrowthStrategy, TMemoryCopier>;

// A string without storage and one holding just a terminator both read as "", so the fields have
// to be checked directly.
bool StorageIsFree(const TNCDynamicVector<char, CExpGrowthStrategy>& s)
{
    return s.data == nullptr && s.size == 0 && s.capacity == 0;
}

// ---------------------------------------------------------------- growth

struct GrowthCase
{
    // Also the starting size: the vector is constructed with this many elements and exactly this
    // capacity.
    int capacity;
    int newSize;
    bool allowShrink;
    int expectedCapacity;
};

TEST(DynamicVectorGrowth, ExpStrategyTargets)
{
    // The growth figures fit the larger of the new size and one and a half times the old capacity,
    // rounded up to a multiple of 4: 100 to 101 gives 150, then 152, while 0 to 13 gives 16. When
    // shrinking is allowed, 12 drops to 8 for size 7 but stays at 12 for size 8, and size 0 frees
    // the storage.
    const GrowthCase cases[] = {
        {0, 1, false, 4},   {4, 5, false, 8},   {8, 9, false, 12},  {12, 7, true, 8},
        {12, 7, false, 12}, {12, 8, true, 12},  {12, 0, true, 0},   {12, 0, false, 12},
        {0, 13, false, 16}, {100, 101, false, 152},
    };
    for (const GrowthCase& c : cases)
    {
        IntVector v(c.capacity);
        v.SetSize(c.newSize, c.allowShrink);
        EXPECT_EQ(v.size, c.newSize) << c.capacity << " -> " << c.newSize;
        EXPECT_EQ(v.capacity, c.expectedCapacity) << c.capacity << " -> " << c.newSize;
        EXPECT_EQ(v.data == nullptr, c.expectedCapacity == 0);
    }
}

TEST(DynamicVectorGrowth, StringGrowsGeometricallyOneCharacterAtATime)
{
    CCharString s;
    std::vector<int> capacities;
    for (int i = 0; i < 60; ++i)
    {
        // The terminator takes one slot, so capacity 4 holds three characters and the fourth
        // append needs size 5, which moves it to 8.
        s.Append("x");
        if (capacities.empty() || capacities.back() != s.capacity)
            capacities.push_back(s.capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 20, 32, 48, 72}));
    EXPECT_EQ(s.GetLength(), 60);
    EXPECT_EQ(CCharString(s.GetCString()).Find('y'), -1);
}

TEST(DynamicVectorGrowth, StepStrategyTargets)
{
    struct StepCase
    {
        int step;
        GrowthCase growth;
    };
    // Growing adds at least one step: from 10 to 11 with step 3 gives 13, while 25 with step 1 is
    // met exactly. Shrinking happens only when the slack exceeds the step: with step 3, size 7
    // leaves 3 spare and keeps 10, size 6 leaves 4 and drops to 6.
    const StepCase cases[] = {
        {1, {10, 9, false, 10}}, {1, {10, 9, true, 10}},  {1, {10, 8, true, 8}},   {1, {10, 8, false, 10}},
        {1, {10, 11, false, 11}}, {1, {10, 25, false, 25}}, {3, {10, 11, false, 13}}, {3, {10, 7, true, 10}},
        {3, {10, 6, true, 6}},   {1, {10, 0, true, 0}},
    };
    for (const StepCase& c : cases)
    {
        StepIntVector v(c.growth.capacity);
        // The table relies on setting the step after construction, when the capacity is already
        // fixed.
        EXPECT_EQ(v.step, 1);
        v.step = c.step;
        v.SetSize(c.growth.newSize, c.growth.allowShrink);
        EXPECT_EQ(v.size, c.growth.newSize);
        EXPECT_EQ(v.capacity, c.growth.expectedCapacity)
            << "step " << c.step << ": " << c.growth.capacity << " -> " << c.growth.newSize;
    }
}

// ---------------------------------------------------------------- copying vs non-copying

TEST(DynamicVectorCopy, CopyingVectorKeepsElementsAcrossReallocation)
{
    StepIntVector numbers(3);
    for (int i = 0; i < 3; ++i)
        numbers[i] = 10 + i;
    // One reallocation upwards and one downwards; the surviving elements must come through both.
    numbers.SetSize(9);
    numbers.SetSize(2, true);
    ASSERT_EQ(numbers.capacity, 2);
    EXPECT_EQ(numbers[0], 10);
    EXPECT_EQ(numbers[1], 11);

    // Strings own their storage, so they are copied with operator= here instead of byte by byte.
    // The fifth element outgrows capacity 4 and triggers such a copy.
    TDynamicVector<CCharString, CExpGrowthStrategy, TEqualOperatorCopier> texts;
    const char* words[] = {"one", "two", "three", "four", "five", "six"};
    for (const char* word : words)
    {
        texts.SetSize(texts.size + 1, false);
        texts[texts.size - 1] = word;
    }
    ASSERT_EQ(texts.size, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(texts[i], words[i]);
}

TEST(DynamicVectorCopy, NonCopyingVectorDropsElementsOnReallocation)
{
    TNCDynamicVector<CCharString, CStepGrowthStrategy> texts(2);
    texts[0] = "kept?";
    texts[1] = "no";
    // Going from 2 to 3 needs new storage, and this vector type fills it with default-built
    // strings instead of carrying the old ones over.
    texts.SetSize(3);
    ASSERT_EQ(texts.capacity, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(texts[i].IsEmpty()) << i;

    // Without a reallocation nothing moves.
    texts[0] = "stays";
    // Two spare slots exceed the step of 1, so the surviving text also shows that SetSize does not
    // shrink unless told to.
    texts.SetSize(1);
    EXPECT_EQ(texts[0], "stays");
}

TEST(DynamicVectorCopy, CopiesAreIndependent)
{
    const int source[] = {1, 2, 3, 4, 5};
    IntVector a(5, source);
    EXPECT_EQ(a.capacity, 5);
    IntVector b(a);
    // Writing through the copy must not reach a, which would happen if they shared storage.
    b[0] = 99;
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(b.size, 5);
    EXPECT_EQ(b[4], 5);

    IntVector c;
    c = b;
    EXPECT_EQ(c.size, 5);
    EXPECT_EQ(c[0], 99);

    IntVector moved(std::move(c));
    EXPECT_EQ(moved.size, 5);
    EXPECT_EQ(c.data, nullptr);
    EXPECT_EQ(c.size, 0);
}

// ---------------------------------------------------------------- string basics

TEST(CharString, NeverFilledStringReadsEmptyWithoutStorage)
{
    CCharString s;
    EXPECT_STREQ(s.GetCString(), "");
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(StorageIsFree(s));
    // An empty text, a null text and a negative count must each leave the string without storage.
    s.Append("");
    s.Append(static_cast<const char*>(nullptr));
    s.Append("abc", -1);
    EXPECT_TRUE(StorageIsFree(s));

    CCharString fromNull(static_cast<const char*>(nullptr));
    EXPECT_TRUE(StorageIsFree(fromNull));

    // A count of 0 differs from the calls above: it does allocate and leaves a lone terminator,
    // hence size 1.
    s.Append("abc", 0);
    EXPECT_EQ(s.size, 1);
    EXPECT_STREQ(s.GetCString(), "");
}

TEST(CharString, ReserveKeepsTextAndMakesRoom)
{
    CCharString empty;
    // Reserve counts characters without the terminator, so 0 still needs one slot, which rounds up
    // to capacity 4. For the same reason 40 below asks for at least 41.
    empty.Reserve(0);
    EXPECT_EQ(empty.size, 1);
    EXPECT_EQ(empty.capacity, 4);
    EXPECT_EQ(empty.data[0], 0);

    CCharString s("abc");
    s.Reserve(40);
    EXPECT_GE(s.capacity, 41);
    EXPECT_EQ(s.size, 4);
    EXPECT_STREQ(s.GetCString(), "abc");
}

TEST(CharString, AssignAppendAndAliasing)
{
    CCharString s("abc");
    // The source is the string's own buffer, which this append outgrows, so the text must still be
    // readable while the storage is replaced.
    s.Append(s);
    EXPECT_STREQ(s.GetCString(), "abcabc");
    // Offset 4 of "abcabc" is "bc". Size 9 no longer fits in capacity 8, so the pointer leads into
    // a buffer that is being replaced.
    s.Append(s.GetCString() + 4);
    EXPECT_STREQ(s.GetCString(), "abcabcbc");
    // Source and destination overlap: the tail "abcbc" moves to the front of the same buffer.
    s = s.GetCString() + 3;
    EXPECT_STREQ(s.GetCString(), "abcbc");
    s.Assign(s, true);
    EXPECT_STREQ(s.GetCString(), "abcbc");
    // The count limits the append to "0123": five characters plus four plus the terminator make
    // size 10.
    s.Append("0123456789", 4);
    EXPECT_STREQ(s.GetCString(), "abcbc0123");
    EXPECT_EQ(s.size, 10);

    // Assigning a short string gives "" of size 1; a null text frees the storage.
    s.Assign(CCharString());
    EXPECT_EQ(s.size, 1);
    s.Assign(static_cast<const char*>(nullptr));
    EXPECT_TRUE(StorageIsFree(s));
}

TEST(CharString, FindAndReverseFind)
{
    struct CharCase
    {
        const char* text;
        char c;
        int start;
        int forward;
        int reverse;
    };
    // A start of -1 means the beginning for Find and the end for ReverseFind. A start past the end
    // finds nothing forwards but is pulled back to the end in reverse. The terminator can be found
    // too, so '\0' in "abca" is at 4 going forwards, while a reverse search from 0 looks at index
    // 0 alone and gives -1.
    const CharCase cases[] = {
        {"abca", 'a', 0, 0, 0},   {"abca", 'a', 1, 3, 0},    {"abca", 'a', -1, 0, 3},
        {"abca", 'a', 9, -1, 3},  {"abca", '\0', 0, 4, -1},   {"abca", 'z', 0, -1, -1},
        {"abca", 'c', 2, 2, 2},   {"", '\0', 0, 0, 0},        {"abca", '\0', -1, 4, 4},
    };
    for (const CharCase& c : cases)
    {
        const CCharString s(c.text);
        EXPECT_EQ(s.Find(c.c, c.start), c.forward) << c.text << " " << c.c << " " << c.start;
        EXPECT_EQ(s.ReverseFind(c.c, c.start), c.reverse) << c.text << " " << c.c << " " << c.start;
    }
    EXPECT_EQ(CCharString().Find('\0', 0), 0);
    EXPECT_EQ(CCharString().ReverseFind('a'), -1);

    struct PatternCase
    {
        const char* text;
        const char* pattern;
        int start;
        int expected;
    };
    // The returned index counts from the beginning of the text, not from start: "abc" searched
    // from 1 is found at 3. A null pattern or one longer than the text gives -1.
    const PatternCase patterns[] = {
        {"abcabc", "ca", 0, 2}, {"abcabc", "abc", 1, 3}, {"abcabc", "abc", 6, -1},
        {"abcabc", "c", 5, 5},  {"abcabc", "x", 0, -1},  {"", "a", 0, -1},
        {"abc", "abcd", 0, -1}, {"abc", nullptr, 0, -1},
    };
    for (const PatternCase& p : patterns)
        EXPECT_EQ(CCharString(p.text).Find(p.pattern, p.start), p.expected) << p.text << " / " << p.start;
}

TEST(CharString, CountAndReplace)
{
    struct ReplaceCase
    {
        const char* text;
        const char* pattern;
        const char* replacement;
        int count;
        const char* result;
    };
    // Matches do not overlap: "aaa" holds "aa" once, and the remaining "a" is kept, giving "ba".
    // An empty pattern matches nothing, and a null replacement deletes the matches.
    const ReplaceCase cases[] = {
        {"aaaa", "aa", "b", 2, "bb"},
        {"aaa", "aa", "b", 1, "ba"},
        {"x", "x", "", 1, ""},
        {"abcabc", "b", "XYZ", 2, "aXYZcaXYZc"},
        {"a.b.c", ".", "::", 2, "a::b::c"},
        {"abc", "z", "q", 0, "abc"},
        {"abc", "", "q", 0, "abc"},
        {"", "a", "q", 0, ""},
        {"abab", "ab", nullptr, 2, ""},
    };
    for (const ReplaceCase& c : cases)
    {
        CCharString s(c.text);
        // A replace without a match must leave the storage alone, so the capacity is kept for
        // comparison.
        const int capacityBefore = s.capacity;
        EXPECT_EQ(s.CountOccurrences(c.pattern), c.count) << c.text;
        EXPECT_EQ(s.Replace(c.pattern, c.replacement), c.count) << c.text;
        EXPECT_STREQ(s.GetCString(), c.result) << c.text;
        if (c.count == 0)
            EXPECT_EQ(s.capacity, capacityBefore) << c.text;
        else if (*c.result == 0)
            EXPECT_TRUE(StorageIsFree(s)) << c.text;
        else
            EXPECT_EQ(s.capacity, s.size) << c.text; // exactly new length + 1
    }
    EXPECT_EQ(CCharString("abc").CountOccurrences(nullptr), 0);
}

TEST(CharString, SubStrings)
{
    struct SubCase
    {
        int first;
        int last;
        const char* result;
        int size;
    };
    // The last index is inclusive and -1 means up to the end; 2 to 3 gives "cd" with size 3. A
    // negative first counts as 0 and a last past the end is cut back. An empty range leaves size
    // 0, without even a terminator.
    const SubCase cases[] = {
        {2, -1, "cdef", 5}, {2, 3, "cd", 3},   {6, -1, "", 0}, {2, 1, "", 0},
        {0, 100, "abcdef", 7}, {5, 5, "f", 2}, {9, 2, "", 0}, {-3, 1, "ab", 3},
    };
    const CCharString source("abcdef");
    for (const SubCase& c : cases)
    {
        // Starts with other text so that leftovers from it would show in the result.
        CCharString out("previous");
        out.AssignSubString(source, c.first, c.last, false);
        EXPECT_STREQ(out.GetCString(), c.result) << c.first << ".." << c.last;
        EXPECT_EQ(out.size, c.size) << c.first << ".." << c.last;
    }

    // Source and target are the same object, so the tail has to be moved within its own storage.
    CCharString self("abcdefghijklmnop");
    self.AssignSubString(self, 10, -1, true);
    EXPECT_STREQ(self.GetCString(), "klmnop");
}

TEST(CharString, InsertTruncateAndClear)
{
    struct InsertCase
    {
        const char* text;
        const char* inserted;
        int position;
        const char* result;
    };
    // Valid positions run from 0 to the length, where inserting at the length appends. Anything
    // outside, or a null text, leaves the string unchanged.
    const InsertCase cases[] = {
        {"abc", "XY", 0, "XYabc"}, {"abc", "XY", 3, "abcXY"}, {"abc", "XY", 1, "aXYbc"},
        {"abc", "XY", 4, "abc"},   {"abc", "XY", -1, "abc"},  {"abc", nullptr, 0, "abc"},
        {"", "q", 0, "q"},
    };
    for (const InsertCase& c : cases)
    {
        CCharString s(c.text);
        s.Insert(c.inserted, c.position);
        EXPECT_STREQ(s.GetCString(), c.result) << c.text << " @" << c.position;
        EXPECT_EQ(s.GetLength(), int(strlen(c.result)));
    }
    CCharString self("ab");
    // Inserting the string's own "ab" at 1 gives "a" + "ab" + "b"; the source must be read as it
    // was before the characters shift.
    self.Insert(self.GetCString(), 1);
    EXPECT_STREQ(self.GetCString(), "aabb");

    CCharString s("abcdefghijklmnopqrstuvwxyz");
    s.Truncate(30);
    EXPECT_EQ(s.GetLength(), 26);
    s.Truncate(3);
    EXPECT_STREQ(s.GetCString(), "abc");
    // 26 letters and a terminator need 27 slots, rounded up to 28; truncating without shrinking
    // keeps them.
    EXPECT_EQ(s.capacity, 28);
    // With shrinking allowed, size 3 brings the capacity down to 4.
    s.Truncate(2, true);
    EXPECT_STREQ(s.GetCString(), "ab");
    EXPECT_EQ(s.capacity, 4);
    // A negative length counts as 0 and leaves the terminator, so size is 1, whereas Clear goes to
    // size 0.
    s.Truncate(-5);
    EXPECT_EQ(s.size, 1);
    s.Clear();
    EXPECT_EQ(s.size, 0);
    EXPECT_EQ(s.capacity, 4);
    s.Clear(true);
    EXPECT_TRUE(StorageIsFree(s));
}

TEST(CharString, AdoptDetachDuplicate)
{
    char* buffer = new char[6];
    std::strcpy(buffer, "hello");
    CCharString s;
    // The string takes over the pointer itself, and size and capacity both become the text length
    // plus the terminator.
    s.Adopt(buffer);
    EXPECT_EQ(s.data, buffer);
    EXPECT_EQ(s.size, 6);
    EXPECT_EQ(s.capacity, 6);

    // Duplicate returns a separate array that the caller must release with delete[]; Detach below
    // hands over the string's own buffer and leaves the string without storage.
    std::unique_ptr<char[]> copy(s.Duplicate());
    EXPECT_STREQ(copy.get(), "hello");
    EXPECT_NE(copy.get(), s.data);

    std::unique_ptr<char[]> detached(s.Detach());
    EXPECT_EQ(detached.get(), buffer);
    EXPECT_TRUE(StorageIsFree(s));

    CCharString adopted(new char[2]{'x', 0}, true);
    EXPECT_EQ(adopted, "x");
    adopted.Adopt(nullptr);
    EXPECT_TRUE(StorageIsFree(adopted));

    // A string cleared without shrinking still holds its old bytes; its duplicate is "".
    CCharString cleared("stale");
    cleared.Clear(false);
    ASSERT_NE(cleared.data, nullptr);
    std::unique_ptr<char[]> fromCleared(cleared.Duplicate());
    EXPECT_STREQ(fromCleared.get(), "");
    // Even without storage the result is an allocated "" and not null.
    std::unique_ptr<char[]> fromNothing(CCharString().Duplicate());
    EXPECT_STREQ(fromNothing.get(), "");
}

TEST(CharString, FormatStaysWithinReservedStorage)
{
    CCharString s;
    s.Reserve(15);
    // Format does not grow the string, so this capacity is the limit for both calls below.
    const int capacity = s.capacity;
    s.Format("%d-%s", 42, "x");
    EXPECT_STREQ(s.GetCString(), "42-x");
    EXPECT_EQ(s.size, 5);
    EXPECT_EQ(s.capacity, capacity);

    s.Format("%s", "this text is far longer than the reserved room");
    EXPECT_EQ(s.capacity, capacity);
    // The text is cut so that the terminator still fits in the last slot.
    EXPECT_EQ(s.GetLength(), capacity - 1);
    EXPECT_EQ(std::string(s.GetCString()), std::string("this text is far longer").substr(0, capacity - 1));

    // With nothing reserved there is no room to write, so the string stays empty and unallocated.
    CCharString none;
    none.Format("%d", 12345);
    EXPECT_TRUE(StorageIsFree(none));
    EXPECT_STREQ(none.GetCString(), "");
}

TEST(CharString, NumberConversions)
{
    struct DoubleCase
    {
        const char* text;
        bool ok;
        double value;
    };
    // Parsing stops at the first character that cannot belong to the number, so "1.5abc" gives 1.5
    // and "1,5" gives 1. It fails only when no number is found at the start.
    const DoubleCase doubles[] = {
        {"1.5abc", true, 1.5}, {"abc", false, 0}, {"", false, 0}, {" -2.25e2", true, -225},
        {"1,5", true, 1},      {".5", true, 0.5},
    };
    for (const DoubleCase& c : doubles)
    {
        double value = -1;
        EXPECT_EQ(CCharString(c.text).ToDouble(value), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
    // A failed conversion must leave the caller's value as it was.
    double untouched = 7;
    EXPECT_FALSE(CCharString().ToDouble(untouched));
    EXPECT_EQ(untouched, 7);
}

TEST(CharString, ComparisonAndOrdering)
{
    EXPECT_TRUE(CCharString("abc") == "abc");
    EXPECT_TRUE(CCharString("abc") != "abd");
    // Null, a string without storage and "" are all equal to one another.
    EXPECT_TRUE(CCharString() == static_cast<const char*>(nullptr));
    EXPECT_TRUE(CCharString() == CCharString(""));
    EXPECT_TRUE(CCharString("") == "");
    EXPECT_FALSE(CCharString("a") == CCharString("ab"));

    struct OrderCase
    {
        const char* lower;
        const char* higher;
    };
    // Ordering goes by unsigned byte value: 0x7f comes before 0x80 even where char is signed, and
    // "B" comes before "a". A prefix sorts before the longer text.
    const OrderCase cases[] = {{"a", "b"}, {"\x7f", "\x80"}, {"", "a"}, {"a", "ab"}, {"B", "a"}};
    for (const OrderCase& c : cases)
    {
        EXPECT_TRUE(CCharString(c.lower) < CCharString(c.higher)) << c.lower;
        EXPECT_FALSE(CCharString(c.higher) < CCharString(c.lower)) << c.lower;
    }
}

TEST(CharString, WorksAsValueType)
{
    std::map<CCharString, int> byName;
    byName["zeta"] = 1;
    byName["alpha"] = 2;
    byName[CCharString("mid")] = 3;
    // The pointers lead into the map's keys and stay valid because the map is not changed
    // afterwards.
    std::vector<const char*> order;
    for (const auto& [name, value] : byName)
        order.push_back(name.GetCString());
    ASSERT_EQ(order.size(), 3u);
    EXPECT_STREQ(order[0], "alpha");
    EXPECT_STREQ(order[2], "zeta");
    EXPECT_EQ(byName.at("mid"), 3);

    std::vector<CCharString> names;
    for (int i = 0; i < 50; ++i)
    {
        CCharString name("n");
        name.Append(CCharString(std::to_string(i).c_str()));
        names.push_back(name);
    }
    std::vector<CCharString> copy = names;
    // Clearing the originals shows that each copied string has storage of its own.
    names.clear();
    EXPECT_EQ(copy[49], "n49");

    CCharString a("text");
    CCharString b;
    b = a;
    a = "other";
    EXPECT_EQ(b, "text");
    // Goes from the string type to the plain character vector and back, and the text must survive
    // both conversions.
    String plain(a);
    CCharString fromPlain(plain);
    EXPECT_EQ(fromPlain, "other");
}

// ---------------------------------------------------------------- locale

// Switches the process to a German locale (decimal comma) for one test, building it in a
// private folder when none is installed, and back to "C" afterwards.
class GermanLocale
{
public:
    // Tries the installed names first; on success folder stays empty, which tells the destructor
    // that there is nothing to delete.
    GermanLocale()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
            if ((selected = setlocale(LC_ALL, name) != nullptr))
                return;
        // A writable array is needed because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/velmo_locale_XXXXXX";
        if (!mkdtemp(pattern))
            return;
        folder = pattern;
        const std::string command = "localedef -i de_DE -f UTF-8 " + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return;
        // The C library looks for locale data in LOCPATH, so it has to be set before setlocale can
        // find the new folder.
        setenv("LOCPATH", folder.c_str(), 1);
        selected = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }

    ~GermanLocale()
    {
        setlocale(LC_ALL, "C");
        if (folder.empty())
            return;
        unsetenv("LOCPATH");
        // The overload with an error code does not throw when removal fails, which matters inside
        // a destructor.
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    bool selected = false;

private:
    std::string folder;
};

TEST(CharString, NumbersUseTheCLocaleWhateverTheProcessLocale)
{
    // Its destructor restores the "C" locale however the test ends, including after a skip or a
    // failed assertion.
    GermanLocale german;
    if (!german.selected)
        GTEST_SKIP() << "no German locale available";
    // Proves that the comma is in force; otherwise the checks below would pass without testing
    // anything.
    ASSERT_EQ(std::strtod("1,5", nullptr), 1.5) << "the process locale does not use a decimal comma";

    double value = 0;
    // A parser that followed the process locale would stop at the point and return 1, and would
    // read "1,5" as 1.5.
    EXPECT_TRUE(CCharString("1.5abc").ToDouble(value));
    EXPECT_EQ(value, 1.5);
    EXPECT_TRUE(CCharString("1,5").ToDouble(value));
    EXPECT_EQ(value, 1.0);

    CCharString printed;
    printed.Reserve(16);
    // Locale-dependent formatting would print "2,50" here.
    printed.Format("%.2f", 2.5);
    EXPECT_STREQ(printed.GetCString(), "2.50");
}

} // namespace

} // namespace DynamicVectorTestLocal
