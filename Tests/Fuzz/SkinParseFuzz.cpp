// Feeds arbitrary text to the skin parser as a skin document (through the expanded-XML
// writer, so every element that survives the directives is also printed). Whatever the
// text, the run ends, and the same parser then reads a fixed small skin exactly as a fresh
// one would: a failed document leaves nothing behind.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Platform/Shell/KnownFolders.h"
#include "Velmo/AppEngine/Parser/SkinParserToXmlString.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace
{

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

const char* const probe = "<skin><VARIABLE id='v' value='1'/><TEMPLATE id='T'><t a='$p$$v$'/></TEMPLATE>"
                          "<T p='x'/><REPEAT count='2'><r i='$index$'/></REPEAT></skin>";
const char* const probeOutput = "<skin>\n<t a=\"x1\">\n</t>\n<r i=\"0\">\n</r>\n<r i=\"1\">\n</r>\n</skin>\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The system variables ask for the documents folder, which is created when missing.
    static const std::string root = (std::filesystem::temp_directory_path() / "velmo-fuzz-skinparse").string();
    std::filesystem::create_directories(root);
    Velmo::Platform::SetKnownFoldersRoot(root.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Velmo::CoreUtilities::CMemMessageLog log;
    Velmo::AppEngine::CSkinParserToXmlString parser(&log);
    parser.reportUnhandledTags = false;
    parser.SetExpansionLimit(20000);
    if (size > 0 && (data[0] & 1) != 0)
        parser.SetRootElementName("skin");
    parser.ParseString(text.c_str());

    parser.SetRootElementName("");
    parser.ClearOutput();
    log.ClearMessages();
    Check(parser.ParseString(probe));
    Check(std::strcmp(parser.GetOutput(), probeOutput) == 0);
    Check(log.GetEntries().empty());
    return 0;
}
