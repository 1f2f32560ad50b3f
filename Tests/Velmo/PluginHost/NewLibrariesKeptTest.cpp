// A library that the thread sanitizer ignores (a `called_from_lib:` suppression names it) and
// that a hosted plug-in's library loads and drops inside one call, as Mesa does with its
// driver when a closed DPF editor is asked for its size: in a tsan build it stays loaded, where
// the tool would stop the process at the drop. Other builds have nothing to keep.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace NewLibrariesKeptTests
{

// Mesa's software driver: the test suite's suppressions name it.
const char* const Driver = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";

TEST(NewLibrariesKept, AnIgnoredLibraryDroppedInOneCallStaysLoaded)
{
    // The tool's runtime is in the program only in a tsan build.
    if (dlsym(RTLD_DEFAULT, "__tsan_init") == nullptr)
        GTEST_SKIP() << "only a tsan build keeps libraries";
    const char* const options = std::getenv("TSAN_OPTIONS");
    if (options == nullptr || std::string(options).find("suppressions=") == std::string::npos)
        GTEST_SKIP() << "no suppressions given (ctest gives the suite's)";
    if (access(Driver, R_OK) != 0)
        GTEST_SKIP() << Driver << " is missing (Debian package libgl1-mesa-dri)";
    // A fresh process, in which no earlier case has loaded the driver; dlclose is looked up as
    // a library's call to it is bound.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (dlopen(Driver, RTLD_NOW | RTLD_NOLOAD) != nullptr)
                std::_Exit(2);
            void* const handle = dlopen(Driver, RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
                std::_Exit(3);
            const auto close = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "dlclose"));
            close(handle);
            std::_Exit(dlopen(Driver, RTLD_NOW | RTLD_NOLOAD) != nullptr ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace NewLibrariesKeptTests
