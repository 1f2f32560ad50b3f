/*
 * Writes small pictures to a temporary folder, loads them back as bitmaps and compares the pixels.
 * LoadImageFile chooses the decoder from the last extension, ignoring case, and reports through a
 * flag whether the picture has transparency. The loaded handle then passes to shared views, whose
 * count decides when it is deleted. A second test widens a 24-bit bitmap to 32 bits.
 */
#include "Velmo/Graphics/Image.h"
#include "Velmo/Graphics/ImageFiles.h"

#include "PNGTestWriter.h"
#include "Platform/Win32/GdiTesting.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace ImageFilesTestLocal
{

using namespace Velmo;
using namespace Velmo::Graphics;
using Velmo::Tests::PNGTestPicture;

namespace
{

// The string is built from a byte range, so zero bytes inside the PNG survive.
void WritePNG(const std::string& path, const PNGTestPicture& picture)
{
    const std::vector<uint8_t> bytes = picture.Encode();
    Velmo::Tests::WriteTestFile(path, std::string(bytes.begin(), bytes.end()));
}

} // namespace

TEST(ImageFiles, RoutesByExtension)
{
    Velmo::Tests::CTemporaryFolder folder;
    const PNGTestPicture rgba(2, 1, PNG_COLOR_TYPE_RGBA, 8, {255, 128, 0, 128, 1, 2, 3, 255});
    WritePNG(folder.Path() + "/a.PNG", rgba);
    // The content is a valid PNG, so a refusal can come from the name alone.
    WritePNG(folder.Path() + "/b.png.bak", rgba);
    Velmo::Tests::WriteTestFile(folder.Path() + "/c.Svg",
                                "<svg width=\"2\" height=\"2\"><rect width=\"2\" height=\"1\"/></svg>");

    bool transparent = false;
    Win32::HBITMAP upper = LoadImageFile((folder.Path() + "/a.PNG").c_str(), &transparent);
    ASSERT_TRUE(upper);
    EXPECT_TRUE(transparent);
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = Win32::Testing::ReadBitmapPixels(upper, &width, &height);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
    ASSERT_EQ(pixels.size(), 2u);
    // Colours are premultiplied by alpha 128: red 255 becomes 128, and green 128 becomes 128 * 128
    // / 255 = 64.
    EXPECT_EQ(pixels[0], 0x80804000u); // bytes 0, 64, 128, 128 (blue, green, red, alpha)
    EXPECT_EQ(pixels[1], 0xFF010203u);

    Win32::HBITMAP svg = LoadImageFile((folder.Path() + "/c.Svg").c_str(), &transparent);
    ASSERT_TRUE(svg);
    EXPECT_TRUE(transparent); // its lower half is empty
    // Deleted by hand because no shared image takes it over, unlike upper further down.
    Win32::DeleteObject(svg);

    // Not a PNG by its last extension: the BMP route, which refuses the PNG bytes.
    transparent = true;
    EXPECT_EQ(LoadImageFile((folder.Path() + "/b.png.bak").c_str(), &transparent), nullptr);
    transparent = true;
    EXPECT_EQ(LoadImageFile("", &transparent), nullptr);
    EXPECT_TRUE(transparent); // untouched
    EXPECT_EQ(LoadImageFile(nullptr, nullptr), nullptr);
    EXPECT_EQ(LoadPNGFile((folder.Path() + "/missing.png").c_str(), &transparent), nullptr);
    // Unlike LoadImageFile with an empty path, LoadPNGFile clears the flag even when it fails.
    EXPECT_FALSE(transparent);

    // A truncated file gives nothing.
    const std::vector<uint8_t> bytes = rgba.Encode();
    // The signature and the IHDR chunk take 33 bytes, so 40 bytes end within the head of the next
    // chunk.
    Velmo::Tests::WriteTestFile(folder.Path() + "/cut.png", std::string(bytes.begin(), bytes.begin() + 40));
    EXPECT_EQ(LoadPNGFile((folder.Path() + "/cut.png").c_str(), nullptr), nullptr);

    // Views share the bitmap; the last one deletes it.
    CSharedImage first(upper);
    // Share returns a new view that the caller owns, while the bitmap handle stays the same.
    std::unique_ptr<ISharedImage> second(first.Share());
    EXPECT_EQ(first.GetShareCount(), 2);
    EXPECT_EQ(second->GetHBITMAP(), upper);
    EXPECT_EQ(second->GetSize(), Core::C2DSize(2, 1));
    EXPECT_EQ(second->GetBitsPerPixel(), 32);
    second.reset();
    EXPECT_EQ(first.GetShareCount(), 1);
    CSharedImage empty(static_cast<Win32::HBITMAP>(nullptr));
    EXPECT_EQ(empty.GetSize(), Core::C2DSize(0, 0));
    EXPECT_EQ(empty.GetBitsPerPixel(), 0);
}

TEST(ImageFiles, WideningTo32Bits)
{
    Win32::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = -1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = Win32::BI_RGB;
    void* bits = nullptr;
    Win32::HBITMAP narrow = Win32::CreateDIBSection(nullptr, &info, Win32::DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!narrow)
        GTEST_SKIP() << "the GDI layer makes no 24-bit sections";
    auto* bytes = static_cast<uint8_t*>(bits);
    // Two pixels of three bytes each, in blue, green, red order.
    const uint8_t row[6] = {10, 20, 30, 40, 50, 60};
    std::copy(row, row + 6, bytes);
    Win32::HBITMAP wide = ConvertTo32BitDIB(narrow);
    ASSERT_TRUE(wide);
    ASSERT_NE(wide, narrow);
    const std::vector<uint32_t> pixels = Win32::Testing::ReadBitmapPixels(wide);
    ASSERT_EQ(pixels.size(), 2u);
    // Blue 10, green 20 and red 30 become 0x1E140A, and the alpha byte is filled in as opaque.
    EXPECT_EQ(pixels[0], 0xFF1E140Au);
    EXPECT_EQ(pixels[1], 0xFF3C3228u);
    // Other depths pass through.
    EXPECT_EQ(ConvertTo32BitDIB(wide), wide);
    // The pass-through above returned this same handle, so there is one bitmap to delete, not two.
    Win32::DeleteObject(wide);
    EXPECT_EQ(ConvertTo32BitDIB(nullptr), nullptr);
}

} // namespace ImageFilesTestLocal
