// Every reader of user files on what a user (or a hostile folder) can name in place of a file:
// a FIFO with no writer, a folder, an endless device and a loop of links. Each reader runs in
// a child process with a time-out, so a reader that blocks or reads forever fails the case
// instead of hanging the suite; each must refuse the file.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "Support/TemporaryFolder.h"
#include "Velmo/Audio/AudioFile.h"
#include "Velmo/Audio/AudioFileSource.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPresetFile.h"
#include "Velmo/GUI/CursorFile.h"
#include "Velmo/Graphics/ImageFiles.h"
#include "Velmo/Graphics/PNGDecoder.h"
#include "Velmo/Graphics/SVGImage.h"
#include "Velmo/Serialization/XmlDataObject.h"
#include "Velmo/System/RegularFile.h"

namespace Velmo::Tests
{
namespace
{

struct Reader
{
    const char* name;
    // True when the reader refused the file.
    std::function<bool(const char*)> refuses;
};

const Reader Readers[] = {
    {"regular-file opener", [](const char* p) { return System::OpenRegularFile(p, "file") < 0; }},
    {"PNG decoder",
     [](const char* p) {
         Graphics::PNGPixels pixels;
         return !Graphics::DecodePNGFile(p, pixels);
     }},
    {"PNG picture", [](const char* p) { return Graphics::LoadPNGFile(p, nullptr) == nullptr; }},
    {"BMP picture", [](const char* p) { return Graphics::LoadBitmapFile(p, nullptr) == nullptr; }},
    {"SVG picture", [](const char* p) { return Graphics::LoadSVGImageFile(p) == nullptr; }},
    {"cursor", [](const char* p) { return GUI::LoadCursorFile(p) == nullptr; }},
    // The effect is never reached for a file that is refused at its opening.
    {"FXP/FXB preset", [](const char* p) { return !Audio::VSTHost::CVSTPresetFile(nullptr).Load(p); }},
    {"audio file", [](const char* p) { return Audio::LoadAudioFile(p, 0.0, nullptr, 1) == nullptr; }},
    {"audio stream",
     [](const char* p) {
         Audio::CAudioFileSource source;
         return !source.Open(p);
     }},
    {"XML document", [](const char* p) {
         return !Serialization::CXmlDataObject("Settings", Serialization::CXmlBaseDataObject::ModeAttributes)
                     .LoadFile(p);
     }},
};

TEST(UserFileReaders, RefuseSpecialFilesWithoutBlocking)
{
    const CTemporaryFolder folder;
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder");
    std::filesystem::create_symlink("loop-b", folder / "loop-a");
    std::filesystem::create_symlink("loop-a", folder / "loop-b");
    const std::string specials[] = {folder / "pipe", folder / "folder", "/dev/zero", folder / "loop-a"};

    for (const Reader& reader : Readers)
        for (const std::string& path : specials)
        {
            SCOPED_TRACE(std::string(reader.name) + " on " + path);
            // Killed by the alarm when it blocks or reads without end.
            EXPECT_EXIT(
                {
                    alarm(10);
                    std::_Exit(reader.refuses(path.c_str()) ? 0 : 1);
                },
                ::testing::ExitedWithCode(0), "");
        }
}

} // namespace
} // namespace Velmo::Tests
