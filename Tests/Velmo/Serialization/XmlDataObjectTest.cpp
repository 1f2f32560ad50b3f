/*
 * Checks with GoogleTest that CXmlDataObject writes values and nested objects as XML, reads them
 * back unchanged in modes 0, 1 and 2, and refuses text, names and nesting that it could not load
 * again. A typical test writes through IWriteDataStream, turns the document into text with Print
 * or SaveFile, loads that text into a second object with Parse or LoadFile, and reads it through
 * IReadDataStream. CLambdaObject supplies the nested objects, so a test can act on the child
 * stream from inside a lambda. WriteValue and ExpectValue work as a pair on one ValueCase and must
 * agree on the value name and on the inner object's content.
 */
#include "Support/CaseName.h"
#include "Velmo/Serialization/XmlDataObject.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cfloat>
#include <filesystem>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <tinyxml2.h>

#include "Support/TemporaryFolder.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Serialization/Serializable.h"

namespace XmlDataObjectTestLocal
{

using namespace Velmo::Serialization;
using Velmo::Containers::CNamedAttributes;

namespace {

// Expected at the head of text printed from an object that was built by writing. A document that
// was parsed from text without a declaration prints without one, so those tests compare against
// the bare root element.
constexpr const char* Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// Passed as the length to Parse where the text is a zero-terminated string and should be taken
// whole.
constexpr std::size_t ToTheEnd = static_cast<std::size_t>(-1);

// ToString hands over a buffer that the caller must release with delete[]. The returned
// std::string is built from it before the unique_ptr goes out of scope, so the copy is complete
// when the buffer is freed.
std::string Print(const CXmlDataObject& object)
{
    char* text = nullptr;
    EXPECT_TRUE(object.ToString(&text));
    const std::unique_ptr<char[]> owned(text);
    return text;
}

// The marker "<absent>" keeps a missing value apart from a present but empty one, which gives "".
// The EmptyString case and the null text test depend on that difference.
std::string ReadText(const IReadDataStream& stream, const char* name)
{
    char* text = nullptr;
    if (!stream.ReadString(name, &text))
        return "<absent>";
    const std::unique_ptr<char[]> owned(text);
    return text;
}

// Reads in binary mode so that line ends are compared exactly as written. A file that cannot be
// opened gives an empty string, which then fails the comparison in the caller.
std::string FileContent(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// An object that writes through a function and reads through another.
class CLambdaObject : public ISerialize, public IDeSerialize
{
public:
    // The default functions succeed without touching the stream, so a plain CLambdaObject() stands
    // for an empty object, as in WriteObject("o", CLambdaObject()), which prints <o/>.
    std::function<bool(IWriteDataStream&)> write = [](IWriteDataStream&) { return true; };
    std::function<bool(const IReadDataStream&)> read = [](const IReadDataStream&) { return true; };

    // The result of the lambda becomes the result of the object, so a lambda that returns false
    // reports a failed nested write or read. Lambdas here often capture locals by reference and
    // must run while those locals exist.
    bool Serialize(IWriteDataStream& stream) const override { return write(stream); }
    bool DeSerialize(const IReadDataStream& stream) override { return read(stream); }
};

// The object of the layout examples: a version, a gain, a name and a "meta" object.
class CPresetSample : public ISerialize
{
public:
    // The order of the writes is the order of the attributes or elements in LayoutCases, so both
    // must change together. The && chain stops at the first write that fails, and the result tells
    // the test about it.
    bool Serialize(IWriteDataStream& stream) const override
    {
        CLambdaObject meta;
        meta.write = [](IWriteDataStream& s) { return s.WriteBool("locked", true); };
        // 0.5 has an exact binary form and prints as plain "0.5", which keeps the expected layouts
        // free of rounding digits.
        return stream.WriteInt("version", 5) && stream.WriteDouble("gain", 0.5) && stream.WriteString("name", "Lead")
            && stream.WriteObject("meta", meta);
    }
};

// ---------------------------------------------------------------------------------------
// Layouts

struct LayoutCase
{
    // Also passed as the mode of the CXmlDataObject under test. The two texts beside it are what
    // CPresetSample gives in that mode, without the declaration, which the test puts in front.
    int mode;
    const char* compact;
    // The form SaveFile writes: four spaces per level and a line end after the root. The
    // declaration gets a line of its own, so the test adds "\n" between the two.
    const char* indented;
};

// GoogleTest finds this function through the argument's namespace and uses it to describe the
// parameter in its messages, in place of a dump of the struct's bytes.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << "mode " << c.mode;
}

// One row per mode, all for the same data. In mode 0 the values are attributes and the object is
// an element; in mode 1 each value is an element named after it; in mode 2 the element name is the
// kind and the value's name moves to a "name" attribute.
const LayoutCase LayoutCases[] = {
    {0,
     "<Preset version=\"5\" gain=\"0.5\" name=\"Lead\"><meta locked=\"1\"/></Preset>",
     "<Preset version=\"5\" gain=\"0.5\" name=\"Lead\">\n"
     "    <meta locked=\"1\"/>\n"
     "</Preset>\n"},
    {1,
     "<Preset><version>5</version><gain>0.5</gain><name>Lead</name><meta><locked>1</locked></meta></Preset>",
     "<Preset>\n"
     "    <version>5</version>\n"
     "    <gain>0.5</gain>\n"
     "    <name>Lead</name>\n"
     "    <meta>\n"
     "        <locked>1</locked>\n"
     "    </meta>\n"
     "</Preset>\n"},
    {2,
     "<Preset><INTEGER name=\"version\">5</INTEGER><DOUBLE name=\"gain\">0.5</DOUBLE><STRING name=\"name\">Lead</STRING>"
     "<OBJECT name=\"meta\"><BOOL name=\"locked\">1</BOOL></OBJECT></Preset>",
     "<Preset>\n"
     "    <INTEGER name=\"version\">5</INTEGER>\n"
     "    <DOUBLE name=\"gain\">0.5</DOUBLE>\n"
     "    <STRING name=\"name\">Lead</STRING>\n"
     "    <OBJECT name=\"meta\">\n"
     "        <BOOL name=\"locked\">1</BOOL>\n"
     "    </OBJECT>\n"
     "</Preset>\n"},
};

class XmlLayout : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(XmlLayout, PrintsCompactAndIndentedAndReadsBack)
{
    CXmlDataObject object("Preset", GetParam().mode);
    ASSERT_TRUE(CPresetSample().Serialize(object));

