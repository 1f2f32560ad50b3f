// Deliberately leaking cases that show scripts/leak-filter keeping our leaks, also one made
// through a library call, and a memory error that must end the program with a failure
// (`scripts/leak-filter --self-test <asan build folder>` runs them).
// Never part of a normal run: disabled, and built only under AddressSanitizer.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMO_LEAK_FIXTURE 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELMO_LEAK_FIXTURE 1
#endif

#ifdef VELMO_LEAK_FIXTURE

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <vector>

namespace Velmo::Tests
{
namespace
{

// A pattern of the font library, never destroyed.
[[gnu::noinline]] FcPattern* LeakPattern()
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    return pattern;
}

[[gnu::noinline]] int* LeakBlock()
{
    int* block = new int[16];
    block[0] = 1;
    return block;
}

TEST(LeakFilterFixture, DISABLED_LeaksThroughALibraryCall)
{
    EXPECT_NE(LeakPattern(), nullptr);
}

TEST(LeakFilterFixture, DISABLED_LeaksDirectly)
{
    EXPECT_NE(LeakBlock(), nullptr);
}

// Reads one element past a block's end.
[[gnu::noinline]] int ReadPastTheEnd(int index)
{
    std::vector<int> block(4, 1);
    return block.data()[index];
}

TEST(LeakFilterErrorFixture, DISABLED_ReadsPastABlock)
{
    volatile int past = 4;
    EXPECT_EQ(ReadPastTheEnd(past), 1);
}

} // namespace
} // namespace Velmo::Tests

#endif
