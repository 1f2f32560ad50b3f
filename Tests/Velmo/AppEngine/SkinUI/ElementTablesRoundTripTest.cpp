// The element families' tables read from XML through the round-trip helper: each row's default
// given as text changes nothing, another value changes only the row's own place.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AttributeTableRoundTrip.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIDragDrop.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUILayout.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIFontAttributes.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUITextImage.h"

namespace
{

using namespace Velmo;
using Tests::AttributeProbe;

// The leading count keeps lists apart that would otherwise read the same: an empty list gives "0",
// a list with one empty string "1|", and the items a and b give "2|a|b", while a single item "a|b"
// gives "1|a|b".
std::string Joined(const std::vector<std::string>& items)
{
    std::string text = std::to_string(items.size());
    for (const std::string& item : items)
        text += "|" + item;
    return text;
}

// The helper gets the attribute table, a function that makes default settings, and a probe that
// turns settings into text per attribute name. A new row in the table needs its own line in the
// probe, or its effect cannot be seen here.
TEST(ElementTablesRoundTrip, DragSource)
{
    using AppEngine::SkinUI::SDragSourceSettings;
    Tests::ExpectTableRoundTrip<SDragSourceSettings>(
        AppEngine::SkinUI::kDragSourceAttributes, [] { return SDragSourceSettings(); },
        [](const SDragSourceSettings& s) {
            // The keys are the XML attribute names, the values the fields they should reach, so a
            // row that writes into the wrong field shows up under another name. Operations are
            // shown with their flag, so "1:0" (given as 0) differs from "0:0" (not given).
            return AttributeProbe{
                {"drag_source_ids", Joined(s.ids)},
                {"drag_applicative_types", Joined(s.types)},
                {"drag_context", s.context},
                {"drag_operations", std::to_string(s.hasOperations) + ":" + std::to_string(s.operations)},
                {"reset_drag_source_on_move", std::to_string(s.resetOnMove)}};
        });
}

TEST(ElementTablesRoundTrip, DropTarget)
{
    using AppEngine::SkinUI::SDropTargetSettings;
    Tests::ExpectTableRoundTrip<SDropTargetSettings>(
        AppEngine::SkinUI::kDropTargetAttributes, [] { return SDropTargetSettings(); },
        [](const SDropTargetSettings& s) {
            // Names, paths and root paths of dropped files are separate lists of the same type;
            // the compiler would not notice two of them swapped, but the probe does.
            return AttributeProbe{{"drop_target_ids", Joined(s.ids)},
                                  {"drop_applicative_types", Joined(s.types)},
                                  {"drop_file_types", Joined(s.fileTypes)},
                                  {"dropped_file_name_string_ids", Joined(s.nameStrings)},
                                  {"dropped_file_path_string_ids", Joined(s.pathStrings)},
                                  {"dropped_file_root_paths", Joined(s.rootPaths)},
                                  {"drop_context", s.context}};
        });
}

TEST(ElementTablesRoundTrip, SkinHostInfo)
{
    using AppEngine::SkinUI::SSkinHostInfo;
    Tests::ExpectTableRoundTrip<SSkinHostInfo>(
        AppEngine::SkinUI::kSkinHostInfoAttributes, [] { return SSkinHostInfo(); },
        [](const SSkinHostInfo& s) {
            // The flag in front of the log path tells an attribute given as empty text ("1:") from
            // one that is not there ("0:").
            return AttributeProbe{{"name", s.name},
                                  {"author", s.author},
                                  {"comment", s.comment},
                                  {"language_version", s.languageVersion},
                                  {"log_file_path", std::to_string(s.hasLogFilePath) + ":" + s.logFilePath},
                                  {"refresh_priority", std::to_string(s.refreshPriority)}};
        });
}

TEST(ElementTablesRoundTrip, LayoutCell)
{
    using AppEngine::SkinUI::SLayoutCellSettings;
    Tests::ExpectTableRoundTrip<SLayoutCellSettings>(
        AppEngine::SkinUI::kLayoutCellAttributes, [] { return SLayoutCellSettings(); },
        [](const SLayoutCellSettings& s) {
            // Offsets, minimum and maximum sizes each come as a horizontal and vertical pair of
            // plain numbers, so every one is listed by itself to catch a row that points at its
            // neighbour.
            return AttributeProbe{{"internal_h_align", std::to_string(s.internalHAlign)},
                                  {"internal_v_align", std::to_string(s.internalVAlign)},
                                  {"display", std::to_string(s.display)},
                                  {"h_offset", std::to_string(s.hOffset)},
                                  {"v_offset", std::to_string(s.vOffset)},
                                  {"min_width", std::to_string(s.minWidth)},
                                  {"min_height", std::to_string(s.minHeight)},
                                  {"max_width", std::to_string(s.maxWidth)},
                                  {"max_height", std::to_string(s.maxHeight)}};
        });
}

TEST(ElementTablesRoundTrip, LayoutOptions)
{
    using AppEngine::SkinUI::SLayoutOptionsSettings;
    Tests::ExpectTableRoundTrip<SLayoutOptionsSettings>(
        AppEngine::SkinUI::kLayoutOptionsAttributes, [] { return SLayoutOptionsSettings(); },
        [](const SLayoutOptionsSettings& s) {
            // A position of 0 is a real position, so each coordinate is read together with the
            // flag that says it was given. The attribute "flex" ends up in the field stretch.
            return AttributeProbe{{"h_align", std::to_string(s.hAlign)},
                                  {"v_align", std::to_string(s.vAlign)},
                                  {"h_position", std::to_string(s.hasX) + ":" + std::to_string(s.x)},
                                  {"v_position", std::to_string(s.hasY) + ":" + std::to_string(s.y)},
                                  {"flex", std::to_string(s.stretch)}};
        });
}

TEST(ElementTablesRoundTrip, FontStyle)
{
    using AppEngine::SkinUI::SFontStyleSettings;
    Tests::ExpectTableRoundTrip<SFontStyleSettings>(
        AppEngine::SkinUI::kFontStyleAttributes, [] { return SFontStyleSettings(); },
        [](const SFontStyleSettings& s) {
            // Two attribute names differ from their fields here: text_decoration sets underline
            // and font_style sets italic, so the pairs cannot be checked by name alone.
            return AttributeProbe{{"font_weight", std::to_string(s.weight)},
                                  {"text_decoration", std::to_string(s.underline)},
                                  {"font_style", std::to_string(s.italic)},
                                  {"font_quality", std::to_string(s.quality)}};
        });
}

TEST(ElementTablesRoundTrip, TextFormat)
{
    using AppEngine::SkinUI::STextFormatSettings;
    Tests::ExpectTableRoundTrip<STextFormatSettings>(
        AppEngine::SkinUI::kTextFormatAttributes, [] { return STextFormatSettings(); },
        [](const STextFormatSettings& s) {
            // The horizontal and vertical alignment of the text are separate from the h_align and
            // v_align of the layout options, which belong to another table and another settings
            // type.
            return AttributeProbe{
                {"text_transform", std::to_string(s.transform)}, {"fit_text", std::to_string(s.fit)},
                {"multiline", std::to_string(s.multiline)},      {"word_break", std::to_string(s.wordBreak)},
                {"text_h_align", std::to_string(s.hAlign)},      {"text_v_align", std::to_string(s.vAlign)}};
        });
}

} // namespace