    EXPECT_EQ(Print(object), std::string(Declaration) + GetParam().compact);

    // The folder object must stay in scope until LoadFile has run in the loop below, because the
    // saved file lives in it.
    Velmo::Tests::CTemporaryFolder folder;
    const std::string path = folder / "preset.xml";
    ASSERT_TRUE(object.SaveFile(path.c_str()));
    EXPECT_EQ(FileContent(path), std::string(Declaration) + "\n" + GetParam().indented);

    for (bool fromFile : {false, true})
    {
        SCOPED_TRACE(fromFile ? "LoadFile" : "Parse");
        // Starts with another root name on purpose. The final comparison of the printed texts
        // passes only if loading replaces the root "Other" with "Preset".
        CXmlDataObject loaded("Other", GetParam().mode);
        const std::string text = Print(object);
        ASSERT_TRUE(fromFile ? loaded.LoadFile(path.c_str()) : loaded.Parse(text.c_str(), ToTheEnd));
        // The targets start at 0, 0 and false, none of which is the expected value, so a read that
        // returns true without storing anything is caught.
        std::int32_t version = 0;
        double gain = 0;
        bool locked = false;
        CLambdaObject meta;
        // Runs when ReadObject below calls DeSerialize with the child stream, and stores the
        // result in the local flag, which is checked afterwards.
        meta.read = [&](const IReadDataStream& s) { return s.ReadBool("locked", &locked); };
        EXPECT_TRUE(loaded.ReadInt("version", &version));
        EXPECT_TRUE(loaded.ReadDouble("gain", &gain));
        EXPECT_EQ(ReadText(loaded, "name"), "Lead");
        EXPECT_TRUE(loaded.ReadObject("meta", meta));
        EXPECT_EQ(version, 5);
        EXPECT_EQ(gain, 0.5);
        EXPECT_TRUE(locked);
        EXPECT_EQ(Print(loaded), Print(object));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, XmlLayout, ::testing::ValuesIn(LayoutCases), Velmo::Tests::CaseName());

// A mode outside 0..2 writes no values (yet reports success) and lays objects out as mode 1.
TEST(XmlDataObject, OtherModeWritesOnlyObjects)
{
    // 7 has no layout of its own. The three value writes leave no trace in the text, and only the
    // object shows up, as an element named after it.
    CXmlDataObject object("Root", 7);
    EXPECT_TRUE(object.WriteInt("i", 1));
    EXPECT_TRUE(object.WriteString("s", "x"));
    EXPECT_TRUE(object.WriteBinary("b", "x", 1));
    EXPECT_TRUE(object.WriteObject("o", CLambdaObject()));
    EXPECT_EQ(Print(object), std::string(Declaration) + "<Root><o/></Root>");
    EXPECT_TRUE(object.HasValue("o"));
    EXPECT_FALSE(object.HasValue("i"));
}

// ---------------------------------------------------------------------------------------
// Round trip of every value kind: object -> XML text -> object, in every layout.

enum class Kind { Int, Int64, Float, Double, Bool, String, Binary, Object };

// One value together with the stream method pair that carries it. Only the field that belongs to
// the kind is read; the others are filled with 0 or "".
struct ValueCase
{
    // Becomes part of the test name, so it must be unique within the table and use only letters,
    // digits and underscores, as GoogleTest requires.
    const char* label;
    Kind kind;
    // A Float case stores its float widened to double. That step is exact, so the cast back in
    // WriteValue and ExpectValue restores the same float, also for 0.1f and FLT_TRUE_MIN.
    double real;          // Float, Double
    std::int64_t integer; // Int, Int64, Bool
    std::string bytes;    // String, Binary
};

void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.label;
}

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// The rows sit at the limits of each kind: smallest and largest integers, denormals, negative
// zero, NaN, infinities, text with markup and white space, and blocks of 0, 1, 2, 3 and 256 bytes
// to cover each Base64 padding. Blocks that a literal cannot express plainly give their length,
// since "\x00\x01" without the 2 would end at its first byte.
const ValueCase ValueCases[] = {
    {"IntMin", Kind::Int, 0, INT32_MIN, ""},
    {"IntMax", Kind::Int, 0, INT32_MAX, ""},
    {"Int64Min", Kind::Int64, 0, INT64_MIN, ""},
    {"Int64Max", Kind::Int64, 0, INT64_MAX, ""},
    {"FloatTenth", Kind::Float, 0.1f, 0, ""},
    {"FloatNegativeZero", Kind::Float, -0.0f, 0, ""},
    {"FloatMax", Kind::Float, FLT_MAX, 0, ""},
    {"FloatDenormal", Kind::Float, FLT_TRUE_MIN, 0, ""},
    {"FloatNaN", Kind::Float, NaN, 0, ""},
    {"FloatInfinity", Kind::Float, Inf, 0, ""},
    {"FloatMinusInfinity", Kind::Float, -Inf, 0, ""},
    {"DoubleTenth", Kind::Double, 0.1, 0, ""},
    {"DoubleThird", Kind::Double, 1.0 / 3.0, 0, ""},
    {"DoubleNegativeZero", Kind::Double, -0.0, 0, ""},
    {"DoubleMax", Kind::Double, DBL_MAX, 0, ""},
    {"DoubleMinNormal", Kind::Double, DBL_MIN, 0, ""},
    {"DoubleDenormal", Kind::Double, DBL_TRUE_MIN, 0, ""},
    {"DoubleNaN", Kind::Double, NaN, 0, ""},
    {"DoubleInfinity", Kind::Double, Inf, 0, ""},
    {"DoubleMinusInfinity", Kind::Double, -Inf, 0, ""},
    {"BoolTrue", Kind::Bool, 0, 1, ""},
    {"BoolFalse", Kind::Bool, 0, 0, ""},
    {"String", Kind::String, 0, 0, "Lead \xc3\xa9t\xc3\xa9"},
    {"StringWithMarkup", Kind::String, 0, 0, "<a href=\"x\">&amp; it's</a>"},
    {"StringWithSpacesAndLines", Kind::String, 0, 0, " two\nlines\t "},
    {"EmptyString", Kind::String, 0, 0, ""},
    {"BinaryOneByte", Kind::Binary, 0, 0, std::string("\xff", 1)},
    {"BinaryTwoBytes", Kind::Binary, 0, 0, std::string("\x00\x01", 2)},
    {"BinaryThreeBytes", Kind::Binary, 0, 0, "abc"},
    {"BinaryEveryByte",
     Kind::Binary,
     0,
     0,
     [] {
         // Collects the bytes 0 to 255 in order. 256 is 85 times 3 plus 1, so the block also ends
         // in a group with a single byte.
         std::string all;
         for (int i = 0; i < 256; ++i)
             all += static_cast<char>(i);
         return all;
     }()},
    {"BinaryEmpty", Kind::Binary, 0, 0, ""},
    {"Object", Kind::Object, 0, 0, ""},
};

// Stores the case under the name "v", which ExpectValue looks up. A failed write is reported here
// by EXPECT_TRUE, so callers need no result.
void WriteValue(IWriteDataStream& stream, const ValueCase& c)
{
    CLambdaObject inner;
    // The number 42 under "x" and the text "z" under "y" are repeated as expectations in the
    // Object branch of ExpectValue.
    inner.write = [](IWriteDataStream& s) { return s.WriteInt("x", 42) && s.WriteString("y", "z"); };
    // Starts as false so that a kind without a branch in the switch fails the check at the end.
    bool written = false;
    switch (c.kind)
    {
    case Kind::Int: written = stream.WriteInt("v", static_cast<std::int32_t>(c.integer)); break;
    case Kind::Int64: written = stream.WriteInt64("v", c.integer); break;
    case Kind::Float: written = stream.WriteFloat("v", static_cast<float>(c.real)); break;
    case Kind::Double: written = stream.WriteDouble("v", c.real); break;
    case Kind::Bool: written = stream.WriteBool("v", c.integer != 0); break;
    // Passes a zero-terminated pointer, so a String case must not contain a zero byte. Binary
    // cases pass pointer and size and may hold any byte.
    case Kind::String: written = stream.WriteString("v", c.bytes.c_str()); break;
    case Kind::Binary: written = stream.WriteBinary("v", c.bytes.data(), c.bytes.size()); break;
    case Kind::Object: written = stream.WriteObject("v", inner); break;
    }
    EXPECT_TRUE(written);
}

// Compares the bytes, because == would accept 0.0 for -0.0. NaN is only tested for being NaN: it
// is written as "nan", which does not carry its exact bits.
template <class T>
void ExpectSameBits(T read, T expected)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(read));
    else
        EXPECT_EQ(std::memcmp(&read, &expected, sizeof(T)), 0) << read << " vs " << expected;
}

