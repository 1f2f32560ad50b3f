/*
 * Builds small BMP files byte by byte, writes them to a temporary folder and checks what the
 * loaders make of them: depth, pixels, the transparency flag, or a refusal. BMPFile lays out
 * headers, tables and rows, and the fixture's Load turns those bytes into a bitmap that the test
 * must delete. The damaged cases patch a sound file at fixed header offsets. The last test skips
 * the fixture and calls the Win32 functions directly, where the last-error code matters too.
 */
#include "Velmo/Graphics/ImageFiles.h"

#include "Platform/Win32/GdiTesting.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace BMPFilesTestLocal
{

using namespace Velmo;
using namespace Velmo::Graphics;

namespace
{

// Low byte first, as BMP stores numbers. It overwrites in place, so `out` must already reach at +
// 2, and bits above 16 are dropped.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

// A BMP file: file header, an info header of `headerSize` bytes, then `extra`
// (masks and colour table) and the pixel rows exactly as given.
struct BMPFile
{
    BMPFile(int width, int height, int depth, uint32_t compression = 0, uint32_t headerSize = 40)
        : width(width), height(height), depth(depth), compression(compression), headerSize(headerSize)
    {
    }

    int width = 1;
    int height = 1;
    int depth = 32;
    uint32_t compression = 0;
    uint32_t headerSize = 40;
    uint32_t colorsUsed = 0;
    // Needs a headerSize of at least 40 plus 4 per mask, because Bytes writes them into a header
    // it has already sized.
    std::vector<uint32_t> headerMasks; // written at header offset 40 (V4/V5 headers)
    std::vector<uint8_t> extra;
    std::vector<uint8_t> pixels;

    // Derives the pixel offset and the file size from the parts, so the file agrees with itself
    // until a test patches the result.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out(14 + headerSize, 0);
        out[0] = 'B';
        out[1] = 'M';
        // With a 40-byte header and two colour entries this is 14 + 40 + 8 = 62.
        const size_t offset = 14 + headerSize + extra.size();
        Put32(out, 2, uint32_t(offset + pixels.size()));
        Put32(out, 10, uint32_t(offset));
        Put32(out, 14, headerSize);
        Put32(out, 18, uint32_t(width));
        Put32(out, 22, uint32_t(height));
        Put16(out, 26, 1);
        Put16(out, 28, uint32_t(depth));
        Put32(out, 30, compression);
        Put32(out, 46, colorsUsed);
        for (size_t i = 0; i < headerMasks.size(); ++i)
            Put32(out, 14 + 40 + i * 4, headerMasks[i]);
        out.insert(out.end(), extra.begin(), extra.end());
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

class BMPFiles : public ::testing::Test
{
protected:
    // Uses one file name, so a later call in the same test replaces the earlier picture.
    // `transparent` may be null.
    Win32::HBITMAP Load(const std::vector<uint8_t>& bytes, bool* transparent)
    {
        const std::string path = folder.Path() + "/picture.bmp";
        Velmo::Tests::WriteTestFile(path, std::string(bytes.begin(), bytes.end()));
        return LoadImageFile(path.c_str(), transparent);
    }

    Velmo::Tests::CTemporaryFolder folder;
};

int Depth(Win32::HBITMAP bitmap)
{
    Win32::BITMAP info{};
    return Win32::GetObjectW(bitmap, sizeof(info), &info) ? info.bmBitsPixel : 0;
}

} // namespace

TEST_F(BMPFiles, Depths)
{
    // Starts true so that a loader which leaves the flag alone fails the check.
    bool transparent = true;
    // 24 bits, bottom-up, rows padded to 4 bytes: widened with alpha 255, flag false.
    BMPFile rgb(1, 2, 24);
    // Bytes run blue, green, red: 10, 20, 30 becomes 0xFF1E140A, and the fourth byte of a row is
    // padding. The expected list has the top row first, so 40, 50, 60 leads it as 0xFF3C3228.
    rgb.pixels = {10, 20, 30, 0, 40, 50, 60, 0}; // bottom row first
    Win32::HBITMAP wide = Load(rgb.Bytes(), &transparent);
    ASSERT_TRUE(wide);
    EXPECT_FALSE(transparent);
    EXPECT_EQ(Depth(wide), 32);
    EXPECT_EQ(Win32::Testing::ReadBitmapPixels(wide), (std::vector<uint32_t>{0xFF3C3228u, 0xFF1E140Au}));
    Win32::DeleteObject(wide);

    // 8 bits stay 8 bits, with the file's colour table.
    BMPFile grey(2, 1, 8);
    grey.colorsUsed = 2;
    grey.extra = {0, 0, 0, 0, 0x11, 0x22, 0x33, 0};
    // Index 1, index 0, then two padding bytes. Entry 1 holds 11 22 33 as blue, green, red, so it
    // reads back as 0x332211.
    grey.pixels = {1, 0, 0, 0};
    Win32::HBITMAP indexed = Load(grey.Bytes(), &transparent);
    ASSERT_TRUE(indexed);
    EXPECT_FALSE(transparent);
    EXPECT_EQ(Depth(indexed), 8);
    const std::vector<uint32_t> indexedPixels = Win32::Testing::ReadBitmapPixels(indexed);
    ASSERT_EQ(indexedPixels.size(), 2u);
    EXPECT_EQ(indexedPixels[0] & 0xFFFFFF, 0x332211u);
    EXPECT_EQ(indexedPixels[1] & 0xFFFFFF, 0u);
    Win32::DeleteObject(indexed);

    // 1 and 4 bits load at their depth too.
    BMPFile mono(8, 1, 1);
    mono.extra = {0, 0, 0, 0, 255, 255, 255, 0};
    mono.pixels = {0x80, 0, 0, 0};
    Win32::HBITMAP monochrome = Load(mono.Bytes(), nullptr);
    ASSERT_TRUE(monochrome);
    EXPECT_EQ(Depth(monochrome), 1);
    Win32::DeleteObject(monochrome);
    BMPFile nibbles(3, -1, 4);
    nibbles.extra.assign(16 * 4, 0x40);
    // Three pixels of 4 bits, 1, 2 and 3, take a byte and a half; the rest pads the row to 4
    // bytes.
    nibbles.pixels = {0x12, 0x30, 0, 0};
    Win32::HBITMAP four = Load(nibbles.Bytes(), nullptr);
    ASSERT_TRUE(four);
    EXPECT_EQ(Depth(four), 4);
    Win32::DeleteObject(four);
}

TEST_F(BMPFiles, ThirtyTwoBitsArePremultipliedByTruncation)
{
    bool transparent = false;
    // Top-down: (B 255, G 128, R 1, A 128), then a pixel of alpha 0, then an opaque one.
    BMPFile file(3, -1, 32);
    // A channel becomes c * alpha / 255 with the fraction dropped: 255 gives 128, 128 gives 64
    // (from 64.25) and 1 gives 0 (from 0.502, which rounding would make 1). Alpha 0 clears the
    // colour as well, and alpha 255 leaves it as it was.
    file.pixels = {255, 128, 1, 128, 200, 100, 50, 0, 1, 2, 3, 255};
    Win32::HBITMAP bitmap = Load(file.Bytes(), &transparent);
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(transparent);
    EXPECT_EQ(Win32::Testing::ReadBitmapPixels(bitmap),
              (std::vector<uint32_t>{0x80004080u, 0x00000000u, 0xFF030201u}));
    Win32::DeleteObject(bitmap);

    // The flag is set even when every pixel is opaque.
    file.pixels = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255};
    bitmap = Load(file.Bytes(), &transparent);
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(transparent);
    Win32::DeleteObject(bitmap);
}

TEST_F(BMPFiles, BitfieldMasks)
{
    // V5 header, masks R 0xFF, G 0xFF00, B 0xFF0000, A 0xFF000000 (an RGBA byte order).
    BMPFile rgba(1, 1, 32, Win32::BI_BITFIELDS, 124);
    // These fall inside the 124-byte header, so `extra` stays empty. Under them the bytes 200,
    // 100, 50 are red, green and blue, giving 0xFFC86432.
    rgba.headerMasks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    rgba.pixels = {200, 100, 50, 255};
    Win32::HBITMAP bitmap = Load(rgba.Bytes(), nullptr);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(Win32::Testing::ReadBitmapPixels(bitmap), (std::vector<uint32_t>{0xFFC86432u}));
    Win32::DeleteObject(bitmap);

    // 40-byte header with 5-6-5 masks after it: stays 16 bits, read as 5-5-5.
    BMPFile rgb565(1, 1, 16, Win32::BI_BITFIELDS);
    rgb565.extra = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    rgb565.pixels = {0x00, 0xF8, 0, 0}; // pure red
    bitmap = Load(rgb565.Bytes(), nullptr);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(Depth(bitmap), 16);
    const std::vector<uint32_t> pixels = Win32::Testing::ReadBitmapPixels(bitmap);
    ASSERT_EQ(pixels.size(), 1u);
    // Taken straight as 5-5-5, 0xF800 would be red 30 of 31 and fall short of 0xFF, so full red
    // shows that the file's masks were applied.
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xFF0000u);
    Win32::DeleteObject(bitmap);
}

