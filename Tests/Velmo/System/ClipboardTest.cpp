/*
 * Checks the clipboard through its interface: format ids and names, stored bytes, the sequence
 * number, the listing of formats and contention between threads. The tests share the instance that
 * CClipboard::GetInstance() returns, so each starts by clearing it. Put, Get and Formats wrap the
 * raw calls and free what these return, which lets the tests compare plain strings. Contention
 * comes from calling the platform's Open and Close on a second thread.
 */
#include "Velmo/System/Clipboard.h"

#include "Platform/Clipboard/ClipboardStore.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using Velmo::Containers::IConstValueIterator;
using Velmo::Core::IConstBuffer;
using Velmo::System::CClipboard;
using Velmo::System::IClipboard;

namespace
{
const char* const kText = "Velmo::Win32::CF_UNICODETEXT";
const char* const kFiles = "Velmo::Win32::CF_HDROP";

class ClipboardTest : public testing::Test
{
protected:
    // A fatal failure here skips the test body, so no test runs on contents left by another.
    void SetUp() override { ASSERT_TRUE(clipboard->Clear()); }

    bool Put(const std::string& bytes, const char* format)
    {
        // The length goes along explicitly, so bytes after an embedded NUL are stored too.
        return clipboard->SetData(bytes.data(), int(bytes.size()), format);
    }

    std::string Get(const char* format)
    {
        // The caller owns the returned buffer. A missing one becomes "<null>", which stays
        // distinct from an empty string.
        std::unique_ptr<IConstBuffer> buffer(clipboard->GetData(format));
        if (!buffer)
            return "<null>";
        return std::string(static_cast<const char*>(buffer->GetData()), size_t(buffer->GetSize()));
    }

    std::vector<std::string> Formats()
    {
        // Freeing the iterator on return matters beyond memory: while it lives it holds the
        // clipboard open against other threads.
        std::unique_ptr<IConstValueIterator<const char*>> formats(clipboard->CreateFormatsIterator());
        std::vector<std::string> names;
        if (!formats)
            return {"<null>"};
        for (formats->Begin(); !formats->IsAtEnd(); formats->Next())
            names.push_back(formats->GetValue());
        return names;
    }

    IClipboard* clipboard = CClipboard::GetInstance();
};

// Holds the platform clipboard on another thread until released.
class CForeignHolder
{
public:
    // Returns only once the thread has tried to open the clipboard. The thread keeps the mutex
    // until its wait releases it, and the predicate on the optional covers a notification sent
    // before this side starts waiting.
    CForeignHolder()
        : thread([this] {
              std::unique_lock<std::mutex> guard(lock);
              opened = Velmo::Platform::Clipboard::Open();
              changed.notify_all();
              changed.wait(guard, [this] { return release; });
              Velmo::Platform::Clipboard::Close();
          })
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return opened.has_value(); });
    }
    ~CForeignHolder()
    {
        {
            // Setting the flag under the mutex keeps the thread from missing it between testing
            // its predicate and going to sleep.
            std::lock_guard<std::mutex> guard(lock);
            release = true;
        }
        changed.notify_all();
        // Joining ensures that Close() has run, on the thread that called Open(), before the
        // members go away.
        thread.join();
    }
    // Needs no lock: the value is written once, before the constructor returns.
    bool Opened() const { return opened.value_or(false); }

private:
    std::mutex lock;
    std::condition_variable changed;
    // Empty means not tried yet, false means that opening failed.
    std::optional<bool> opened;
    bool release = false;
    // Must stay the last member: the thread starts during initialisation and uses all the members
    // above.
    std::thread thread;
};
} // namespace

