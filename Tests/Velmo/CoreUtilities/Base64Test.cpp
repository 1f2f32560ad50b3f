/*
 * Checks the Base64 encoders and decoders against fixed vectors, a round trip over every byte
 * value, and a list of texts that must be refused. The encoders return a heap array that the
 * caller frees, which Take or a unique_ptr does here. Decoding has two forms: one allocates and
 * reports the size through a reference, the other fills a caller's buffer and returns the byte
 * count, or -1 on failure.
 */
#include "Velmo/CoreUtilities/Base64.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Velmo::CoreUtilities;

namespace {

// Takes ownership of an encoder's array and frees it on return, after the text has been copied. A
// null result becomes a visible marker, because building a std::string from null is undefined.
std::string Take(char* text)
{
    std::unique_ptr<char[]> owner(text);
    return text ? std::string(text) : std::string("<null>");
}

struct EncodeCase
{
    const char* input;
    const char* standard;
    const char* safe;
};

// RFC 4648 section 10 vectors; the safe form is the standard one without padding.
const EncodeCase kRfcCases[] = {
    {"", "", ""},
    {"f", "Zg==", "Zg"},
    {"fo", "Zm8=", "Zm8"},
    {"foo", "Zm9v", "Zm9v"},
    {"foob", "Zm9vYg==", "Zm9vYg"},
    {"fooba", "Zm9vYmE=", "Zm9vYmE"},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
};

} // namespace

TEST(Base64, EncodesRfcVectorsInBothAlphabets)
{
    for (const auto& c : kRfcCases)
    {
        const uint64_t n = std::char_traits<char>::length(c.input);
        EXPECT_EQ(Take(Base64Encode(c.input, n)), c.standard) << c.input;
        EXPECT_EQ(Take(Base64EncodeSafe(c.input, n)), c.safe) << c.input;
    }
}

TEST(Base64, SafeAlphabetUsesDotAndUnderscore)
{
    // 0xFB is 11111011, which splits into 111110 and 110000 after zero fill: values 62 and 48, so
    // '+' and 'w'. The next three bytes give 62, 63, 62, 63 and so use both characters in which
    // the alphabets differ.
    const unsigned char one[] = {0xFB};
    EXPECT_EQ(Take(Base64Encode(one, 1)), "+w==");
    EXPECT_EQ(Take(Base64EncodeSafe(one, 1)), ".w");

    const unsigned char three[] = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(Take(Base64Encode(three, 3)), "+/+/");
    EXPECT_EQ(Take(Base64EncodeSafe(three, 3)), "._._");
}

TEST(Base64, DecodesRfcVectorsAndAllByteValues)
{
    for (const auto& c : kRfcCases)
    {
        // Starts at a wrong value so that the empty vector, too, must set the size to 0 and still
        // return a non-null array.
        uint64_t size = 99;
        std::unique_ptr<unsigned char[]> bytes(Base64Decode(c.standard, size));
        ASSERT_NE(bytes, nullptr) << c.standard;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.get()), size), c.input);
        EXPECT_EQ(Base64DecodedLength(c.standard), size);
    }

    unsigned char all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<unsigned char>(255 - i);
    // The counts leave remainders 2, 0 and 1 when divided by 3, which covers each padding length.
    // The 32-bit size also selects a different overload from the vectors above.
    for (uint32_t count : {254u, 255u, 256u})
    {
        std::unique_ptr<char[]> text(Base64Encode(all, count));
        uint32_t size = 0;
        std::unique_ptr<unsigned char[]> back(Base64Decode(text.get(), size));
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(size, count);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back.get()), size),
                            std::string(reinterpret_cast<char*>(all), count));
    }
}

TEST(Base64, RejectsMalformedText)
{
    const char* bad[] = {
        "Zg=",      // length not a multiple of 4
        "Zm9v\n",   // line break
        "Zm9*",     // outside the alphabet
        "Zm.v",     // safe alphabet is not standard Base64
        "Z===",     // padding in the second place
        "Zg=A",     // padding not at the end
        "Zg==Zm9v", // padding before the last group
        "Zm\xC3\xA9", // bytes above 0x7F
    };
    for (const char* text : bad)
    {
        // A refused text must leave the caller's size as it was, so 77 has to survive.
        uint64_t size = 77;
        EXPECT_EQ(Base64Decode(text, size), nullptr) << text;
        EXPECT_EQ(size, 77u) << text;
        unsigned char buffer[16];
        EXPECT_EQ(Base64Decode(text, buffer, sizeof buffer), -1) << text;
    }
    uint64_t size = 5;
    EXPECT_EQ(Base64Decode(nullptr, size), nullptr);
    EXPECT_EQ(Base64DecodedLength(nullptr), 0u);
}

TEST(Base64, DecodesIntoCallerBufferOnlyWhenItFits)
{
    unsigned char buffer[6] = {};
    EXPECT_EQ(Base64Decode("Zm9vYmE=", buffer, 6), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "fooba");
    // The text decodes to 6 bytes and the capacity is 5, so the call fails; the empty text below
    // needs no room and returns 0, not -1.
    EXPECT_EQ(Base64Decode("Zm9vYmFy", buffer, 5), -1);
    EXPECT_EQ(Base64Decode("", buffer, 0), 0);
}