TEST_F(BMPFiles, DamagedAndUnsupportedFilesAreRefused)
{
    BMPFile good(2, 2, 24);
    // Two rows of 6 bytes padded to 8 make 16, and the whole file is 14 + 40 + 16 = 70 bytes.
    good.pixels.assign(16, 7);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Works on a fresh copy of the good file, so one change does not carry over to the next case.
    // `change` may patch the bytes or resize them.
    auto damaged = [&](const char* name, auto change) {
        std::vector<uint8_t> bytes = good.Bytes();
        change(bytes);
        cases.push_back({name, bytes});
    };
    damaged("wrong magic", [](auto& b) { b[0] = 'X'; });
    // The byte cut off is row padding, and the file still has to be refused.
    damaged("truncated pixels", [](auto& b) { b.resize(b.size() - 1); });
    damaged("truncated header", [](auto& b) { b.resize(30); });
    damaged("only the file header", [](auto& b) { b.resize(14); });
    damaged("empty file", [](auto& b) { b.clear(); });
    damaged("core header", [](auto& b) { Put32(b, 14, 12); });
    damaged("odd header size", [](auto& b) { Put32(b, 14, 41); });
    damaged("zero width", [](auto& b) { Put32(b, 18, 0); });
    damaged("negative width", [](auto& b) { Put32(b, 18, uint32_t(-2)); });
    damaged("zero height", [](auto& b) { Put32(b, 22, 0); });
    // Negating this height overflows a signed 32-bit number, so it has no valid row count.
    damaged("most negative height", [](auto& b) { Put32(b, 22, 0x80000000u); });
    // 0x10000 times 0x10000 is 2 to the power 32, which wraps to 0 in 32-bit arithmetic and would
    // make the picture look empty.
    damaged("huge picture", [](auto& b) { Put32(b, 18, 0x10000); Put32(b, 22, 0x10000); });
    damaged("two planes", [](auto& b) { Put16(b, 26, 2); });
    damaged("depth 2", [](auto& b) { Put16(b, 28, 2); });
    damaged("depth 0", [](auto& b) { Put16(b, 28, 0); });
    damaged("RLE8", [](auto& b) { Put16(b, 28, 8); Put32(b, 30, Win32::BI_RLE8); });
    damaged("RLE4", [](auto& b) { Put16(b, 28, 4); Put32(b, 30, Win32::BI_RLE4); });
    damaged("JPEG", [](auto& b) { Put32(b, 30, 4); });
    damaged("bitfields at 24 bits", [](auto& b) { Put32(b, 30, Win32::BI_BITFIELDS); });
    damaged("pixels offset past the end", [](auto& b) { Put32(b, 10, 0x7FFFFFFF); });
    damaged("pixels offset inside the header", [](auto& b) { Put32(b, 10, 20); });
    damaged("pixels offset leaves too little", [](auto& b) { Put32(b, 10, uint32_t(b.size() - 4)); });
    damaged("colour table past the end", [](auto& b) { Put16(b, 28, 8); Put32(b, 46, 200); });
    BMPFile masks(1, 1, 32, Win32::BI_BITFIELDS);
    // Green 0xF000 and blue 0xFF0000 are unbroken runs of bits that overlap nothing, so the red
    // mask is the one fault.
    masks.extra = {0x0F, 0x0F, 0, 0, 0, 0xF0, 0, 0, 0, 0, 0xFF, 0}; // red mask 0x0F0F: not contiguous
    masks.pixels = {1, 2, 3, 4};
    cases.push_back({"scattered mask", masks.Bytes()});
    masks.extra.resize(4);
    masks.pixels.clear();
    cases.push_back({"masks cut short", masks.Bytes()});

    for (const Case& c : cases)
    {
        // Starts true because a refused file must also reset the flag.
        bool transparent = true;
        EXPECT_EQ(Load(c.bytes, &transparent), nullptr) << c.name;
        EXPECT_FALSE(transparent) << c.name;
    }
    // The untouched file loads.
    Win32::HBITMAP bitmap = Load(good.Bytes(), nullptr);
    EXPECT_TRUE(bitmap);
    Win32::DeleteObject(bitmap);
    EXPECT_EQ(LoadBitmapFile((folder.Path() + "/missing.bmp").c_str(), nullptr), nullptr);
}

