/*
 * Builds cursor files in memory and checks them on three levels: ReadCursorFile, which decodes the
 * bytes into one-bit planes; the resources manager, which loads a file by path and shares the
 * cursor through a cache; and CCursor's system cursors. CursorFile writes a sound file, and the
 * refusal test patches single fields of it. The later tests follow handles: a file cursor dies
 * with its last share, while a system cursor outlives the objects that wrap it.
 */
#include "Velmo/GUI/Cursor.h"
#include "Velmo/GUI/CursorFile.h"
#include "Velmo/GUI/ResourcesManager.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace CursorTestLocal
{

using namespace Velmo;
using namespace Velmo::GUI;

namespace
{

// Appends, low byte first, so the order of the calls is the layout of the file.
void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// A cursor file of one image: `pixel(x, y)` gives the palette index (1 bit) or the
// BGRA value (32 bits); `masked(x, y)` the AND bit.
std::vector<uint8_t> CursorFile(int size, int bits, int hotX, int hotY, uint32_t (*pixel)(int, int),
                                bool (*masked)(int, int))
{
    // Rows in the file are padded to 4 bytes: 16 pixels of 1 bit take 4 bytes, and 20 pixels of 32
    // bits take 80. The AND mask has 1 bit a pixel at either depth.
    const size_t xorStride = (size_t(size) * bits + 31) / 32 * 4, andStride = (size_t(size) + 31) / 32 * 4;
    const uint32_t palette = bits == 1 ? 8 : 0;
    const uint32_t length = 40 + palette + uint32_t((xorStride + andStride) * size);
    std::vector<uint8_t> v;
    Put16(v, 0), Put16(v, 2), Put16(v, 1);
    v.push_back(uint8_t(size)), v.push_back(uint8_t(size)), v.push_back(0), v.push_back(0);
    // In a cursor's directory entry the hotspot stands where an icon has planes and depth. The
    // image starts at 22, after a 6-byte header and this one 16-byte entry.
    Put16(v, uint32_t(hotX)), Put16(v, uint32_t(hotY)), Put32(v, length), Put32(v, 22);
    // The height is doubled because it counts the colour rows and the AND rows together.
    Put32(v, 40), Put32(v, uint32_t(size)), Put32(v, uint32_t(size * 2)), Put16(v, 1), Put16(v, uint32_t(bits));
    // Six zero fields, compression first, complete the 40-byte header.
    for (int i = 0; i < 6; ++i)
        Put32(v, 0);
    if (bits == 1)
        Put32(v, 0), Put32(v, 0x00FFFFFF); // black, white
    for (int y = size - 1; y >= 0; --y)
    {
        // Starts at zero because the 1-bit branch ORs its bits in and the padding must stay clear.
        // The leftmost pixel takes the highest bit, so x = 9 is bit 6 of byte 1.
        std::vector<uint8_t> row(xorStride, 0);
        for (int x = 0; x < size; ++x)
            if (bits == 1)
                row[x / 8] |= uint8_t(pixel(x, y) << (7 - x % 8));
            else
                for (int b = 0; b < 4; ++b)
                    row[x * 4 + b] = uint8_t(pixel(x, y) >> (8 * b));
        v.insert(v.end(), row.begin(), row.end());
    }
    // The AND rows follow the colour rows, also bottom row first, and a set bit means transparent.
    for (int y = size - 1; y >= 0; --y)
    {
        std::vector<uint8_t> row(andStride, 0);
        for (int x = 0; x < size; ++x)
            row[x / 8] |= uint8_t((masked(x, y) ? 1 : 0) << (7 - x % 8));
        v.insert(v.end(), row.begin(), row.end());
    }
    return v;
}

// Decoded planes pad rows to 2 bytes, unlike the 4 in the file, and start with the top row. A
// width of 20 gives 4 bytes a row, a width of 16 gives 2.
bool Bit(const std::vector<uint8_t>& plane, int width, int x, int y)
{
    const size_t stride = size_t(width + 15) / 16 * 2;
    return (plane[stride * y + x / 8] >> (7 - x % 8)) & 1;
}

} // namespace

TEST(CursorFile, MonochromeAndColourImages)
{
    // Top row white, left column transparent.
    const auto mono = CursorFile(
        16, 1, 3, 4, [](int, int y) -> uint32_t { return y == 0 ? 1 : 0; }, [](int x, int) { return x == 0; });
    CursorPlanes cursor;
    std::string error;
    ASSERT_TRUE(ReadCursorFile(mono.data(), mono.size(), cursor, &error)) << error;
    EXPECT_EQ(cursor.width, 16);
    EXPECT_EQ(cursor.height, 16);
    EXPECT_EQ(cursor.xHotspot, 3);
    EXPECT_EQ(cursor.yHotspot, 4);
    EXPECT_TRUE(Bit(cursor.xorPlane, 16, 5, 0));
    EXPECT_FALSE(Bit(cursor.xorPlane, 16, 5, 1));
    EXPECT_TRUE(Bit(cursor.andPlane, 16, 0, 7));
    EXPECT_FALSE(Bit(cursor.andPlane, 16, 1, 7));

    // 32 bits: alpha decides transparency, brightness the colour.
    const auto colour = CursorFile(
        20, 32, 0, 0, [](int x, int) -> uint32_t { return x < 10 ? 0xFFF0F0F0u : 0x00000000u; },
        [](int, int) { return false; });
    // Reads into the same `cursor`, so the 16 by 16 result has to be replaced completely.
    ASSERT_TRUE(ReadCursorFile(colour.data(), colour.size(), cursor, &error)) << error;
    EXPECT_EQ(cursor.width, 20);
    EXPECT_TRUE(Bit(cursor.xorPlane, 20, 2, 2));
    EXPECT_FALSE(Bit(cursor.andPlane, 20, 2, 2));
    // The file's AND mask marks nothing here; the transparency at x = 15 comes from alpha 0 alone.
    EXPECT_TRUE(Bit(cursor.andPlane, 20, 15, 2));
    EXPECT_FALSE(Bit(cursor.xorPlane, 20, 15, 2));
}

TEST(CursorFile, HostileFilesAreRefused)
{
    const auto good = CursorFile(
        16, 1, 0, 0, [](int, int) -> uint32_t { return 1; }, [](int, int) { return false; });
    // Overwrites bytes of a fresh copy without changing its length, so `at` plus the patch must
    // fit inside the file.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        auto v = good;
        std::copy(bytes.begin(), bytes.end(), v.begin() + long(at));
        return v;
    };
    // The entry starts at 6 and the info header at 22. So 2 is the type, 4 the image count, 14 the
    // image length, 18 its offset, and from 22 on +4 is the width, +8 the height, +14 the depth
    // and +16 the compression.
    struct Case
    {
        const char* name;
        // Low byte first: {0, 0x10, 0, 0} is a width of 4096, and {33, 0, 0, 0} is a height that
        // does not split into two equal halves.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"icon, not cursor", patched(2, {1, 0})},
        {"no images", patched(4, {0, 0})},
        {"offset past the end", patched(18, {0xFF, 0xFF, 0, 0})},
        {"length past the end", patched(14, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"huge width", patched(22 + 4, {0, 0x10, 0, 0})},
        {"negative height", patched(22 + 8, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"odd height", patched(22 + 8, {33, 0, 0, 0})},
        {"compressed", patched(22 + 16, {1, 0, 0, 0})},
        {"16 bits", patched(22 + 14, {16, 0})},
        {"PNG image", patched(22, {0x89, 'P', 'N', 'G'})},
        {"truncated pixels", std::vector<uint8_t>(good.begin(), good.end() - 10)},
        {"header size beyond the image", patched(22, {0xFF, 0, 0, 0})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CursorPlanes cursor;
        std::string error;
        EXPECT_FALSE(ReadCursorFile(c.bytes.data(), c.bytes.size(), cursor, &error));
        EXPECT_FALSE(error.empty());
    }
    CursorPlanes cursor;
    EXPECT_FALSE(ReadCursorFile(nullptr, 100, cursor));
}

TEST(Cursors, FileCursorsAreCachedSharedAndDestroyed)
{
    Velmo::Tests::CTemporaryFolder folder;
    const auto bytes = CursorFile(
        16, 1, 1, 1, [](int, int) -> uint32_t { return 1; }, [](int, int) { return false; });
    const std::string path = folder.Path() + "/pointer.cur";
    Velmo::Tests::WriteTestFile(path, std::string(bytes.begin(), bytes.end()));
    Velmo::Tests::WriteTestFile(folder.Path() + "/text.cur", "not a cursor");

    // Owned by pointer so that the test can end the manager before its own scope ends.
    auto manager = std::make_unique<CResourcesManager>();
    std::unique_ptr<ICursor> first(manager->LoadCursor(path.c_str()));
    ASSERT_TRUE(first);
    std::unique_ptr<ICursor> second(manager->LoadCursor(path.c_str()));
    ASSERT_TRUE(second);
    EXPECT_EQ(first->GetHandle(), second->GetHandle());
    EXPECT_EQ(manager->LoadCursor((folder.Path() + "/text.cur").c_str()), nullptr);
    EXPECT_EQ(manager->LoadCursor(""), nullptr);

    Win32::HCURSOR handle = first->GetHandle();
    Win32::ICONINFO info{};
    manager->Purge(false); // empties the cursor cache; the two users keep the cursor
    // The purge has to come first: a cached entry would hold one more share, and the handle would
    // outlive second.reset().
    first.reset();
    EXPECT_TRUE(Win32::GetIconInfo(handle, &info));
    EXPECT_EQ(info.xHotspot, 1u);
    second.reset(); // the last share destroys the file cursor
    EXPECT_FALSE(Win32::GetIconInfo(handle, &info));

    // An editor's proxy asks the shared manager.
    {
        // The proxy is built on the manager, so this block ends before manager.reset().
        CResourcesManagerProxy editor(*manager);
        std::unique_ptr<ICursor> viaEditor(editor.LoadCursor(path.c_str()));
        EXPECT_TRUE(viaEditor);
        EXPECT_EQ(&editor.GetGraphicResourcesManager() == &manager->GetGraphicResourcesManager(), false);
    }
    manager.reset();
    EXPECT_EQ(&CResourcesManager::GetInstance(), &CResourcesManager::GetInstance());
}

TEST(Cursors, SystemCursors)
{
    for (int index = 0; index <= CCursor::kOpenHand; ++index)
    {
        std::unique_ptr<CCursor> cursor(CCursor::CreateSystemCursor(index));
        ASSERT_TRUE(cursor) << index;
        Win32::HCURSOR handle = cursor->GetHandle();
        EXPECT_TRUE(handle);
        std::unique_ptr<ICursor> clone(cursor->Clone());
        EXPECT_EQ(clone->GetHandle(), handle);
        // Dropping the cursor and its clone must leave the handle valid, because a system cursor
        // is shared with the rest of the process.
        cursor.reset();
        clone.reset();
        Win32::ICONINFO info{};
        EXPECT_TRUE(Win32::GetIconInfo(handle, &info)) << index; // never destroyed
    }
    EXPECT_EQ(CCursor::CreateSystemCursor(14), nullptr);
    EXPECT_EQ(CCursor::CreateSystemCursor(-1), nullptr);

    CCursor replaced(static_cast<Win32::HCURSOR>(nullptr));
    EXPECT_EQ(replaced.GetHandle(), nullptr);
    // Cloning an empty cursor gives an object with a null handle, not a null pointer.
    std::unique_ptr<ICursor> emptyClone(replaced.Clone());
    EXPECT_EQ(emptyClone->GetHandle(), nullptr);
}

} // namespace CursorTestLocal
