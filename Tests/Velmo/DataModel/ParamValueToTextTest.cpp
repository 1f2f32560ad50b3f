/*
 * Checks CParamValueToText, which prints a number through a printf-style format, places it in a
 * text template and reads such text back. Tables cover SI letters, trimming, rounding to
 * significant digits and parsing, and two tests make sure the thread's locale neither affects the
 * result nor gets replaced. The rest deals with the format itself: a setter either accepts a text
 * and notifies on a real change, or refuses it and leaves everything as it was. A closing random
 * run compares the format check with a regular expression and prints with whatever was accepted.
 */
#include "Velmo/DataModel/Objects/ParamValueToText.h"

#include "ValueToTextTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale.h>
#include <memory>
#include <random>
#include <regex>
#include <string>

using namespace Velmo::DataModel::Objects;
using Velmo::Tests::ParseSentinel;
using Velmo::Tests::ParseText;
using Velmo::Tests::ShownText;

namespace
{

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// The tables fill this by position, so the order of the fields matters; fields a row leaves out
// keep these defaults.
struct Settings
{
    const char* format = "%.2f";
    const char* textTemplate = "{value}";
    bool suffix = false;
    bool dropZeros = false;
    bool space = false;
    // -1 turns rounding off, and is also what a new converter starts with.
    int significantDigits = -1;
};

// Format, suffix and template go in through the constructor; the other settings have only setters.
std::unique_ptr<CParamValueToText> MakeConverter(const Settings& settings)
{
    auto converter = std::make_unique<CParamValueToText>(settings.format, settings.suffix, settings.textTemplate);
    converter->SetTrimZeros(settings.dropZeros);
    converter->SetPrefixSpace(settings.space);
    converter->SetSignificantDigits(settings.significantDigits);
    return converter;
}

// Listens from construction to destruction, so it must be destroyed before the object that owns
// the event. Declaring it after the converter ensures that.
class ChangeCounter : public Velmo::Core::ICommand
{
public:
    explicit ChangeCounter(Velmo::Core::IEventProvider& event) : event(event) { event.AddListener(*this); }
    ~ChangeCounter() override { event.RemoveListener(*this); }
    void Execute() override { ++count; }

    int count = 0;

private:
    Velmo::Core::IEventProvider& event;
};

} // namespace

