// The module's thread-local block must fit the room the C library keeps for modules loaded
// later. One of its thread-locals is initial-exec (the audio thread's block flag, so that its
// first access allocates nothing), which puts the whole block in the process's static TLS,
// and a host gets only the part of that room other libraries left: past it, dlopen fails
// with "cannot allocate memory in static TLS block".

#include <gtest/gtest.h>

#include <elf.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace ModuleThreadLocalsLocal
{

// glibc's default for dynamically loaded initial-exec TLS (glibc.rtld.optional_static_tls).
constexpr std::uint64_t RoomKeptForLoadedModules = 512;

// The size of `path`'s PT_TLS segment, 0 when it has none; false when it is not a 64-bit ELF.
bool ThreadLocalBlockSize(const std::string& path, std::uint64_t& size)
{
    std::ifstream file(path, std::ios::binary);
    Elf64_Ehdr header{};
    if (!file.read(reinterpret_cast<char*>(&header), sizeof(header)) ||
        std::string(reinterpret_cast<const char*>(header.e_ident), 4) != "\x7f" "ELF" ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr))
        return false;
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    file.seekg(std::streamoff(header.e_phoff));
    if (!file.read(reinterpret_cast<char*>(segments.data()), std::streamsize(segments.size() * sizeof(Elf64_Phdr))))
        return false;
    size = 0;
    for (const Elf64_Phdr& segment : segments)
        if (segment.p_type == PT_TLS)
            size = segment.p_memsz;
    return true;
}

TEST(ModuleThreadLocals, TheBlockFitsTheRoomKeptForLoadedModules)
{
    std::uint64_t size = 0;
    ASSERT_TRUE(ThreadLocalBlockSize(VHOST_TEST_MODULE, size)) << VHOST_TEST_MODULE;
    EXPECT_LE(size, RoomKeptForLoadedModules)
        << "the module's thread-locals take " << size << " bytes of static TLS: keep large or "
        << "rarely used thread-locals on the heap behind a thread-local pointer";
}

} // namespace ModuleThreadLocalsLocal