// The counterpart of WriteValue. A failed ASSERT leaves only this function, not the calling test,
// so the caller carries on with its next step.
void ExpectValue(const IReadDataStream& stream, const ValueCase& c)
{
    switch (c.kind)
    {
    case Kind::Int: {
        std::int32_t value = 0;
        ASSERT_TRUE(stream.ReadInt("v", &value));
        EXPECT_EQ(value, c.integer);
        break;
    }
    case Kind::Int64: {
        std::int64_t value = 0;
        ASSERT_TRUE(stream.ReadInt64("v", &value));
        EXPECT_EQ(value, c.integer);
        break;
    }
    case Kind::Float: {
        float value = 0;
        ASSERT_TRUE(stream.ReadFloat("v", &value));
        ExpectSameBits(value, static_cast<float>(c.real));
        break;
    }
    case Kind::Double: {
        double value = 0;
        ASSERT_TRUE(stream.ReadDouble("v", &value));
        ExpectSameBits(value, c.real);
        break;
    }
    case Kind::Bool: {
        // Starts as the opposite of the expected value, so that a read that stores nothing fails
        // for both true and false.
        bool value = c.integer == 0;
        ASSERT_TRUE(stream.ReadBool("v", &value));
        EXPECT_EQ(value, c.integer != 0);
        break;
    }
    case Kind::String: EXPECT_EQ(ReadText(stream, "v"), c.bytes); break;
    case Kind::Binary: {
        void* data = nullptr;
        // 99 is the size of none of the blocks in the table. For BinaryEmpty it shows that the
        // read really sets the size to 0.
        std::uint64_t size = 99;
        ASSERT_TRUE(stream.ReadBinary("v", &data, &size));
        // The block belongs to the caller and is released with delete[] as an array of char.
        // Taking ownership before the next ASSERT avoids a leak when that one fails.
        const std::unique_ptr<char[]> owned(static_cast<char*>(data));
        // Holds for BinaryEmpty too: an empty block still comes back as a pointer that is not
        // null.
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(static_cast<char*>(data), size), c.bytes);

        // One byte larger than the content, for two reasons. For an empty block the pointer stays
        // non-null, since a null pointer would ask only for the size. For "abc" a capacity of 4
        // goes in and 3 must come out, which shows that the real size is reported.
        std::vector<char> buffer(c.bytes.size() + 1);
        std::uint64_t capacity = buffer.size();
        ASSERT_TRUE(stream.CopyBinary("v", buffer.data(), &capacity));
        EXPECT_EQ(std::string(buffer.data(), capacity), c.bytes);
        break;
    }
    case Kind::Object: {
        std::int32_t x = 0;
        CLambdaObject inner;
        // Reads "x" first and compares "y" only if that worked. A wrong "y" makes the lambda
        // return false and so fails ReadObject.
        inner.read = [&](const IReadDataStream& s) { return s.ReadInt("x", &x) && ReadText(s, "y") == "z"; };
        EXPECT_TRUE(stream.ReadObject("v", inner));
        EXPECT_EQ(x, 42);
        break;
    }
    }
}

class XmlRoundTrip : public ::testing::TestWithParam<std::tuple<int, ValueCase>>
{
};

// Writes the value at the root and again inside "holder", sends both through one text, and checks
// both places in a second object of the same mode.
TEST_P(XmlRoundTrip, ValueSurvivesTextAndNestedObject)
{
    const int mode = std::get<0>(GetParam());
    const ValueCase& value = std::get<1>(GetParam());
    CXmlDataObject source("Root", mode);
    WriteValue(source, value);
    // The same value one level down, where child streams do the work.
    CLambdaObject holder;
    // Returns true whatever WriteValue finds, because WriteValue reports its own failures. The
    // holder itself then still counts as written and the test goes on.
    holder.write = [&](IWriteDataStream& s) {
        WriteValue(s, value);
        return true;
    };
    ASSERT_TRUE(source.WriteObject("holder", holder));

    const std::string text = Print(source);
    CXmlDataObject target("Root", mode);
    ASSERT_TRUE(target.Parse(text.c_str(), text.size())) << text;
    ExpectValue(target, value);
    // The same CLambdaObject serves for reading; only its read function is set here, and its write
    // function is no longer called.
    holder.read = [&](const IReadDataStream& s) {
        ExpectValue(s, value);
        return true;
    };
    EXPECT_TRUE(target.ReadObject("holder", holder));
}