TEST(ParamValueToText, ValueToTextCases)
{
    struct Case
    {
        Settings settings;
        double value;
        const char* expected;
    };
    // Letters are used only for positive values that are large or small enough: 1500 becomes
    // "1.50k", while 999 and -1500 are printed in full. Above the range of T the letter is dropped
    // again, as 1e15 shows.
    Settings suffix;
    suffix.suffix = true;
    // The space is added even when no letter follows, so 12 gives "12 ".
    Settings suffixTrimSpace = suffix;
    suffixTrimSpace.dropZeros = suffixTrimSpace.space = true;
    // Trimming works on the printed text: -0.001 is first "-0.00" and then "-0". It stops at the
    // point, so the zeros of 1200 stay, and it leaves "10.50 dB" alone because other text follows
    // the digits.
    Settings trim;
    trim.dropZeros = true;
    Settings space;
    space.space = true;
    // Rounding happens before printing: 1234.5 becomes 1230, which "%.3f" shows as "1230.000".
    Settings threeDigits;
    threeDigits.format = "%.3f";
    threeDigits.significantDigits = 3;
    Settings threeDigitsTrim = threeDigits;
    threeDigitsTrim.dropZeros = true;
    // Trimming doesn't go below the requested digits: with three, "1.50" keeps its zero, while
    // "12.30" becomes "12.3".
    Settings twoDecimalsThreeDigitsTrim = threeDigitsTrim;
    twoDecimalsThreeDigitsTrim.format = "%.2f";

    const Case cases[] = {
        // Template expansion: only "{value}" is replaced; "{{" is one brace;
        // an unclosed brace is kept with the rest.
        {{"%.1f", "{value} dB"}, 3.14159, "3.1 dB"},
        {{"%.1f", "{value}{unit}"}, 3.14159, "3.1{unit}"},
        {{"%.1f", "a{{b"}, 1, "a{b"},
        {{"%.1f", "50% {"}, 1, "50% {"},
        {{"%.1f", "{value} / {value}"}, 2, "2.0 / 2.0"},
        {{"%.1f", "{Value}"}, 2, "{Value}"},
        {{"%.1f", "{{value}}"}, 2, "{value}}"},
        {{"%.1f", "x {value"}, 2, "x {value"},
        {{"%.1f", "}{}"}, 2, "}{}"},
        {{"%.1f", ""}, 2, ""},
        {{"%.1f", nullptr}, 2, ""},
        // SI letters.
        {suffix, 1500, "1.50k"},
        {suffix, 0.5, "0.50"},
        {suffix, 0.00015, "0.15m"},
        {suffix, 3e-8, "0.03u"},
        {suffix, -1500, "-1500.00"},
        {suffix, 0.002, "0.00"},
        {suffix, 0.001, "1.00m"},
        {suffix, 999, "999.00"},
        {suffix, 2.5e6, "2.50M"},
        {suffix, 2.5e9, "2.50G"},
        {suffix, 4e12, "4.00T"},
        {suffix, 1e15, "1000000000000000.00"},
        {suffix, 5e-10, "0.50p"},
        {suffix, 0, "0.00"},
        {suffix, NaN, "nan"},
        {suffix, Infinity, "inf"},
        {suffixTrimSpace, 1500, "1.5 k"},
        {suffixTrimSpace, 12, "12 "},
        {space, 1, "1.00 "},
        // Trailing zeros, significant digits.
        {trim, 10.5, "10.5"},
        {trim, 100, "100"},
        {trim, 0, "0"},
        {trim, -0.001, "-0"},
        {{"%.0f", "{value}", false, true}, 1200, "1200"},
        {{"%.2f dB", "{value}", false, true}, 10.5, "10.50 dB"},
        // An exponent is not a fraction: its zeros stay.
        {{"%e", "{value}", false, true}, 1e10, "1.000000e+10"},
        {{"%e", "{value}", false, true}, 1, "1.000000e+00"},
        {{"%#g", "{value}", false, true}, 1.5, "1.5"},
        {threeDigits, 1234.5, "1230.000"},
        {threeDigitsTrim, 1234.5, "1230"},
        {threeDigitsTrim, -1234.5, "-1230"},
        {twoDecimalsThreeDigitsTrim, 1.5, "1.50"},
        {twoDecimalsThreeDigitsTrim, 12.3, "12.3"},
        {threeDigits, 0.5678, "0.568"},
    };
    for (const auto& c : cases)
    {
        const auto converter = MakeConverter(c.settings);
        EXPECT_EQ(ShownText(*converter, c.value), c.expected)
            << "value " << c.value << " format " << c.settings.format << " template "
            << (c.settings.textTemplate ? c.settings.textTemplate : "<null>");
    }
}

TEST(ParamValueToText, FormattingLeavesTheThreadLocaleInPlace)
{
    const locale_t own = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    ASSERT_NE(own, static_cast<locale_t>(0));
    // uselocale returns the locale it replaces, which is kept so that it can be put back.
    const locale_t before = uselocale(own);
    ShownText(CParamValueToText("%.2f", true, "{value}"), 0.5);
    // One call does both jobs: it restores the old locale and returns the one that was active,
    // which must still be the test's own.
    EXPECT_EQ(uselocale(before), own);
    // Freed only now, because a locale must not be freed while the thread is using it.
    freelocale(own);
}

TEST(ParamValueToText, PrintsInTheCLocaleWhateverTheThreadLocale)
{
    locale_t comma = static_cast<locale_t>(0);
    // Which locales exist depends on the machine, so the first one installed is taken and the test
    // is skipped if there is none.
    for (const char* name : {"de_DE.UTF-8", "de_DE", "fr_FR.UTF-8", "fr_FR"})
        if ((comma = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0))) != static_cast<locale_t>(0))
            break;
    if (comma == static_cast<locale_t>(0))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    const locale_t previous = uselocale(comma);

    CParamValueToText converter("%.2f", true, "{value}");
    // Under this locale plain printf would write "1,23k". The result is stored and checked only
    // after the old locale is back.
    const std::string shown = ShownText(converter, 1234.5);
    // A parser that followed the locale would stop at the point and read just the 2.
    const auto parsed = ParseText(converter, "2.5k");

    uselocale(previous);
    freelocale(comma);
    EXPECT_EQ(shown, "1.23k");
    EXPECT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.value, 2500);
}

