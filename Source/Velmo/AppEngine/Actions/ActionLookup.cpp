/*
 * Finds model objects by id for custom actions and prepares the text those actions read.
 * GetInterfaceById is the untyped core beneath the header's lookup templates, and SplitAll also
 * serves their id lists. RootPaths combines SplitAll with NormalizedPath.
 */
#include "Velmo/AppEngine/Actions/ActionLookup.h"

#include <cstring>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::AppEngine
{

void* GetInterfaceById(IAppModelConnect& model, const char* id, Core::IMessageLog* log, const char* typeWord,
                       const char* interfaceId)
{
    // A null id is looked up, and named in the log, as the empty string.
    const char* name = id != nullptr ? id : "";
    Runtime::IDynamicObject* object = model.GetObject(name);
    if (object == nullptr)
    {
        if (log != nullptr)
            log->LogMessage(Core::IMessageLog::MessageError,
                            (std::string(name) + ": Unknown identifier (object does not exist).").c_str(), 0);
        return nullptr;
    }
    // The templates cast this untyped pointer straight to their interface type, so interfaceId
    // must belong to that same type.
    void* result = object->GetInterface(interfaceId);
    if (result == nullptr && log != nullptr)
        log->LogMessage(Core::IMessageLog::MessageError,
                        (std::string(name) + ": Unknown " + (typeWord != nullptr ? typeWord : "") +
                         " identifier (wrong object type).")
                            .c_str(),
                        0);
    return result;
}

// N separators give N + 1 pieces: "a;;b" gives "a", "" and "b", and "a;" gives "a" and "".
std::vector<std::string> SplitAll(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find(separator, start);
        if (end == std::string::npos)
        {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<std::string> RootPaths(const std::string& list)
{
    std::vector<std::string> roots;
    for (const std::string& part : SplitAll(NormalizedPath(list), ';'))
    {
        // Emptiness is tested after normalising, so a piece that normalises to nothing is dropped
        // too.
        std::string root = NormalizedPath(part);
        if (!root.empty())
            roots.push_back(std::move(root));
    }
    return roots;
}

// Both null cases are caught because a std::string must not be built from a null pointer.
std::string TextOf(const DataModel::IConstCaptureString* text)
{
    const char* value = text != nullptr ? text->GetValue() : nullptr;
    return value != nullptr ? value : "";
}

std::string NormalizedPath(const std::string& path)
{
    // Normalised in place on a copy; the argument stays unchanged.
    Core::CCharString text(path.c_str());
    System::NormalizePath(text);
    return text.GetCString() != nullptr ? text.GetCString() : "";
}

} // namespace Velmo::AppEngine
