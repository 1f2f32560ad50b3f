#include "Velmo/System/ModuleFileInfo.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <string>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace ModuleFileInfoTestLocal
{

using Velmo::GUI::CModuleFileInfo;

TEST(ModuleFileInfoTest, FindsTheModuleOfAnAddress)
{
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();

    // The framework is linked into the test program: it is the module.
    CModuleFileInfo own;
    EXPECT_EQ(program, own.GetPath());
    EXPECT_NE(nullptr, own.GetModule());

    // An address inside a shared library gives that library.
    void* handle = dlopen("libm.so.6", RTLD_NOW);
    ASSERT_NE(nullptr, handle);
    void* symbol = dlsym(handle, "cos");
    ASSERT_NE(nullptr, symbol);
    {
        CModuleFileInfo library(symbol);
        const std::string name = std::filesystem::path(library.GetPath()).filename().string();
        EXPECT_EQ(0u, name.rfind("libm", 0)) << library.GetPath();
        EXPECT_NE(own.GetModule(), library.GetModule());
    }
    dlclose(handle);

    // An address in no module (the stack) gives the main program.
    int local = 0;
    CModuleFileInfo none(&local);
    EXPECT_EQ(program, none.GetPath());
    EXPECT_NE(nullptr, none.GetModule());
}

} // namespace ModuleFileInfoTestLocal