TEST(ParamValueToText, TextToValueCases)
{
    struct Case
    {
        const char* text;
        bool suffix;
        bool ok;
        double value;
    };
    // A letter counts only with the suffix setting on: "2.5k" is 2500 with it and 2.5 without.
    // Spaces before the letter are skipped and text after it is ignored, so "5 MHz" gives 5e6.
    // Unknown text such as "dB" leaves the number unscaled. Without a leading number the call
    // fails and the output keeps ParseSentinel.
    const Case cases[] = {
        {"2.5k", true, true, 2500},
        {"2.5k", false, true, 2.5},
        {"5 MHz", true, true, 5e6},
        {"5 MHz", false, true, 5},
        {"2 ms", true, true, 0.002},
        {"-3 dB", true, true, -3},
        {"1e3", true, true, 1000},
        {"  7u", true, true, 7e-6},
        {"3p", true, true, 3e-9},
        {"4T", true, true, 4e12},
        {"1.5G", true, true, 1.5e9},
        {"+12", true, true, 12},
        {"k", true, false, ParseSentinel},
        {"k", false, false, ParseSentinel},
        {"", true, false, ParseSentinel},
        {nullptr, true, false, ParseSentinel},
        {nullptr, false, false, ParseSentinel},
        {"abc", true, false, ParseSentinel},
    };
    for (const auto& c : cases)
    {
        const CParamValueToText converter("%.2f", c.suffix, "{value}");
        const auto parsed = ParseText(converter, c.text);
        EXPECT_EQ(parsed.ok, c.ok) << (c.text ? c.text : "<null>") << " suffix " << c.suffix;
        // Scaling by a power of ten can differ in the last bits, so the values are compared as
        // nearly equal doubles.
        EXPECT_DOUBLE_EQ(parsed.value, c.value) << (c.text ? c.text : "<null>") << " suffix " << c.suffix;
    }
}

TEST(ParamValueToText, SuffixTextRoundTrips)
{
    const CParamValueToText converter("%.3f", true, "{value}");
    // These values lose little or nothing at three decimals, for example 1500 as "1.500k".
    for (double value : {0.00025, 2.5e-5, 0.25, 7.0, 1500.0, 2.5e6, 3.75e9, 4e12})
    {
        const auto parsed = ParseText(converter, ShownText(converter, value).c_str());
        ASSERT_TRUE(parsed.ok) << value;
        // The tolerance grows with the value and would be negative for a negative one, so the list
        // must stay positive.
        EXPECT_NEAR(parsed.value, value, value * 1e-3) << value;
    }
}

