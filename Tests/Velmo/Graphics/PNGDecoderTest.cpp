/*
 * Encodes pictures in memory with PNGTestPicture, decodes them and compares the bytes, four per
 * pixel in blue, green, red, alpha order with the colours premultiplied. Broken input is cut from
 * a good file or put together chunk by chunk, and must give an error text and no pixels. Decoding
 * by path is tested with non-ASCII bytes in the name.
 */
#include "Velmo/Graphics/PNGDecoder.h"

#include "PNGTestWriter.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace PNGDecoderTestLocal
{

using namespace Velmo::Graphics;
using Velmo::Tests::PNGTestPicture;

namespace
{

// Encodes a picture and decodes it again. ASSERT cannot be used in a function that returns a
// value, so failures are noted with EXPECT; without pixels an empty list comes back, and the
// caller's comparison fails instead of a null pointer being read.
std::vector<uint8_t> Pixels(const PNGTestPicture& picture, bool* transparent = nullptr)
{
    const std::vector<uint8_t> file = picture.Encode();
    EXPECT_FALSE(file.empty());
    PNGPixels pixels;
    std::string error;
    EXPECT_TRUE(DecodePNGData(file.data(), file.size(), pixels, &error)) << error;
    if (!pixels.bytes)
        return {};
    EXPECT_EQ(pixels.width, picture.width);
    EXPECT_EQ(pixels.height, picture.height);
    if (transparent)
        *transparent = pixels.hasTransparency;
    return std::vector<uint8_t>(pixels.bytes.get(), pixels.bytes.get() + pixels.width * pixels.height * 4);
}

// Appends one PNG chunk: length, four-letter type, body, checksum. The checksum covers type and
// body but not the length, which is why start is taken after the length is written.
void AppendChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& body)
{
    auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            file.push_back(uint8_t(v >> s));
    };
    be32(uint32_t(body.size()));
    const size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), body.begin(), body.end());
    be32(uint32_t(crc32(0, file.data() + start, uInt(file.size() - start))));
}

} // namespace

TEST(PNGDecoder, ColourTypesBecomePremultipliedBGRA)
{
    struct Case
    {
        const char* name;
        PNGTestPicture picture;
        std::vector<uint8_t> expected; // B, G, R, A per pixel
        bool transparent;
    };
    PNGTestPicture rgba{2, 1, PNG_COLOR_TYPE_RGBA, 8, {255, 128, 0, 128, 10, 20, 30, 255}};
    PNGTestPicture rgb{1, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30}};
    // tRNS has one entry for two colours: index 0 becomes fully transparent and index 1 stays
    // opaque.
    PNGTestPicture palette{2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {{200, 100, 50}, {1, 2, 3}}, {0}};
    // The high byte of each sample is kept: 0x34FF gives 0x34 and is not rounded up.
    PNGTestPicture deep{1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0xAB, 0x34, 0xFF, 0x56, 0x01}};
    // 0xA0 is 1010 0000 in bits, so pixels 0 and 2 are white and the other six black.
    PNGTestPicture grey1{8, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0}};
    // Grey 100 at alpha 51 gives 100 * 51 / 255 = 20.
    PNGTestPicture greyAlpha{1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {100, 51}};
    const Case cases[] = {
        {"RGBA", rgba, {0, 64, 128, 128, 30, 20, 10, 255}, true},
        {"RGB", rgb, {30, 20, 10, 255}, false},
        {"palette with tRNS", palette, {0, 0, 0, 0, 3, 2, 1, 255}, true},
        {"16 bits", deep, {0x56, 0x34, 0x12, 255}, false},
        {"1-bit grey",
         grey1,
         {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255,
          0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255},
         false},
        {"grey and alpha", greyAlpha, {20, 20, 20, 51}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts as the wrong answer, so a decode that gives no pixels fails this check too.
        bool transparent = !c.transparent;
        EXPECT_EQ(Pixels(c.picture, &transparent), c.expected);
        EXPECT_EQ(transparent, c.transparent);
    }
}