// Combines each value with the modes 0, 1 and 2, under names such as Mode2_BinaryEmpty.
INSTANTIATE_TEST_SUITE_P(AllKinds, XmlRoundTrip,
                         ::testing::Combine(::testing::Values(0, 1, 2), ::testing::ValuesIn(ValueCases)),
                         [](const auto& info) {
                             return "Mode" + std::to_string(std::get<0>(info.param)) + "_"
                                 + std::get<1>(info.param).label;
                         });

// ---------------------------------------------------------------------------------------
// Number texts

TEST(XmlDataObject, NumbersPrintWithTheirPrecisionInTheCLocale)
{
    // Pairs a write under the name "v" with the exact text that must be stored for it.
    struct Case
    {
        std::function<bool(IWriteDataStream&)> write;
        const char* text;
    };
    // The texts match printf with %.20g for double and %.11g for float. That is more than the 17
    // and 9 digits needed to restore each value, and trailing zeros are dropped: 1e20f is
    // 100000002004087734272 and prints as 1.00000002e+20. Exponents appear below 1e-4 or once the
    // value needs more digits than the precision, so 1234567.0 stays plain while -2.5e21 does not.
    const Case cases[] = {
        {[](IWriteDataStream& s) { return s.WriteDouble("v", 0.1); }, "0.10000000000000000555"},
        {[](IWriteDataStream& s) { return s.WriteFloat("v", 0.1f); }, "0.10000000149"},
        {[](IWriteDataStream& s) { return s.WriteDouble("v", 1.0); }, "1"},
        {[](IWriteDataStream& s) { return s.WriteDouble("v", 1e-7); }, "9.9999999999999995475e-08"},
        {[](IWriteDataStream& s) { return s.WriteDouble("v", -2.5e21); }, "-2.5e+21"},
        {[](IWriteDataStream& s) { return s.WriteDouble("v", 1234567.0); }, "1234567"},
        {[](IWriteDataStream& s) { return s.WriteFloat("v", 1e-5f); }, "9.9999997474e-06"},
        {[](IWriteDataStream& s) { return s.WriteFloat("v", 1e20f); }, "1.00000002e+20"},
        {[](IWriteDataStream& s) { return s.WriteDouble("v", NaN); }, "nan"},
        {[](IWriteDataStream& s) { return s.WriteDouble("v", -Inf); }, "-inf"},
        {[](IWriteDataStream& s) { return s.WriteFloat("v", static_cast<float>(Inf)); }, "inf"},
        {[](IWriteDataStream& s) { return s.WriteInt("v", -2147483647 - 1); }, "-2147483648"},
        {[](IWriteDataStream& s) { return s.WriteInt64("v", 1234567890123456789); }, "1234567890123456789"},
        {[](IWriteDataStream& s) { return s.WriteBool("v", true); }, "1"},
        {[](IWriteDataStream& s) { return s.WriteBool("v", false); }, "0"},
    };
    // A thread locale with a decimal comma must change nothing.
    const locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    // newlocale gives a null handle when the German locale is not installed. The cases then run in
    // the current locale, so the texts are still checked on such a machine.
    const locale_t previous = comma != static_cast<locale_t>(0) ? uselocale(comma) : static_cast<locale_t>(0);
    for (const Case& c : cases)
    {
        CXmlDataObject object("Root", CXmlBaseDataObject::ModeAttributes);
        ASSERT_TRUE(c.write(object));
        EXPECT_EQ(ReadText(object, "v"), c.text);
    }
    // The earlier locale goes back in place before the new one is freed, since a locale that a
    // thread still uses must not be freed.
    if (comma != static_cast<locale_t>(0))
    {
        uselocale(previous);
        freelocale(comma);
    }
}