TEST(RoundToSignificantDigits, Cases)
{
    struct Case
    {
        double x;
        int digits;
        double expected;
    };
    // Rounding may carry into a new digit, as 9.996 to 10 does. A digit count of 0 or -1 returns
    // the input. For 5e-324 or for 400 digits the power of ten needed for scaling doesn't fit in a
    // double, and the value must come back unchanged.
    const Case cases[] = {
        {1234.5, 3, 1230},     {0.5678, 3, 0.568},   {0.01234, 3, 0.012}, {-1234.5, 3, -1230},
        {9.996, 3, 10},        {0, 3, 0},            {1234.5, 0, 1234.5}, {1234.5, -1, 1234.5},
        {1e300, 2, 1e300},     {1.26e-5, 2, 1e-5},   {123456789, 9, 123456789},
        {5e-324, 3, 5e-324},   {1.5, 400, 1.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundToSignificantDigits(c.x, c.digits), c.expected) << c.x << " to " << c.digits;

    // NaN compares unequal to itself, and neither it nor infinity has digits to round, so both
    // must pass through.
    EXPECT_TRUE(std::isnan(RoundToSignificantDigits(NaN, 3)));
    EXPECT_EQ(RoundToSignificantDigits(Infinity, 3), Infinity);
    EXPECT_EQ(RoundToSignificantDigits(-Infinity, 3), -Infinity);
}

TEST(ParamValueToText, ValueFormatsAndFormats)
{
    struct Case
    {
        const char* text;
        // The second table uses this field too, there for whole formats.
        bool validValueFormat;
    };
    // A value format is the part between "%" and "f", so ".3" stands for "%.3f". It may carry text
    // after a conversion of its own, as in ".2f dB". Refused are a second conversion, a star or
    // "1$", which would ask for other arguments, and a width or precision of more than three
    // digits.
    const Case valueFormats[] = {
        {nullptr, true}, {"", true},     {".3", true},     {"5.1", true},    {"+.2", true},  {"-8", true},
        {"#", true},     {" .1", true},  {"0", true},      {".", true},      {"010.3", true}, {".2f dB", true},
        {".2%%", false}, {"abc", false}, {"l", false},     {".2l", false},   {"*", false},   {".*", false},
        {"1$", false},   {".2f%s", false}, {".2f %d", false}, {".2f%", false}, {"1234", false}, {".1234", false},
        {"%", false},    {"2s", false},  {".2e", true},
    };
    for (const auto& c : valueFormats)
        EXPECT_EQ(CParamValueToText::IsValidValueFormat(c.text), c.validValueFormat) << (c.text ? c.text : "<null>");

    // A whole format needs exactly one e, f or g conversion, since exactly one double is passed to
    // it; "%d" or "%s" would read that argument as another type. "%%" is plain text and may stand
    // on either side, but doesn't count as the conversion.
    const Case formats[] = {
        {"%.2f", true},   {"%e", true},      {"%g", true},       {"%-+ #012.3f", true}, {"%.1f dB", true},
        {"%.1f%%", true}, {"%% %5.0f", true}, {"gain %f", true}, {nullptr, false},      {"", false},
        {"text", false},  {"%%", false},     {"%.2f %.2f", false}, {"%d", false},       {"%s", false},
        {"%n", false},    {"%lf", false},    {"%Lf", false},     {"%*.2f", false},      {"%.*f", false},
        {"%1$f", false},  {"%.2f%", false},  {"%E", false},      {"%1000f", false},     {"%.1000f", false},
        {"%a", false},    {"%'f", false},
    };
    for (const auto& c : formats)
        EXPECT_EQ(CParamValueToText::IsValidFormat(c.text), c.validValueFormat) << (c.text ? c.text : "<null>");
}

TEST(ParamValueToText, SetValueFormatBuildsTheFormatAndRefusesBadText)
{
    CParamValueToText converter("%.2f", false, "{value}");
    ChangeCounter changes(converter.GetChangedEvent());

    // The empty value format is already stored: the constructor's format stays.
    EXPECT_TRUE(converter.SetValueFormat(""));
    EXPECT_STREQ(converter.GetFormat(), "%.2f");
    EXPECT_EQ(changes.count, 0);

    EXPECT_TRUE(converter.SetValueFormat(".3"));
    // The format is built as "%", the value format and "f".
    EXPECT_STREQ(converter.GetFormat(), "%.3f");
    EXPECT_STREQ(converter.GetValueFormat(), ".3");
    EXPECT_EQ(ShownText(converter, 1.23456), "1.235");
    EXPECT_EQ(changes.count, 1);

    // Repeating the stored text succeeds but isn't a change, so no event follows.
    EXPECT_TRUE(converter.SetValueFormat(".3"));
    EXPECT_EQ(changes.count, 1);

    // Refused text from outside leaves everything as it was.
    for (const char* bad : {".2f%s", "%n", "abc", ".*", ".2l", ".3%d"})
    {
        EXPECT_FALSE(converter.SetValueFormat(bad)) << bad;
        EXPECT_STREQ(converter.GetFormat(), "%.3f") << bad;
        EXPECT_STREQ(converter.GetValueFormat(), ".3") << bad;
    }
    EXPECT_EQ(changes.count, 1);

    // Null counts as the empty value format. As ".3" is stored this time, it is a real change, and
    // the format becomes "%.1f" rather than going back to the constructor's.
    EXPECT_TRUE(converter.SetValueFormat(nullptr));
    EXPECT_STREQ(converter.GetFormat(), "%.1f");
    EXPECT_STREQ(converter.GetValueFormat(), "");
    EXPECT_EQ(changes.count, 2);
}

TEST(ParamValueToText, SetFormatDerivesTheValueFormatAndRefusesBadFormats)
{
    struct Case
    {
        const char* format;
        const char* valueFormat;
    };
    // The value format is what stands between a leading "%" and the conversion letter: "%8.4e"
    // gives "8.4". When other text comes first, as in "x%.1f", it is left empty.
    const Case cases[] = {
        {"%.2f", ".2"}, {"%8.4e", "8.4"}, {"%g", ""}, {"%f", ""}, {"x%.1f", ""}, {"%+.1f", "+.1"},
    };
    for (const auto& c : cases)
    {
        // "%.0f" is in none of the rows, so each one is a change and must notify once.
        CParamValueToText converter("%.0f", false, "{value}");
        ChangeCounter changes(converter.GetChangedEvent());
        EXPECT_TRUE(converter.SetFormat(c.format)) << c.format;
        EXPECT_STREQ(converter.GetFormat(), c.format);
        EXPECT_STREQ(converter.GetValueFormat(), c.valueFormat) << c.format;
        EXPECT_EQ(changes.count, 1) << c.format;
        EXPECT_TRUE(converter.SetFormat(c.format));
        EXPECT_EQ(changes.count, 1) << c.format;
    }

    CParamValueToText converter("%.2f", false, "{value} Hz");
    // Set before the counter is attached, so this change isn't counted.
    converter.SetValueFormat(".1");
    ChangeCounter changes(converter.GetChangedEvent());
    // The list type is spelled out because string literals and nullptr together give the compiler
    // no common type to deduce.
    for (const char* bad : std::initializer_list<const char*>{"%s", "%.2f %s", "%d", "%n", "", "%*f", "%.2f%", nullptr})
    {
        EXPECT_FALSE(converter.SetFormat(bad)) << (bad ? bad : "<null>");
        EXPECT_STREQ(converter.GetFormat(), "%.1f");
        EXPECT_STREQ(converter.GetValueFormat(), ".1");
    }
    EXPECT_EQ(changes.count, 0);
    // Printing still works with the last accepted format after all the refusals.
    EXPECT_EQ(ShownText(converter, 440), "440.0 Hz");
}

TEST(ParamValueToText, ConstructorRefusesABadFormat)
{
    for (const char* bad : std::initializer_list<const char*>{"%s", "%d %f", nullptr, "%n"})
    {
        const CParamValueToText converter(bad, false, "{value}");
        // A bad format is replaced by "%.2f", so even such a converter can print.
        EXPECT_STREQ(converter.GetFormat(), "%.2f") << (bad ? bad : "<null>");
        EXPECT_EQ(ShownText(converter, 1.5), "1.50");
    }
}

TEST(ParamValueToText, SettersNotifyOnlyOnChange)
{
    CParamValueToText converter("%.2f", false, "{value}");
    ChangeCounter changes(converter.GetChangedEvent());

    // These four calls repeat the values the converter was built with, so none may notify.
    converter.SetSignificantDigits(-1);
    converter.SetValueSuffix(false);
    converter.SetTrimZeros(false);
    converter.SetPrefixSpace(false);
    EXPECT_EQ(changes.count, 0);

    converter.SetSignificantDigits(2);
    converter.SetValueSuffix(true);
    converter.SetTrimZeros(true);
    converter.SetPrefixSpace(true);
    EXPECT_EQ(changes.count, 4);

    converter.SetSignificantDigits(2);
    converter.SetValueSuffix(true);
    converter.SetTrimZeros(true);
    converter.SetPrefixSpace(true);
    EXPECT_EQ(changes.count, 4);
    // All four settings meet here: 1234 is scaled and rounded to 1.2, the zero of "1.20" is
    // trimmed, and the space goes in front of the k.
    EXPECT_EQ(ShownText(converter, 1234), "1.2 k");
}

TEST(ParamValueToText, CloneCopiesSettingsButNotListeners)
{
    CParamValueToText original("%.2f", true, "[{value}]");
    // Changed after construction, so the clone must take over the current format and its value
    // format, not the constructor's.
    original.SetFormat("%.3f");
    original.SetSignificantDigits(2);
    original.SetTrimZeros(true);
    original.SetPrefixSpace(true);
    ChangeCounter changes(original.GetChangedEvent());

    const std::unique_ptr<IParamValueToText> clone(original.Clone());
    auto* copy = dynamic_cast<CParamValueToText*>(clone.get());
    // An assertion that ends the test, as the pointer is dereferenced below.
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetFormat(), "%.3f");
    EXPECT_STREQ(copy->GetValueFormat(), ".3");
    for (double value : {1234.0, 0.000456, 7.0, -3.0})
        EXPECT_EQ(ShownText(*copy, value), ShownText(original, value)) << value;
    EXPECT_EQ(ShownText(*copy, 1234), "[1.2 k]");
    EXPECT_TRUE(ParseText(*copy, "1k").ok);
    EXPECT_EQ(ParseText(*copy, "1k").value, 1000);

    // A change to the clone must not reach the listener of the original.
    copy->SetSignificantDigits(5);
    EXPECT_EQ(changes.count, 0);
}

