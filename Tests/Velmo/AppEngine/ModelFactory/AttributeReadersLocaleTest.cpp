// The skin model's number attributes read alike whatever locale the host set for the process:
// under de_DE ("0,5") a "0.5" is still one half (truncated to a whole 0, not refused), and a
// comma is no decimal point.

#include <gtest/gtest.h>

#include <clocale>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/Containers/NamedAttributes.h"

namespace
{

using namespace Velmo;

TEST(AttributeReadersLocale, NumbersReadTheSameUnderAGermanLocale)
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not generated (scripts/setup makes it)";
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {{"0.5", 0}, {"-1.25e3", -1250}, {"2.9", 2}, {"0,5", 7}, {"true", 1}, {"3e9", 7}};
    using AppEngine::ModelAttributes::ERead;
    constexpr AppEngine::ModelAttributes::SAttributeRule rule{"min", ERead::kWholeNumber, 7};
    for (const auto& c : cases)
    {
        Containers::CNamedAttributes attributes;
        attributes.SetValue("min", c.text);
        EXPECT_EQ(AppEngine::ModelAttributes::ReadAttribute(attributes, rule).integer, c.expected) << c.text;
    }
    std::setlocale(LC_ALL, "C");
}

} // namespace
