#pragma once

#include <memory>
#include <string>

#include "Velmo/Containers/NamedAttributes.h"

namespace Velmo::GUI
{
class ICursor;
class IKeyEvent;
class IResourcesManager;
} // namespace Velmo::GUI

namespace Velmo::AppEngine
{

class CSkinUIElementsHandler;

// The fixed vocabularies of UI element attributes and the small translations over them.
namespace UIAttributeTables
{

// The index of a system cursor name ("normal", "hand", ..., "open_hand"; exact case); -1
// for any other name.
int FindSystemCursor(const std::string& name);

// The cursor of the "cursor" attribute: "system::" anywhere selects the system cursor named
// after its first occurrence, anything else is a cursor file loaded through `resources`
// (null: the process-wide manager). None (with a warning in the skin's log when the text
// names no cursor) when the attribute is absent or empty.
std::unique_ptr<GUI::ICursor> LoadCursorAttribute(CSkinUIElementsHandler& handler,
                                                  const Containers::IConstNamedAttributes& attributes,
                                                  GUI::IResourcesManager* resources = nullptr);

// The name of a key event's key: the typed character itself for a character, "Enter",
// "Space", ..., "F20" for the named keys, empty for any other code. `buffer` holds the
// character's text (the result points into it until the next call).
const char* KeyToName(const GUI::IKeyEvent& event, std::string& buffer);

// The key filter of key-event objects: "all", or a ";"-separated list of key names.
class CKeysFilter
{
public:
    CKeysFilter() = default;
    explicit CKeysFilter(std::string filterText) : text(std::move(filterText)) {}
    void SetText(std::string filterText) { text = std::move(filterText); }
    const std::string& GetText() const { return text; }
    bool Accepts(const GUI::IKeyEvent& event) const;

private:
    std::string text;
    mutable std::string nameBuffer;
};

// A pen's dash style: 0 solid (absent or unknown), 1 "dash", 2 "dot", 3 "dash_dot",
// 4 "dash_dot_dot".
int ParseDashStyle(const Containers::IConstNamedAttributes& attributes, const char* name);

// Import flags of a nested skin: 0x01 always, 0x02 variables, 0x04 templates, 0x08 defines;
// each unless its "import_..." attribute is "false" or "0".
enum EImportFlags
{
    kImportBase = 0x01,
    kImportVariables = 0x02,
    kImportTemplates = 0x04,
    kImportDefines = 0x08,
};
int GetImportFlags(const Containers::IConstNamedAttributes& attributes);

// The attributes of a nested skin's content: the element's, with "id" suffixed ".content",
// without those that stay with the enclosing element, and mouse-sensitive.
void PrepareContentAttributes(const Containers::IConstNamedAttributes& attributes,
                              Containers::CNamedAttributes& content);

// The file-type filter of dropped files: empty or "*.*" accepts everything; otherwise "*"
// and the path's extension (from its last ".", exact case) must be one of the ","-separated
// items. A drop without a path is refused by a filter.
bool AcceptsFileType(const std::string& filter, const char* path);

} // namespace UIAttributeTables

} // namespace Velmo::AppEngine