// Random value formats and formats: whatever is accepted must be exactly the
// single-double-conversion shape, and formatting with it must stay in bounds.
TEST(ParamValueToText, RandomFormatsAreCheckedBeforePrinting)
{
    // Describes one conversion with optional flags, up to three digits of width and of precision,
    // and e, f or g at its end. Around it a percent sign may occur only doubled.
    const std::regex shape(R"(^([^%]|%%)*%[-+ #0]*[0-9]{0,3}(\.[0-9]{0,3})?[feg]([^%]|%%)*$)");
    // Repeated characters are drawn more often, which raises the share of texts that come close to
    // a valid format.
    static const char alphabet[] = "%%%%..--++  ##00123456789feEgGsdinxXpcaAlLhqjzt*$' dBk";
    // The fixed seed repeats the same texts on each run with the same standard library.
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> length(0, 10);
    // Both bounds are included and sizeof counts the terminator, so 2 is subtracted to reach the
    // last real character.
    std::uniform_int_distribution<int> pick(0, int(sizeof(alphabet)) - 2);
    // Covers zero, a negative, very small and very large numbers, the largest double, and two
    // values that aren't finite.
    const double values[] = {0.0, -1.5, 1234.5678, 1e-7, 3e15, 1.7976931348623157e308, NaN, -Infinity};

    int acceptedValueFormats = 0;
    int acceptedFormats = 0;
    for (int iteration = 0; iteration < 20000; ++iteration)
    {
        std::string text;
        for (int n = length(random); n > 0; --n)
            text += alphabet[pick(random)];

        CParamValueToText converter("%.2f", iteration % 2 == 0, "<{value}>");
        // Runs through -1 to 3, so rounding is off, zero or active in turn, combined with changing
        // suffix and trim settings.
        converter.SetSignificantDigits(iteration % 5 - 1);
        converter.SetTrimZeros(iteration % 3 == 0);

        const bool validValueFormat = CParamValueToText::IsValidValueFormat(text.c_str());
        // The expression alone would accept too much: the text "e" becomes "%ef", which fits the
        // shape although "e" is no value format. The first character is therefore checked
        // separately.
        const bool startsWell = text.empty() || std::string("0123456789.#+- ").find(text[0]) != std::string::npos;
        ASSERT_EQ(validValueFormat, text.empty() || (startsWell && std::regex_match("%" + text + "f", shape)))
            << "value format '" << text << "'";
        EXPECT_EQ(converter.SetValueFormat(text.c_str()), validValueFormat);
        if (validValueFormat)
            ++acceptedValueFormats;
        else
            EXPECT_STREQ(converter.GetFormat(), "%.2f");

        // Every fourth text gets a leading "%", so that more of them have a chance of being valid.
        const std::string format = iteration % 4 == 0 ? "%" + text : text;
        const bool validFormat = CParamValueToText::IsValidFormat(format.c_str());
        ASSERT_EQ(validFormat, std::regex_match(format, shape)) << "format '" << format << "'";
        // Copied into a string because SetFormat may change the text behind the returned pointer.
        const std::string before = converter.GetFormat();
        EXPECT_EQ(converter.SetFormat(format.c_str()), validFormat);
        EXPECT_EQ(converter.GetFormat(), validFormat ? format : before);
        if (validFormat)
            ++acceptedFormats;

        // Prints with whichever format is now in force, whether just accepted or kept from before.
        for (double value : values)
        {
            const std::string shown = ShownText(converter, value);
            // Must end the test on failure, since front and back need a string that isn't empty.
            ASSERT_GE(shown.size(), 2u);
            EXPECT_EQ(shown.front(), '<');
            EXPECT_EQ(shown.back(), '>');
            // The largest double in "%.999f" would take 309 + 1 + 999 = 1309 characters, so the
            // printed number has to be limited for this to hold.
            EXPECT_LE(shown.size(), 2u + 511u + 2u);
        }
    }
    // The generator must reach both sides of the check.
    EXPECT_GT(acceptedValueFormats, 100);
    EXPECT_GT(acceptedFormats, 100);
}