TEST(PNGDecoder, InterlacedEqualsPlain)
{
    // 9 x 7 does not fill whole 8 x 8 interlace blocks, so incomplete passes are covered as well.
    PNGTestPicture picture{9, 7, PNG_COLOR_TYPE_RGBA, 8, {}};
    // The 252 bytes all differ, because 37 is odd and the values wrap at 256, so misplaced samples
    // show up.
    for (int i = 0; i < 9 * 7 * 4; ++i)
        picture.rows.push_back(uint8_t(i * 37 + 11));
    const std::vector<uint8_t> plain = Pixels(picture);
    picture.interlaced = true;
    EXPECT_EQ(Pixels(picture), plain);
}

TEST(PNGDecoder, BrokenAndOversizedFilesAreRefused)
{
    PNGTestPicture picture{16, 16, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(16 * 16 * 3, 7)};
    const std::vector<uint8_t> file = picture.Encode();

    // An IHDR that promises more than the cap, with a valid checksum.
    std::vector<uint8_t> huge = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    AppendChunk(huge, "IHDR", {0, 0, 0x3A, 0x98, 0, 0, 0x3A, 0x98, 8, 6, 0, 0, 0}); // 15000 x 15000
    AppendChunk(huge, "IEND", {});
    std::vector<uint8_t> wide = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // One row of 65536 is few pixels, so here the refusal has to come from the side length.
    AppendChunk(wide, "IHDR", {0, 1, 0, 0, 0, 0, 0, 1, 8, 6, 0, 0, 0}); // 65536 x 1
    AppendChunk(wide, "IEND", {});

    // The 33 bytes of the header-only case are the 8-byte signature and the 25-byte IHDR chunk,
    // with no image data after them.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a'}},
        {"truncated", std::vector<uint8_t>(file.begin(), file.begin() + file.size() / 2)},
        {"header only", std::vector<uint8_t>(file.begin(), file.begin() + 33)},
        {"too many pixels", huge},
        {"too wide", wide},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PNGPixels pixels;
        std::string error;
        EXPECT_FALSE(DecodePNGData(c.bytes.data(), c.bytes.size(), pixels, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(pixels.bytes);
    }
    // The product of 2^80 does not fit into 64 bits, so a check on a wrapped product could let
    // this size through.
    EXPECT_FALSE(IsPictureSizeAllowed(int64_t(1) << 40, int64_t(1) << 40));
    EXPECT_FALSE(IsPictureSizeAllowed(0, 5));
    EXPECT_TRUE(IsPictureSizeAllowed(kMaxPictureSide, 4096));
    // Each side is within its limit, as the line above shows; the pixel count is what is too
    // large.
    EXPECT_FALSE(IsPictureSizeAllowed(kMaxPictureSide, kMaxPictureSide));
}

TEST(PNGDecoder, ReadsFilesByTheirPathBytes)
{
    Velmo::Tests::CTemporaryFolder folder;
    PNGTestPicture picture{1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}};
    const std::vector<uint8_t> file = picture.Encode();
    // The two escaped bytes are one letter in UTF-8, so the decoder has to read the path as the
    // file writer did.
    const std::string path = folder.Path() + "/bild \xC3\xA4.png";
    Velmo::Tests::WriteTestFile(path, std::string(file.begin(), file.end()));
    PNGPixels pixels;
    ASSERT_TRUE(DecodePNGFile(path.c_str(), pixels));
    EXPECT_EQ(std::memcmp(pixels.bytes.get(), "\x03\x02\x01\xFF", 4), 0);
    std::string error;
    EXPECT_FALSE(DecodePNGFile((folder.Path() + "/missing.png").c_str(), pixels, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(DecodePNGFile(nullptr, pixels));
}

} // namespace PNGDecoderTestLocal
