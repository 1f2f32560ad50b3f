/*
 * Checks the clipboard helpers from two sides, then the bookkeeping of nested drawing calls. The
 * first test writes text and a file path to the application's clipboard object and reads them
 * back. The second hands hand-built blocks to the same readers through CRawClipboard, with
 * FileList laying out the bytes, so that short, unterminated and misdirected data can be tried.
 * Strings that the readers allocate pass through Owned, which frees them and makes null visible in
 * a comparison. The last test needs no clipboard: it moves the current draw surface in and out and
 * counts which observers are told.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Velmo/AppEngine/SkinUI/DragDrop/ClipboardTransfer.h"
#include "Velmo/AppEngine/SkinUI/Graphs/CurrentDrawSurface.h"
#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Core/ConstBuffer.h"
#include "Velmo/GUI/DroppedFileList.h"
#include "Velmo/System/Clipboard.h"

namespace
{

using namespace Velmo;

// A clipboard holding one block of any size, as another program may leave it.
class CRawClipboard : public System::IClipboard
{
public:
    // Carries its own copy of the bytes, so a buffer stays valid apart from the clipboard that
    // made it. GetSize reports the exact length with no padding, which is the only bound a reader
    // gets for an unterminated block.
    struct CBuffer : Core::IConstBuffer
    {
        explicit CBuffer(std::string bytes) : bytes(std::move(bytes)) {}
        const void* GetData() const override { return bytes.data(); }
        int64_t GetSize() const override { return int64_t(bytes.size()); }
        std::string bytes;
    };
    CRawClipboard(std::string format, std::string bytes) : format(std::move(format)), bytes(std::move(bytes)) {}
    bool Clear() override { return false; }
    bool SetData(const void*, int, const char*) override { return false; }
    bool IsFormatAvailable(const char* name) override { return format == name; }
    int GetSequenceNumber() override { return 0; }
    // The caller owns the new buffer. Any name but the one stored gives null, as for a format that
    // is absent.
    Core::IConstBuffer* GetData(const char* name) override { return format == name ? new CBuffer(bytes) : nullptr; }
    Containers::IConstValueIterator<const char*>* CreateFormatsIterator() override { return nullptr; }

private:
    std::string format;
    std::string bytes;
};

// Takes over an array made with new[] and frees it on return, so each result may be passed here
// only once. Null becomes "<null>", which keeps it apart from an empty string.
std::string Owned(char* text)
{
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string("<null>");
}

// A DROPFILES block with the given entries (wide or narrow), terminated by an empty one.
std::string FileList(const std::vector<std::u16string>& files, bool wide)
{
    std::string block(20, '\0');
    // The first field is the offset of the names, here 20 because they follow the header directly;
    // the last one is 1 for wide names and 0 for narrow ones.
    const uint32_t header[5] = {20, 0, 0, 0, wide ? 1u : 0u};
    std::memcpy(block.data(), header, sizeof header);
    // Adding u'\0' makes the loop write each name's own terminator too. Narrow output keeps just
    // the low byte of a unit, so it suits ASCII names. A wide "/a" takes 6 bytes, and the closing
    // empty entry brings the block to 20 + 6 + 2 = 28.
    for (const std::u16string& file : files)
        for (char16_t c : file + u'\0')
            wide ? block.append(reinterpret_cast<const char*>(&c), 2) : block.append(1, char(c));
    block.append(wide ? 2 : 1, '\0');
    return block;
}

TEST(ClipboardTransfer, TextAndFileRoundTripThroughTheClipboard)
{
    System::IClipboard& clipboard = *System::CClipboard::GetInstance();
    // Starts from an empty clipboard, as content left from before would make the next check fail.
    clipboard.Clear();
    EXPECT_FALSE(AppEngine::HasClipboardText(clipboard));
    const char text[] = "Gr\xC3\xBC\xC3\x9F \xE2\x98\x83";
    ASSERT_TRUE(AppEngine::SetClipboardText(clipboard, text));
    EXPECT_TRUE(AppEngine::HasClipboardText(clipboard));
    char* out = nullptr;
    ASSERT_TRUE(AppEngine::GetClipboardText(clipboard, &out));
    EXPECT_EQ(Owned(out), text);
    // GetData hands over a buffer that the caller must delete, hence the unique_ptr.
    const std::unique_ptr<Core::IConstBuffer> raw(clipboard.GetData(AppEngine::GetTextFormatName()));
    EXPECT_EQ(raw->GetSize(), 7 * 2); // six UTF-16 units and the terminator

    const char path[] = "/home/\xC3\xA9t\xC3\xA9/Take 1.wav";
    ASSERT_TRUE(AppEngine::SetClipboardFile(clipboard, path));
    EXPECT_TRUE(AppEngine::HasClipboardFile(clipboard));
    ASSERT_TRUE(AppEngine::GetClipboardFile(clipboard, &out));
    EXPECT_EQ(Owned(out), path);
    std::vector<std::string> listed;
    ASSERT_TRUE(GUI::CDroppedFileList::Read(clipboard, listed));
    EXPECT_EQ(listed, std::vector<std::string>{path});
    // A null argument is refused with false by both setters.
    EXPECT_FALSE(AppEngine::SetClipboardFile(clipboard, nullptr));
    EXPECT_FALSE(AppEngine::SetClipboardText(clipboard, nullptr));
    clipboard.Clear();
    // Here out still holds the address that Owned freed above, so finding null afterwards shows
    // that a failed read overwrites it.
    EXPECT_FALSE(AppEngine::GetClipboardFile(clipboard, &out));
    EXPECT_EQ(out, nullptr);
}

TEST(ClipboardTransfer, BlocksFromOtherProgramsAreReadWithinTheirBounds)
{
    const std::string files = AppEngine::GetFileFormatName();
    const std::string text = AppEngine::GetTextFormatName();
    std::string farOffset = FileList({u"/a"}, true);
    // Changes the low byte of the names' offset from 20 to 200, far beyond the 28 bytes of the
    // block.
    farOffset[0] = char(200);
    // Each row gives the block, the expected return value and the expected string. An empty text
    // block counts as success yet yields null, so the two results are checked separately. The cut
    // at 28 bytes keeps the 20-byte header and the 8 bytes of "/abc" but neither terminator; the
    // reader has to stop at the block's end.
    const struct
    {
        const char* what;
        std::string format;
        std::string bytes;
        bool result;
        std::string value;
    } cases[] = {
        {"first of several files", files, FileList({u"/a/one", u"/b/two"}, true), true, "/a/one"},
        {"narrow list", files, FileList({u"/narrow"}, false), true, "/narrow"},
        {"header cut short", files, std::string(12, '\0'), false, "<null>"},
        {"offset past the end", files, farOffset, false, "<null>"},
        {"unterminated wide name", files, FileList({u"/abc"}, true).substr(0, 28), true, "/abc"},
        {"empty text", text, std::string(), true, "<null>"},
        {"unterminated text", text, std::string("h\0i\0", 4), true, "hi"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CRawClipboard clipboard(c.format, c.bytes);
        char* out = nullptr;
        // The row's format selects the reader, and the clipboard offers its block under that same
        // format.
        const bool result = c.format == files ? AppEngine::GetClipboardFile(clipboard, &out)
                                              : AppEngine::GetClipboardText(clipboard, &out);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Owned(out), c.value);
    }
}

struct CObserver : Graphics::IDrawCallObserver
{
    void OnDrawCallEnded() override { ++ended; }
    int ended = 0;
};

TEST(CurrentDrawSurface, NestedDrawingCallsEndInTurn)
{
    // Invented addresses: the test needs two distinct non-null values to compare, so the functions
    // under test must not dereference them.
    auto* a = reinterpret_cast<Graphics::IDrawSurface*>(0x10);
    auto* b = reinterpret_cast<Graphics::IDrawSurface*>(0x20);
    CObserver outer, inner, dropped;
    EXPECT_EQ(Graphics::GetCurrentDrawSurface(), nullptr);
    EXPECT_FALSE(Graphics::WatchCurrentDrawCall(&outer)); // no call runs

    EXPECT_EQ(Graphics::SetCurrentDrawSurface(a), nullptr);
    EXPECT_TRUE(Graphics::WatchCurrentDrawCall(&outer));
    // Setting b while a is current opens a nested call, and the return value is the surface to
    // restore later.
    EXPECT_EQ(Graphics::SetCurrentDrawSurface(b), a);
    EXPECT_TRUE(Graphics::WatchCurrentDrawCall(&inner));
    EXPECT_TRUE(Graphics::WatchCurrentDrawCall(&dropped));
    // An observer taken off before its call ends hears nothing, while inner, watching the same
    // call, is still told.
    Graphics::UnwatchDrawCall(&dropped);
    // Going back to the surface that was current before b ends b's call alone, so inner is told
    // and outer still waits.
    EXPECT_EQ(Graphics::SetCurrentDrawSurface(a), b); // the inner call ends
    EXPECT_EQ(inner.ended, 1);
    EXPECT_EQ(outer.ended, 0);
    EXPECT_EQ(Graphics::GetCurrentDrawSurface(), a);
    EXPECT_EQ(Graphics::SetCurrentDrawSurface(nullptr), a);
    EXPECT_EQ(outer.ended, 1);
    EXPECT_EQ(dropped.ended, 0);

    // Null ends every call, even unbalanced ones.
    Graphics::SetCurrentDrawSurface(a);
    // Watching lasts for one call, so both observers register again. Their counts then go from 1
    // to 2 when null closes both calls at once.
    Graphics::WatchCurrentDrawCall(&outer);
    Graphics::SetCurrentDrawSurface(b);
    Graphics::WatchCurrentDrawCall(&inner);
    Graphics::SetCurrentDrawSurface(nullptr);
    EXPECT_EQ(outer.ended, 2);
    EXPECT_EQ(inner.ended, 2);
}

} // namespace