TEST(BMPLoader, LoadImageWArguments)
{
    Velmo::Tests::CTemporaryFolder folder;
    BMPFile file(2, 1, 32);
    file.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> bytes = file.Bytes();
    Velmo::Tests::WriteTestFile(folder.Path() + "/p\xC3\xA9.bmp", std::string(bytes.begin(), bytes.end()));
    // Widens char by char, which is right for an ASCII folder path. The file was written under a
    // UTF-8 name while the é added next is UTF-16, so LoadImageW must convert between the two.
    std::u16string path(folder.Path().begin(), folder.Path().end());
    path += u"/p\u00E9.bmp";

    // Without LR_CREATEDIBSECTION: a 32-bit device-dependent bitmap of the same pixels.
    auto device = static_cast<Win32::HBITMAP>(
        Win32::LoadImageW(nullptr, path.c_str(), Win32::IMAGE_BITMAP, 0, 0, Win32::LR_LOADFROMFILE));
    ASSERT_TRUE(device);
    Win32::BITMAP info{};
    ASSERT_TRUE(Win32::GetObjectW(device, sizeof(info), &info));
    EXPECT_EQ(info.bmBitsPixel, 32);
    // A DIB section would report a pointer to its pixels here; a device-dependent bitmap has none.
    EXPECT_EQ(info.bmBits, nullptr);
    Win32::DeleteObject(device);

    // Resources, other picture types and stretching are refused.
    Win32::SetLastError(0);
    EXPECT_EQ(Win32::LoadImageW(nullptr, path.c_str(), Win32::IMAGE_BITMAP, 0, 0, 0), nullptr);
    EXPECT_EQ(Win32::GetLastError(), Win32::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Win32::LoadImageW(nullptr, path.c_str(), 2, 0, 0, Win32::LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(Win32::LoadImageW(nullptr, path.c_str(), Win32::IMAGE_BITMAP, 4, 4, Win32::LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(Win32::LoadImageW(nullptr, u"/nonexistent/x.bmp", Win32::IMAGE_BITMAP, 0, 0, Win32::LR_LOADFROMFILE),
              nullptr);
    EXPECT_EQ(Win32::GetLastError(), Win32::ERROR_FILE_NOT_FOUND);
    // A folder is not a picture.
    EXPECT_EQ(Win32::LoadImageW(nullptr, std::u16string(folder.Path().begin(), folder.Path().end()).c_str(),
                                Win32::IMAGE_BITMAP, 0, 0, Win32::LR_LOADFROMFILE),
              nullptr);

    // Error codes tell damaged from unsupported files.
    std::vector<uint8_t> rle = bytes;
    // Offset 30 is the compression field. A known but unhandled encoding counts as unsupported,
    // while a file short of its last byte is invalid data.
    Put32(rle, 30, Win32::BI_RLE8);
    EXPECT_EQ(Win32::CreateBitmapFromBMP(rle.data(), rle.size(), true), nullptr);
    EXPECT_EQ(Win32::GetLastError(), Win32::ERROR_NOT_SUPPORTED);
    EXPECT_EQ(Win32::CreateBitmapFromBMP(bytes.data(), bytes.size() - 1, true), nullptr);
    EXPECT_EQ(Win32::GetLastError(), Win32::ERROR_INVALID_DATA);
}

} // namespace BMPFilesTestLocal
