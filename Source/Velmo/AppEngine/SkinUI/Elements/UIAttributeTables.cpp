/*
 * Turns the text attributes of UI elements into cursors, key names, flag words, layout codes and
 * paired values. Fixed vocabularies are arrays whose index is, or leads straight to, the returned
 * code, so the order of their entries is part of the result. Most readers pass a rule to the
 * shared attribute reader and then translate what comes back. The key filter builds on the key
 * naming, lending it a buffer that must outlive the returned pointer. Nothing is cached between
 * calls except that buffer.
 */
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"

#include <cstring>

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/GUI/Cursor.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/ResourcesManager.h"

namespace Velmo::AppEngine::UIAttributeTables
{

namespace
{

// By cursor index.
constexpr const char* systemCursors[] = {"normal", "hand",   "cross",        "wait",          "up",
                                         "size",   "size_h", "size_v",       "size_up_left",  "size_up_right",
                                         "no",     "working", "Ibeam",       "open_hand"};

// By key code, from 1; 0 is the typed character.
constexpr const char* keyNames[] = {
    nullptr, "Enter",    "Space",     "Tab",    "Esc",    "Shift",  "Alt",  "Cmd",  "Ctrl", "ArrowUp",
    "ArrowDown", "ArrowLeft", "ArrowRight", "PgUp", "PgDn", "Insert", "Delete", "Backspace", "F1",  "F2",
    "F3",     "F4",       "F5",        "F6",     "F7",     "F8",     "F9",   "F10",  "F11",  "F12",
    "F13",    "F14",      "F15",       "F16",    "F17",    "F18",    "F19",  "F20"};

// True when `item` is one of the `separator`-separated pieces of `list`.
bool IsListItem(const std::string& list, const std::string& item, char separator)
{
    // Pieces are compared exactly, with no trimming, so "Enter; F1" holds " F1" and not "F1". An
    // empty list still has one piece, the empty string.
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = list.find(separator, start);
        // The length stops the comparison at the separator: in "Tab;Esc" the first piece is 3
        // characters from 0, the next starts at 4 and runs to the end.
        if (list.compare(start, end == std::string::npos ? std::string::npos : end - start, item) == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

} // namespace

// The position found goes unchanged to CreateSystemCursor, so inserting or reordering names
// changes the cursor each one gives; "hand" is 1 and "open_hand" is 13.
int FindSystemCursor(const std::string& name)
{
    for (int i = 0; i < static_cast<int>(std::size(systemCursors)); ++i)
        if (name == systemCursors[i])
            return i;
    return -1;
}

std::unique_ptr<GUI::ICursor> LoadCursorAttribute(CSkinUIElementsHandler& handler,
                                                  const Containers::IConstNamedAttributes& attributes,
                                                  GUI::IResourcesManager* resources)
{
    std::string text;
    // With a parser its answer is final: a null path leaves the text empty, and the raw attribute
    // is not tried instead.
    if (CSkinParser* parser = handler.GetParser())
    {
        // The parser hands over a heap array, which the array form of unique_ptr releases with
        // delete[].
        std::unique_ptr<char[]> path(parser->GetFileAttribute(attributes, Rules::kCursor.name, nullptr, nullptr));
        if (path)
            text = path.get();
    }
    else if (const char* value = ReadText(attributes, Rules::kCursor))
        text = value;
    if (text.empty())
        return nullptr;
    constexpr const char* systemPrefix = "system::";
    if (const std::size_t at = text.find(systemPrefix); at != std::string::npos)
    {
        const std::string name = text.substr(at + std::strlen(systemPrefix));
        const int index = FindSystemCursor(name);
        // An unknown system name ends here with a warning; it is never tried as a file name.
        if (index >= 0)
            return std::unique_ptr<GUI::ICursor>(GUI::CCursor::CreateSystemCursor(index));
        handler.GetModelFactory().LogWarning("'" + name + "': unknown system cursor. Using default cursor instead.");
        return nullptr;
    }
    GUI::IResourcesManager& manager = resources != nullptr ? *resources : GUI::CResourcesManager::GetInstance();
    std::unique_ptr<GUI::ICursor> cursor(manager.LoadCursor(text.c_str()));
    if (!cursor)
        handler.GetModelFactory().LogWarning("'" + text + "': could not load cursor. Using default cursor instead.");
    return cursor;
}

const char* KeyToName(const GUI::IKeyEvent& event, std::string& buffer)
{
    const int code = event.GetKeyCode();
    if (code == 0)
    {
        const char* typed = event.GetText();
        // The text is copied because the returned pointer must not depend on the event; a null
        // text falls back to the single character.
        if (typed != nullptr)
            buffer = typed;
        else
            buffer.assign(1, event.GetCharacter());
        return buffer.c_str();
    }
    // Both bounds matter: the last name, "F20", is at 37, and the null entry at 0 must not be
    // returned.
    if (code > 0 && code < static_cast<int>(std::size(keyNames)))
        return keyNames[code];
    return "";
}

bool CKeysFilter::Accepts(const GUI::IKeyEvent& event) const
{
    // "all" counts when it is the whole filter; in "all;Tab" it is just another piece to compare
    // with.
    if (text == "all")
        return true;
    return IsListItem(text, KeyToName(event, nameBuffer), ';');
}

int ReadDashStyle(const Containers::IConstNamedAttributes& attributes, const SAttributeRule& rule)
{
    const char* value = ReadText(attributes, rule);
    if (value == nullptr)
        return 0;
    constexpr const char* styles[] = {"dash", "dot", "dash_dot", "dash_dot_dot"};
    for (int i = 0; i < static_cast<int>(std::size(styles)); ++i)
        if (std::strcmp(value, styles[i]) == 0)
            return i + 1;
    return 0;
}

int GetImportFlags(const Containers::IConstNamedAttributes& attributes)
{
    static constexpr SFlagAttribute kImports[] = {
        {{"import_variables", ERead::kOnUnlessFalse}, kImportVariables},
        {{"import_defines", ERead::kOnUnlessFalse}, kImportDefines},
        {{"import_templates", ERead::kOnUnlessFalse}, kImportTemplates},
    };
    // With "import_templates" set to "false" and the others absent, this is 0x01 | 0x02 | 0x08 =
    // 0x0B.
    return kImportBase | ReadFlags(kImports, attributes);
}

void PrepareContentAttributes(const Containers::IConstNamedAttributes& attributes,
                              Containers::CNamedAttributes& content)
{
    // The copy must come first, since the later steps override or remove what it brought in. An id
    // "mixer" becomes "mixer.content", which keeps the two ids distinct.
    content = attributes;
    const char* id = ReadText(attributes, ModelAttributes::Rules::kId);
    if (id != nullptr && *id != '\0')
        content.SetValue("id", (std::string(id) + ".content").c_str());
    for (const char* name : {"display", "visible", "opacity", "h_position", "v_position"})
        content.Remove(name);
    // Replaces a value the element gave, even "false".
    content.SetValue("mouse_sensitive", "true");
}

SPairValue ReadPair(const Containers::IConstNamedAttributes& attributes, const SAttributePair& pair)
{
    const SAttributeValue both = ReadAttribute(attributes, pair.both);
    SAttributeRule side = pair.both;
    // The shared value becomes the fallback of both sides, taken from the field that the rule's
    // type fills. With "margin" 8 and "h_margin" 2, the result is 2 horizontally and 8 vertically.
    side.fallback = pair.both.read == ERead::kInt ? both.integer : both.real;
    side.name = pair.horizontal;
    SPairValue value;
    value.horizontal = ReadAttribute(attributes, side);
    side.name = pair.vertical;
    value.vertical = ReadAttribute(attributes, side);
    return value;
}

int ReadLayoutType(const Containers::IConstNamedAttributes& attributes)
{
    static constexpr SKeyword kTypes[] = {{"row", 0}, {"layer_stack", 2}};
    static constexpr SAttributeRule kLayoutType{
        .name = "layout_type", .read = ERead::kKeyword, .fallback = 1, .keywords = kTypes};
    return ReadInt(attributes, kLayoutType);
}

Core::CColor ReadColor(const Containers::IConstNamedAttributes& attributes, const SAttributeRule& rule,
                       const Core::CColor& fallback)
{
    // Just the rule's name is used here; the caller's colour takes the place of the rule's own
    // fallback.
    return attributes.GetColor(rule.name, fallback);
}

SElementExposure OpenElementExposure(CSkinUIElementsHandler& handler,
                                     const Containers::IConstNamedAttributes& attributes)
{
    // The qualifier picks the namespace-level function that takes a factory, not this one of the
    // same name that takes the handler.
    return AppEngine::OpenElementExposure(handler.GetModelFactory(), attributes);
}

} // namespace Velmo::AppEngine::UIAttributeTables