// A scalar read succeeds only when the whole text (white space around it aside) is a number
// of the target type in range; otherwise it fails and keeps the target.
TEST(XmlDataObject, ScalarReadsReportWhetherTheTextIsANumber)
{
    // Gives the expected outcome of ReadInt, ReadDouble and ReadBool for one and the same text.
    // The value fields matter only where the flag beside them is true.
    struct Case
    {
        const char* text;
        // Integer reading stops at the first character that cannot continue the number: "2.5"
        // gives 2, "1e3" gives 1 and "0x10" gives 0. ".5" has no leading digit and fails, and so
        // does "2147483648", one above the largest int32.
        bool isInt;
        std::int32_t intValue;
        // A double takes the longest valid start, so "1e" gives 1.0 and "1e3" gives 1000.0.
        // Overflow as in "1e999" fails, while underflow as in "1e-999" succeeds with 0.0.
        bool isDouble;
        double doubleValue;
        // True for the lower-case words "true" and "false", and for texts whose leading integer is
        // 0 or 1. "1.5abc" therefore reads as true, while "12", "2.5" and "TRUE" are refused.
        bool isBool;
        bool boolValue;
    };
    // The number at the start of the text is read, whatever follows it.
    const Case cases[] = {
        {"12", true, 12, true, 12.0, false, false},
        {" -7\n", true, -7, true, -7.0, false, false},
        {"+5", true, 5, true, 5.0, false, false},
        {"1", true, 1, true, 1.0, true, true},
        {"0", true, 0, true, 0.0, true, false},
        {"true", false, 0, false, 0, true, true},
        {"false", false, 0, false, 0, true, false},
        {"2.5", true, 2, true, 2.5, false, false},
        {"5.0", true, 5, true, 5.0, false, false},
        {"1.5abc", true, 1, true, 1.5, true, true},
        {"1e3", true, 1, true, 1000.0, true, true},
        {"1e", true, 1, true, 1.0, true, true},
        {".5", false, 0, true, 0.5, false, false},
        {"12abc", true, 12, true, 12.0, false, false},
        {"0x10", true, 0, true, 0.0, true, false},
        {"abc", false, 0, false, 0, false, false},
        {"", false, 0, false, 0, false, false},
        {"   ", false, 0, false, 0, false, false},
        {"2147483648", false, 0, true, 2147483648.0, false, false},
        {"1e999", true, 1, false, 0, true, true},
        {"1e-999", true, 1, true, 0.0, true, true},
        {"-inf", false, 0, true, -HUGE_VAL, false, false},
        {"- 5", false, 0, false, 0, false, false},
        {"+-5", false, 0, false, 0, false, false},
        {"TRUE", false, 0, false, 0, false, false},
        {"1 1", true, 1, true, 1.0, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        CXmlDataObject object("Root", CXmlBaseDataObject::ModeAttributes);
        ASSERT_TRUE(object.WriteString("v", c.text));
        // No row expects 99, so after a refused read this value shows that the target was left
        // alone.
        std::int32_t intValue = 99;
        double doubleValue = 99;
        // Begins as the opposite of the expected flag, so a successful read has to change it.
        bool boolValue = c.boolValue == false;
        EXPECT_EQ(object.ReadInt("v", &intValue), c.isInt);
        EXPECT_EQ(intValue, c.isInt ? c.intValue : 99);
        EXPECT_EQ(object.ReadDouble("v", &doubleValue), c.isDouble);
        EXPECT_EQ(doubleValue, c.isDouble ? c.doubleValue : 99);
        const bool before = boolValue;
        EXPECT_EQ(object.ReadBool("v", &boolValue), c.isBool);
        EXPECT_EQ(boolValue, c.isBool ? c.boolValue : before);
    }
}

TEST(XmlDataObject, RangesOfTheNarrowTypesAreChecked)
{
    // "big" is the largest int64 and "huge" is one more. "wide" lies above the largest float,
    // about 3.4e38, but well inside the range of double.
    CXmlDataObject object("Root", CXmlBaseDataObject::ModeAttributes);
    ASSERT_TRUE(object.WriteString("big", "9223372036854775807"));
    ASSERT_TRUE(object.WriteString("huge", "9223372036854775808"));
    ASSERT_TRUE(object.WriteString("wide", "1e39"));
    std::int32_t i = 1;
    std::int64_t l = 1;
    float f = 1;
    EXPECT_FALSE(object.ReadInt("big", &i));
    EXPECT_TRUE(object.ReadInt64("big", &l));
    EXPECT_EQ(l, INT64_MAX);
    EXPECT_FALSE(object.ReadInt64("huge", &l));
    // Still the value from the read of "big": the refused read of "huge" neither clamps nor
    // overwrites it.
    EXPECT_EQ(l, INT64_MAX);
    EXPECT_FALSE(object.ReadFloat("wide", &f));
    EXPECT_EQ(f, 1.0f);
    double d = 0;
    EXPECT_TRUE(object.ReadDouble("wide", &d));
    EXPECT_EQ(d, 1e39);
}

// ---------------------------------------------------------------------------------------
// Lookup, replacement and removal

TEST(XmlDataObject, WritingANameAgainReplacesItsValue)
{
    CXmlDataObject attributes("Root", CXmlBaseDataObject::ModeAttributes);
    attributes.WriteInt("a", 1);
    attributes.WriteInt("b", 2);
    attributes.WriteInt("a", 3);
    // The second write of "a" removes the old entry and appends the new one, so "a" now stands
    // after "b". Order in the text is that of the last write.
    EXPECT_EQ(Print(attributes), std::string(Declaration) + "<Root b=\"2\" a=\"3\"/>");

    CXmlDataObject typed("Root", CXmlBaseDataObject::ModeTypedElements);
    typed.WriteInt("a", 1);
    typed.WriteInt("b", 2);
    typed.WriteString("a", "x");
    // The old entry is found by its name whatever its kind, so writing a string removes the
    // INTEGER element and no second "a" is left behind.
    EXPECT_EQ(Print(typed),
              std::string(Declaration) + "<Root><INTEGER name=\"b\">2</INTEGER><STRING name=\"a\">x</STRING></Root>");
}

TEST(XmlDataObject, AttributeModeSeesChildElementsAsValuesWithoutText)
{
    CXmlDataObject object("Root", CXmlBaseDataObject::ModeAttributes);
    const char text[] = "<Root><gain>0.5</gain></Root>";
    ASSERT_TRUE(object.Parse(text, ToTheEnd));
    double gain = 7;
    // In attribute mode a name is also looked up among the child elements. Such a value exists,
    // but its text counts as empty: the 0.5 inside <gain> is not returned, and the numeric read
    // fails and keeps 7.
    EXPECT_TRUE(object.HasValue("gain"));
    EXPECT_EQ(ReadText(object, "gain"), "");
    EXPECT_FALSE(object.ReadDouble("gain", &gain));
    EXPECT_EQ(gain, 7);
}

TEST(XmlDataObject, TypedModeFindsTheFirstElementOfThatNameWhateverItsKind)
{
    CXmlDataObject object("Root", CXmlBaseDataObject::ModeTypedElements);
    // The first STRING has no name attribute and is passed over. Of the two elements named "x" the
    // first one wins, so ReadInt parses the 12 of a STRING element and not the 13.
    const char text[] = "<Root><STRING>9</STRING><STRING name=\"x\">12</STRING><INTEGER name=\"x\">13</INTEGER></Root>";
    ASSERT_TRUE(object.Parse(text, ToTheEnd));
    std::int32_t x = 0;
    EXPECT_TRUE(object.ReadInt("x", &x));
    EXPECT_EQ(x, 12);
    // Names are compared with regard to case.
    EXPECT_FALSE(object.HasValue("X"));
}

TEST(XmlDataObject, RemoveDeletesTheFirstMatchOnlyAndClearEmptiesTheElement)
{
    CXmlDataObject object("Root", CXmlBaseDataObject::ModeNamedElements);
    ASSERT_TRUE(object.Parse("<Root><a>1</a><b/><a>2</a></Root>", ToTheEnd));
    EXPECT_TRUE(object.Remove("a"));
    EXPECT_EQ(Print(object), "<Root><b/><a>2</a></Root>");
    // Removing a name that is not there counts as success, so callers need not test for it first.
    EXPECT_TRUE(object.Remove("missing"));

    CXmlDataObject attributes("Root", CXmlBaseDataObject::ModeAttributes);
    ASSERT_TRUE(attributes.Parse("<Root a=\"1\" b=\"2\"><a/><c>t</c></Root>", ToTheEnd));
    EXPECT_TRUE(attributes.Remove("a"));
    // One call took away both the attribute a="1" and the child element <a/>, since both carry
    // values of that name in attribute mode.
    EXPECT_EQ(Print(attributes), "<Root b=\"2\"><c>t</c></Root>");
    // Drops the attributes and children but keeps the root element itself, so the object can still
    // be written to.
    attributes.Clear();
    EXPECT_EQ(Print(attributes), "<Root/>");
}

TEST(XmlDataObject, AbsentValuesFailAndKeepTheirTargets)
{
    CXmlDataObject object("Root", CXmlBaseDataObject::ModeNamedElements);
    std::int32_t i = 3;
    std::int64_t l = 4;
    float f = 5;
    double d = 6;
    bool b = true;
    // These addresses are only markers. They are compared afterwards and must not be followed or
    // freed.
    char* text = reinterpret_cast<char*>(0x1);
    void* data = reinterpret_cast<void*>(0x2);
    std::uint64_t size = 7;
    std::int32_t size32 = 8;
    CLambdaObject nested;
    bool called = false;
    // The assignment inside the return records the call, so a nested object that is absent must
    // not have its DeSerialize run at all.
    nested.read = [&](const IReadDataStream&) { return called = true; };
    EXPECT_FALSE(object.ReadInt("n", &i));
    EXPECT_FALSE(object.ReadInt64("n", &l));
    EXPECT_FALSE(object.ReadFloat("n", &f));
    EXPECT_FALSE(object.ReadDouble("n", &d));
    EXPECT_FALSE(object.ReadBool("n", &b));
    EXPECT_FALSE(object.ReadString("n", &text));
    EXPECT_FALSE(object.ReadBinary("n", &data, &size));
    EXPECT_FALSE(object.ReadBinary("n", &data, &size32));
    // A null buffer normally asks for the size. For an absent name even that fails, and size must
    // stay at 7.
    EXPECT_FALSE(object.CopyBinary("n", nullptr, &size));
    EXPECT_FALSE(object.ReadObject("n", nested));
    EXPECT_FALSE(object.HasValue("n"));
    EXPECT_EQ(i, 3);
    EXPECT_EQ(l, 4);
    EXPECT_EQ(f, 5);
    EXPECT_EQ(d, 6);
    EXPECT_TRUE(b);
    EXPECT_EQ(text, reinterpret_cast<char*>(0x1));
    EXPECT_EQ(data, reinterpret_cast<void*>(0x2));
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(size32, 8);
    EXPECT_FALSE(called);
}

// ---------------------------------------------------------------------------------------
// Byte blocks

TEST(XmlDataObject, BinaryIsStandardBase64WithPadding)
{
    CXmlDataObject object("Root", CXmlBaseDataObject::ModeAttributes);
    ASSERT_TRUE(object.WriteBinary("one", "\xfb", 1));
    ASSERT_TRUE(object.WriteBinary("two", "\xfb\xff", 2));
    // The byte 0xfb is 11111011, split into 111110 and 110000, that is 62 and 48, or "+" and "w",
    // plus two padding signs. With 0xff behind it the groups are 62, 63 and 60, which give "+/8"
    // and one padding sign.
    EXPECT_EQ(ReadText(object, "one"), "+w==");
    EXPECT_EQ(ReadText(object, "two"), "+/8=");

    // A signed 32-bit size selects the other overload of ReadBinary, which must give the same
    // result as the 64-bit one.
    std::int32_t size = -1;
    void* data = nullptr;
    ASSERT_TRUE(object.ReadBinary("one", &data, &size));
    const std::unique_ptr<char[]> owned(static_cast<char*>(data));
    EXPECT_EQ(size, 1);
    // Read as unsigned char, because a plain char may be signed and 0xfb would then compare as -5.
    EXPECT_EQ(static_cast<unsigned char*>(data)[0], 0xfb);
}

TEST(XmlDataObject, CopyBinaryAnswersTheSizeAndRefusesASmallBuffer)
{
    CXmlDataObject object("Root", CXmlBaseDataObject::ModeTypedElements);
    ASSERT_TRUE(object.WriteBinary("b", "12345", 5));
    std::uint64_t size = 0;
    // With a null buffer the call copies nothing and only answers how many bytes are needed.
    EXPECT_TRUE(object.CopyBinary("b", nullptr, &size));
    EXPECT_EQ(size, 5u);

    char buffer[5] = {};
    // Tells the call that only 4 bytes are free. It fails, writes nothing into the buffer, and
    // sets size to the 5 bytes needed.
    size = 4;
    EXPECT_FALSE(object.CopyBinary("b", buffer, &size));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(buffer[0], 0);

    // Uses the size that the refused call left behind, so a caller can react to a failure by
    // enlarging the buffer and calling again.
    EXPECT_TRUE(object.CopyBinary("b", buffer, &size));
    EXPECT_EQ(std::string(buffer, 5), "12345");
}

// A stored text that is not Base64 is refused by every binary read, which leaves its
// outputs alone.
TEST(XmlDataObject, MalformedBase64IsRefused)
{
    // In turn: a length that is no multiple of 4, padding in the middle, a character outside the
    // alphabet, padding alone, and one character too many after a full group.
    for (const char* text : {"abc", "ab=c", "a$cd", "====", "abcd="})
    {
        SCOPED_TRACE(text);
        CXmlDataObject object("Root", CXmlBaseDataObject::ModeAttributes);
        ASSERT_TRUE(object.WriteString("b", text));
        void* data = reinterpret_cast<void*>(0x1);
        std::uint64_t size = 7;
        std::int32_t size32 = 8;
        EXPECT_FALSE(object.ReadBinary("b", &data, &size));
        EXPECT_FALSE(object.ReadBinary("b", &data, &size32));
        EXPECT_FALSE(object.CopyBinary("b", nullptr, &size));
        EXPECT_EQ(data, reinterpret_cast<void*>(0x1));
        EXPECT_EQ(size, 7u);
        EXPECT_EQ(size32, 8);
    }
}

// ---------------------------------------------------------------------------------------
// Names, context, copies

TEST(XmlDataObject, NamesThatCannotBeMarkupAreRefusedWhereTheyWouldBe)
{
    // A space, a leading digit, an empty name, a markup character and a leading hyphen are all
    // impossible in an XML attribute or element name.
    for (const char* name : {"two words", "1st", "", "a<b", "-x"})
    {
        SCOPED_TRACE(std::string("name \"") + name + "\"");
        for (int mode : {0, 1})
        {
            CXmlDataObject object("Root", mode);
            EXPECT_FALSE(object.WriteInt(name, 1));
            EXPECT_FALSE(object.WriteObject(name, CLambdaObject()));
            // A refused write must leave no half-made attribute or element behind.
            EXPECT_EQ(Print(object), std::string(Declaration) + "<Root/>");
        }
        // In typed elements a name is only an attribute value.
        CXmlDataObject typed("Root", CXmlBaseDataObject::ModeTypedElements);
        ASSERT_TRUE(typed.WriteInt(name, 5));
        const std::string text = Print(typed);
        // The reading goes through printed text, so "a<b" has to be escaped on the way out and
        // restored on the way in, and the empty name must still be found.
        CXmlDataObject back("Root", CXmlBaseDataObject::ModeTypedElements);
        ASSERT_TRUE(back.Parse(text.c_str(), ToTheEnd));
        std::int32_t value = 0;
        EXPECT_TRUE(back.ReadInt(name, &value));
        EXPECT_EQ(value, 5);
    }
    // The root name follows the same rule. With a bad one the document has no root element, so it
    // prints only its declaration and takes no values.
    CXmlDataObject rootless("two words", CXmlBaseDataObject::ModeAttributes);
    EXPECT_FALSE(rootless.WriteInt("a", 1));
    EXPECT_EQ(Print(rootless), Declaration);
}

TEST(XmlDataObject, ChildStreamsShareModeContextAndPartialFlag)
{
    CNamedAttributes context;
    context.SetValue("ApplicativeContext", "Preset");
    // The stream below works on an element of this document, which owns its nodes. The document is
    // therefore declared first and outlives the stream.
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("Root");
    document.InsertEndChild(root);
    // The last argument sets the partial flag, which the child stream must pass on. A complete
    // CXmlDataObject reports false in the copy test below.
    CXmlBaseDataObject stream(root, CXmlBaseDataObject::ModeTypedElements, nullptr, true);
    stream.SetContext(&context);

    const void* seenContext = nullptr;
    bool seenPartial = false;
    CLambdaObject probe;
    // Keeps the context that the child stream sees while writing. The read lambda compares against
    // it, so WriteObject has to run before ReadObject.
    probe.write = [&](IWriteDataStream& s) {
        seenContext = s.GetContext();
        return s.WriteInt("n", 1);
    };
    probe.read = [&](const IReadDataStream& s) {
        seenPartial = s.IsPartial();
        return s.GetContext() == seenContext;
    };
    ASSERT_TRUE(stream.WriteObject("child", probe));
    EXPECT_TRUE(stream.ReadObject("child", probe));
    // The untyped pointer must be cast back to exactly the interface it was stored as. Under
    // inheritance, a cast straight to CNamedAttributes could give a different address.
    const auto* attributes = static_cast<const Velmo::Containers::IConstNamedAttributes*>(seenContext);
    ASSERT_NE(attributes, nullptr);
    EXPECT_STREQ(attributes->GetValue("ApplicativeContext"), "Preset");
    EXPECT_TRUE(seenPartial);
    // The child stream used typed elements as well: the value is an INTEGER element inside an
    // OBJECT element, not an attribute.
    EXPECT_STREQ(root->FirstChildElement("OBJECT")->FirstChildElement("INTEGER")->Attribute("name"), "n");
}

TEST(XmlDataObject, CopyKeepsRootNameModeAndContext)
{
    CNamedAttributes context;
    CXmlDataObject source("Preset", CXmlBaseDataObject::ModeNamedElements);
    source.SetContext(&context);
    ASSERT_TRUE(CPresetSample().Serialize(source));
    // The copy holds the same content and points to the same context object, which is not
    // duplicated and has to outlive both.
    const CXmlDataObject copy(source);
    EXPECT_EQ(Print(copy), Print(source));
    EXPECT_EQ(copy.GetMode(), CXmlBaseDataObject::ModeNamedElements);
    EXPECT_EQ(copy.GetContext(), source.GetContext());
    EXPECT_FALSE(copy.IsPartial());
}

TEST(XmlDataObject, ContextIsReturnedAsTheAttributesInterface)
{
    CNamedAttributes context;
    CXmlDataObject object("Root", CXmlBaseDataObject::ModeAttributes);
    EXPECT_EQ(object.GetContext(), nullptr);
    object.SetContext(&context);
    // The cast turns the address into that of the interface part before the comparison, because
    // that is the form in which GetContext returns it.
    EXPECT_EQ(object.GetContext(), static_cast<const Velmo::Containers::IConstNamedAttributes*>(&context));
}

// ---------------------------------------------------------------------------------------
// Refused input

class XmlRefusedText : public ::testing::TestWithParam<const char*>
{
};

// Whatever is refused, the document loaded before is gone: every read and write fails, so
// that nothing is taken from or saved over the previous content as if it had loaded.
TEST_P(XmlRefusedText, ParseFailsAndLeavesTheDocumentEmpty)
{
    // Fills the object first, so the checks below can tell an emptied document from one that kept
    // its old version 5.
    CXmlDataObject object("Preset", CXmlBaseDataObject::ModeAttributes);
    ASSERT_TRUE(CPresetSample().Serialize(object));

    const std::string text = GetParam();
    EXPECT_FALSE(object.Parse(text.c_str(), text.size()));
    // Not even the declaration is left, unlike an object whose root name was refused.
    EXPECT_EQ(Print(object), "");
    std::int32_t version = 0;
    EXPECT_FALSE(object.ReadInt("version", &version));
    EXPECT_FALSE(object.HasValue("version"));
    EXPECT_FALSE(object.WriteInt("next", 6));
    // The refusal is not final: a later valid text brings a new root, and writing works again.
    EXPECT_TRUE(object.Parse("<Again/>", ToTheEnd));
    EXPECT_TRUE(object.WriteInt("next", 6));
}

// Besides broken markup the list holds texts without a root element, such as a lone comment or
// declaration, a repeated attribute, and "<a/><b/>" or text beside the root, since an XML document
// has exactly one root element.
INSTANTIATE_TEST_SUITE_P(Malformed, XmlRefusedText,
                         ::testing::Values("", "   ", "plain text", "<", "<a", "<a>", "<a></b>", "<a x=\"1\" x=\"2\"/>",
                                           "<a x=1/>", "<!-- only a comment -->", "<?xml version=\"1.0\"?>",
                                           "</a>", "<a><![CDATA[x</a>", "<a/><b/>", "text<a/>", "<a/>text"), Velmo::Tests::CaseName());

TEST(XmlDataObject, EveryTruncationOfADocumentIsRefused)
{
    CXmlDataObject source("Preset", CXmlBaseDataObject::ModeTypedElements);
    ASSERT_TRUE(CPresetSample().Serialize(source));
    ASSERT_TRUE(source.WriteBinary("data", "payload", 7));
    const std::string text = Print(source);

    CXmlDataObject target("Dropped", CXmlBaseDataObject::ModeTypedElements);
    // The printed text ends with the root's closing tag and no line end, so even the longest
    // prefix lacks the final ">". The same object is used throughout and must survive one failed
    // parse after another.
    for (std::size_t length = 0; length < text.size(); ++length)
        EXPECT_FALSE(target.Parse(text.c_str(), length)) << "length " << length;
    EXPECT_EQ(Print(target), "");
    EXPECT_TRUE(target.Parse(text.c_str(), text.size()));
    EXPECT_EQ(Print(target), text);
}

TEST(XmlDataObject, LoadFileRefusesMissingAndMalformedFiles)
{
    Velmo::Tests::CTemporaryFolder folder;
    folder.WriteFile("broken.xml", "<Preset version=\"5\"><meta>");
    folder.WriteFile("empty.xml", "");
    CXmlDataObject object("Preset", CXmlBaseDataObject::ModeAttributes);
    ASSERT_TRUE(object.WriteInt("kept", 1));
    for (const char* file : {"missing.xml", "broken.xml", "empty.xml", ""})
    {
        SCOPED_TRACE(file);
        // Reloaded in each round because a refused file empties the object. Without it, the check
        // for "kept" would pass from the second round on whatever LoadFile did.
        ASSERT_TRUE(object.Parse("<Preset kept=\"1\"/>", ToTheEnd));
        EXPECT_FALSE(object.LoadFile((folder / file).c_str()));
        EXPECT_FALSE(object.HasValue("kept"));
        EXPECT_FALSE(object.WriteInt("kept", 2));
        // A document emptied by a failed load cannot be saved either, so it does not replace the
        // file it failed to read.
        EXPECT_FALSE(object.SaveFile((folder / "broken.xml").c_str()));
    }
    EXPECT_FALSE(object.SaveFile((folder / "no/such/folder/x.xml").c_str()));
}

// A write that fails half-way (here a file-size limit, as a full disk would) reports the
// failure and leaves the previous file whole, with no temporary file left behind.
TEST(XmlDataObject, FailedSaveKeepsThePreviousFile)
{
    Velmo::Tests::CTemporaryFolder folder;
    const std::string path = folder / "settings.xml";
    CXmlDataObject object("Preset", CXmlBaseDataObject::ModeAttributes);
    ASSERT_TRUE(object.WriteString("name", "first"));
    ASSERT_TRUE(object.SaveFile(path.c_str()));
    // Takes the saved content as the reference. The extra parentheses around the first iterator
    // keep the compiler from reading the line as a function declaration.
    std::ifstream firstStream(path);
    const std::string first((std::istreambuf_iterator<char>(firstStream)), std::istreambuf_iterator<char>());

    // 4096 characters push the new document far beyond the 256-byte limit set below, while the
    // first one fits well within it.
    ASSERT_TRUE(object.WriteString("name", std::string(4096, 'x').c_str()));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write call fails instead, so this has to happen before the limit is lowered.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit changes. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    small.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the handler are restored, so that
    // the rest of the test and its output are not subject to the limit.
    const bool written = object.SaveFile(path.c_str());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    std::ifstream afterStream(path);
    const std::string after((std::istreambuf_iterator<char>(afterStream)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, first);
    int entries = 0;
    // Counts what is left in the folder. One entry means settings.xml alone, without a temporary
    // file next to it.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// Documents nest as deep as the parser reads back and no deeper: a deeper file is refused,
// and a write that would make one is refused too, so that every saved document loads.
TEST(XmlDataObject, NestingIsCappedAtWhatCanBeReadBack)
{
    const int maxDepth = CXmlBaseDataObject::GetMaxElementDepth();
    // Makes sure that the cap leaves room for ordinary documents and that the depth checks below
    // have something to work with.
    ASSERT_GT(maxDepth, 32);
    // Tries both sides of the boundary: exactly maxDepth open elements must parse, and one more
    // must be refused.
    for (int depth : {maxDepth, maxDepth + 1})
    {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        CXmlDataObject object("Root", CXmlBaseDataObject::ModeAttributes);
        EXPECT_EQ(object.Parse(text.c_str(), text.size()), depth == maxDepth) << depth;
    }

    for (int mode : {0, 1, 2})
    {
        SCOPED_TRACE(mode);
        int levels = 0;
        bool refused = false;
        CLambdaObject recursive;
        // Each level writes its number and then an object that calls this same lambda again. Only
        // a refused WriteObject ends the recursion, so the cap itself is what stops it.
        recursive.write = [&](IWriteDataStream& s) {
            ++levels;
            s.WriteInt("level", levels);
            if (s.WriteObject("a", recursive))
                return true;
            // Returns true after the refusal as well, so the outer levels are kept and the deepest
            // permitted document remains to be printed.
            refused = true;
            return true;
        };
        CXmlDataObject object("Root", mode);
        ASSERT_TRUE(object.WriteObject("a", recursive));
        EXPECT_TRUE(refused);
        // Guards against a cap that acts too early. The margin leaves room for the root and for a
        // value element below the last object: with a cap of 100, at least 98 levels must be
        // reached.
        EXPECT_GT(levels, maxDepth - 3);
        const std::string text = Print(object);
        CXmlDataObject back("Root", mode);
        // The point of the cap: whatever the writer accepted has to parse again in the same mode.
        EXPECT_TRUE(back.Parse(text.c_str(), text.size()));
    }
}

TEST(XmlDataObject, RootlessStreamFailsEverything)
{
    // A stream over a null element is allowed. Its reads, writes, lookups and removals report
    // false instead of following the pointer.
    CXmlBaseDataObject stream(nullptr, CXmlBaseDataObject::ModeAttributes);
    std::int32_t value = 1;
    EXPECT_FALSE(stream.WriteInt("a", 1));
    EXPECT_FALSE(stream.WriteObject("a", CLambdaObject()));
    EXPECT_FALSE(stream.ReadInt("a", &value));
    EXPECT_FALSE(stream.HasValue("a"));
    EXPECT_FALSE(stream.Remove("a"));
    // Has no result to check; the call only has to return without an element to work on.
    stream.Clear();
}

TEST(XmlDataObject, NullTextIsWrittenAsEmpty)
{
    CXmlDataObject object("Root", CXmlBaseDataObject::ModeAttributes);
    EXPECT_TRUE(object.WriteString("s", nullptr));
    // The value exists with empty text; an unwritten one would give "<absent>" here.
    EXPECT_EQ(ReadText(object, "s"), "");
}

} // namespace

} // namespace XmlDataObjectTestLocal
