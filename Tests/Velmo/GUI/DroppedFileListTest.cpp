// The file list of a drop is checked whole before any path is handed out.
#include "Velmo/Core/MessageLog.h"
#include "Velmo/GUI/DroppedFileList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace DroppedFileListTestLocal
{

using Velmo::GUI::CDroppedFileList;

namespace
{

// A DROPFILES block: header (list offset, point, non-client flag, wide flag), then the units.
std::string Block(const std::u16string& units, uint32_t offset = 20, uint32_t wide = 1)
{
    std::string bytes(20, '\0');
    std::memcpy(&bytes[0], &offset, 4);
    std::memcpy(&bytes[16], &wide, 4);
    bytes.append(reinterpret_cast<const char*>(units.data()), units.size() * 2);
    return bytes;
}

std::string Narrow(const std::string& list)
{
    std::string bytes(20, '\0');
    const uint32_t offset = 20;
    std::memcpy(&bytes[0], &offset, 4);
    return bytes + list;
}

class CCountingLog : public Velmo::Core::IMessageLog
{
public:
    void LogMessage(int, const char*, unsigned) override { ++count; }
    int count = 0;
};

} // namespace

TEST(DroppedFileList, ReadsWellFormedWideAndNarrowLists)
{
    std::vector<std::string> paths;
    const std::string wide = Block(std::u16string(u"/tmp/a.wav\0C:\\B\u00e9.wav\0\0", 22));
    ASSERT_TRUE(CDroppedFileList::Parse(wide.data(), int64_t(wide.size()), paths));
    EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/a.wav", "C:\\B\xc3\xa9.wav"}));

    const std::string narrow = Narrow(std::string("\\\\server\\share\\x\0\0", 19));
    ASSERT_TRUE(CDroppedFileList::Parse(narrow.data(), int64_t(narrow.size()), paths));
    EXPECT_EQ(paths, std::vector<std::string>{"\\\\server\\share\\x"});
}

TEST(DroppedFileList, DamagedListsFailWholeAndAreLogged)
{
    const std::u16string good(u"/a\0\0", 4);
    const std::string cases[] = {
        std::string(),                                          // nothing
        std::string(19, '\0'),                                  // shorter than the header
        Block(good, 12),                                        // offset inside the header
        Block(good, 200),                                       // offset past the end
        Block(std::u16string(u"/a\0/b", 5)),                    // not terminated
        Block(std::u16string(u"/a", 2)),                        // no terminator at all
        Block(std::u16string(u"\0\0", 2)),                      // empty list
        Block(std::u16string(u"/ok\0relative\0\0", 14)),        // a relative path after a good one
        Block(std::u16string(u"/a\nb\0\0", 6)),                 // control character
        Block(std::u16string(u"/a\xD800\0\0", 5)),              // lone surrogate
        Block(std::u16string(u"/a\xDC00x\0\0", 6)),             // stray low surrogate
        Block(std::u16string(u"C:\0\0", 4)),                    // drive without root
        Block(good).substr(0, 23),                              // odd byte count cuts the terminator
        Narrow(std::string("/a\0b", 4)),                        // narrow, not terminated
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        std::vector<std::string> paths{"stale"};
        CCountingLog log;
        EXPECT_FALSE(CDroppedFileList::Parse(cases[i].data(), int64_t(cases[i].size()), paths, &log)) << i;
        EXPECT_TRUE(paths.empty()) << i;
        EXPECT_EQ(log.count, 1) << i;
    }
    std::vector<std::string> paths;
    EXPECT_FALSE(CDroppedFileList::Parse(nullptr, 100, paths));

    // More paths than the cap.
    std::u16string many;
    for (size_t i = 0; i <= CDroppedFileList::kMaxPaths; ++i)
        many += std::u16string(u"/p\0", 3);
    many.push_back(u'\0');
    const std::string big = Block(many);
    EXPECT_FALSE(CDroppedFileList::Parse(big.data(), int64_t(big.size()), paths));
}

} // namespace DroppedFileListTestLocal