TEST_F(ClipboardTest, FormatIds)
{
    EXPECT_EQ(13u, CClipboard::GetFormatId(kText));
    EXPECT_EQ(15u, CClipboard::GetFormatId(kFiles));
    EXPECT_EQ(0u, CClipboard::GetFormatId(nullptr));
    const unsigned first = CClipboard::GetFormatId("Velmo::Test::First");
    const unsigned second = CClipboard::GetFormatId("Velmo::Test::Second");
    // Names outside the predefined set get ids from 0xC000 up.
    EXPECT_GE(first, 0xC000u);
    EXPECT_GE(second, 0xC000u);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, CClipboard::GetFormatId("Velmo::Test::First")); // stable
    EXPECT_NE(first, CClipboard::GetFormatId("velmo::test::first")); // byte for byte

    struct Case
    {
        unsigned id;
        // The size told to the call, not the real size of the array, which is 256 in each case.
        int size;
        const char* expected;
    } cases[] = {
        {13, 256, kText},
        {15, 256, kFiles},
        {first, 256, "Velmo::Test::First"},
        {first, 6, "Velmo"}, // cut to the buffer, NUL included
        {1, 256, ""},        // a predefined format without a name
        {0xFFF0, 256, ""},   // never registered
    };
    for (const Case& test : cases)
    {
        char buffer[256];
        // With the array full of 'x', the comparison succeeds only if the call writes the
        // terminator itself.
        std::memset(buffer, 'x', sizeof(buffer));
        CClipboard::GetFormatName(test.id, buffer, test.size);
        EXPECT_STREQ(test.expected, buffer) << test.id;
    }
    // A cut never splits a UTF-8 sequence.
    const unsigned accented = CClipboard::GetFormatId("ab\xC3\xA9");
    // The name takes four bytes plus NUL. Room for three would keep 'a', 'b' and the first half of
    // the accented letter, so that half is dropped as well.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    CClipboard::GetFormatName(accented, buffer, 4);
    EXPECT_STREQ("ab", buffer);
    // Nothing can be written in these two calls; they only have to return.
    CClipboard::GetFormatName(13, nullptr, 10);
    CClipboard::GetFormatName(13, buffer, 0);
}

TEST_F(ClipboardTest, DataAndSequenceNumber)
{
    int sequence = clipboard->GetSequenceNumber();
    // Compares with the number seen last and remembers the new one, so each call reports changes
    // since the previous call.
    const auto changed = [&] {
        const int now = clipboard->GetSequenceNumber();
        const bool moved = now != sequence;
        sequence = now;
        return moved;
    };

    EXPECT_TRUE(Put("hello", kText));
    EXPECT_TRUE(changed());
    EXPECT_TRUE(Put(std::string("a\0b", 3), "Velmo::Test::Binary"));
    EXPECT_TRUE(changed());
    EXPECT_EQ("hello", Get(kText));
    EXPECT_EQ(std::string("a\0b", 3), Get("Velmo::Test::Binary"));
    EXPECT_TRUE(clipboard->IsFormatAvailable(kText));
    EXPECT_FALSE(clipboard->IsFormatAvailable(kFiles));
    EXPECT_FALSE(clipboard->IsFormatAvailable(nullptr));
    EXPECT_EQ("<null>", Get(kFiles));
    EXPECT_EQ("<null>", Get(nullptr));
    EXPECT_FALSE(changed()); // reading changes nothing

    // Refused data leaves the clipboard alone.
    EXPECT_FALSE(clipboard->SetData("x", 0, kText));
    EXPECT_FALSE(clipboard->SetData("x", -1, kText));
    EXPECT_FALSE(clipboard->SetData(nullptr, 1, kText));
    EXPECT_FALSE(clipboard->SetData("x", 1, nullptr));
    EXPECT_FALSE(clipboard->SetData("x", 1, ""));
    // One check covers all five refused calls above.
    EXPECT_FALSE(changed());
    EXPECT_EQ("hello", Get(kText));

    // A buffer keeps its bytes after the clipboard moves on.
    std::unique_ptr<IConstBuffer> kept(clipboard->GetData(kText));
    ASSERT_NE(nullptr, kept);
    EXPECT_TRUE(clipboard->Clear());
    EXPECT_TRUE(changed());
    EXPECT_TRUE(clipboard->Clear()); // every clear counts as a change
    EXPECT_TRUE(changed());
    EXPECT_EQ("<null>", Get(kText));
    EXPECT_EQ(5, kept->GetSize());
    // Repeated calls hand out the same address.
    EXPECT_EQ(kept->GetData(), kept->GetData());
    EXPECT_EQ(0, std::memcmp("hello", kept->GetData(), 5));
}

TEST_F(ClipboardTest, FormatsInStorageOrder)
{
    EXPECT_TRUE(Formats().empty());
    ASSERT_TRUE(Put("1", "Velmo::Test::Zeta"));
    ASSERT_TRUE(Put("2", kFiles));
    ASSERT_TRUE(Put("3", "Velmo::Test::Alpha"));
    ASSERT_TRUE(Put("4", kText));
    ASSERT_TRUE(Put("5", kFiles)); // replacing keeps the place
    // Five puts give four entries, with kFiles still second.
    const std::vector<std::string> expected = {"Velmo::Test::Zeta", kFiles, "Velmo::Test::Alpha", kText};
    EXPECT_EQ(expected, Formats());
    EXPECT_EQ("5", Get(kFiles));

    std::unique_ptr<IConstValueIterator<const char*>> formats(clipboard->CreateFormatsIterator());
    ASSERT_NE(nullptr, formats);
    EXPECT_TRUE(formats->IsAtEnd()); // nothing before Begin()
    formats->Begin();
    EXPECT_STREQ("Velmo::Test::Zeta", formats->GetValue());
    formats->Stop();
    EXPECT_TRUE(formats->IsAtEnd());
    EXPECT_STREQ("", formats->GetValue());
    formats->Next(); // stays at the end
    EXPECT_TRUE(formats->IsAtEnd());

    // The iterator holds the clipboard open; this thread's operations share it.
    EXPECT_TRUE(Put("6", "Velmo::Test::Late"));
    formats->Begin();
    int count = 0;
    for (; !formats->IsAtEnd(); formats->Next())
        ++count;
    // The four formats from before plus the late one, which the new Begin() picks up.
    EXPECT_EQ(5, count);
    formats.reset();

    EXPECT_TRUE(clipboard->Clear());
    EXPECT_TRUE(Formats().empty());
}

TEST_F(ClipboardTest, BusyClipboardMakesOperationsFail)
{
    ASSERT_TRUE(Put("kept", kText));
    {
        CForeignHolder holder;
        // The failures expected below prove something only if the other thread really has the
        // clipboard.
        ASSERT_TRUE(holder.Opened());
        EXPECT_FALSE(clipboard->Clear());
        EXPECT_FALSE(Put("lost", kText));
        EXPECT_EQ("<null>", Get(kText));
        EXPECT_FALSE(clipboard->IsFormatAvailable(kText));
        // Zero is the answer when the clipboard cannot be opened.
        EXPECT_EQ(0, clipboard->GetSequenceNumber());
        EXPECT_EQ(nullptr, std::unique_ptr<IConstValueIterator<const char*>>(clipboard->CreateFormatsIterator()));
    }
    // The holder is gone by now, and neither the failed Clear() nor the failed Put() touched the
    // contents.
    EXPECT_EQ("kept", Get(kText));

    // While an iterator holds the clipboard, another thread cannot open it.
    std::unique_ptr<IConstValueIterator<const char*>> formats(clipboard->CreateFormatsIterator());
    ASSERT_NE(nullptr, formats);
    // Starts as true, so the check passes only if the thread stored a failure. The join makes
    // reading it race-free.
    bool foreignOpened = true;
    std::thread([&] { foreignOpened = Velmo::Platform::Clipboard::Open(); }).join();
    EXPECT_FALSE(foreignOpened);
    formats.reset();
    std::thread([&] {
        foreignOpened = Velmo::Platform::Clipboard::Open();
        // Closed on the thread that opened it, so the clipboard is not left held.
        Velmo::Platform::Clipboard::Close();
    }).join();
    EXPECT_TRUE(foreignOpened);
}
