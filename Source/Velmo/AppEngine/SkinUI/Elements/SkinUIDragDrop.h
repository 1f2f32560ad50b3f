#pragma once

// Drag and drop of model objects between skin widgets and from files. While an element is
// parsed its drag source or drop target is made, registered and exposed; a deferred connect
// command resolves the object ids once the model is built and only then adds the source or
// target to the widget. Everything runs on the GUI thread. Owned by the skin model.

#include <string>
#include <vector>

#include "Velmo/AppEngine/SkinUI/Elements/ObjectDataTransfer.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Command.h"
#include "Velmo/GUI/DragDropSourceBase.h"
#include "Velmo/GUI/DragDropTargetBase.h"

namespace Velmo::GUI
{
class IWidgetBase;
}
namespace Velmo::Graphics
{
class I2DGraphics;
}

namespace Velmo::AppEngine
{

namespace SkinUI
{

// A drag source whose capture is held for the time of a drag.
class CModelDragSourceCapture : public GUI::CDragDropSourceBase, public Core::CCapture
{
public:
    int BeginDrag(const Core::C2DPoint& origin, const GUI::IMouseEvent& event) override;
    void EndDrag(int operation) override;
};

// A drop target whose capture is held while a drag is over it.
class CModelDropTargetCapture : public GUI::CDragDropTargetBase, public Core::CCapture
{
public:
    int OnDragEnter(System::IClipboard& data, const GUI::IMouseEvent& event, int allowed) override;
    void OnDragLeave() override;
    int QueryDrop(System::IClipboard& data, const GUI::IMouseEvent& event, int allowed) override;
    int OnDrop(System::IClipboard& data, const GUI::IMouseEvent& event, int allowed) override;
};

// Receives a dropped file for one target object: loads it and writes its path and name into
// strings. Root folders make the path string relative to the root the file lies in.
class CObjectFileDataReceiver : public GUI::IClipboardDataReceiver
{
public:
    CObjectFileDataReceiver();
    GUIActions::CObjectFileLoader& GetLoader() { return loader; }
    // One ',' list of patterns ("*.wav,*.aif"); empty or "*.*" takes every file.
    void SetFileTypes(const char* patterns) { fileTypes = patterns != nullptr ? patterns : ""; }
    // One ',' list of root folders.
    void SetRootPaths(const char* list);
    void SetPathString(DataModel::ICaptureString* string) { pathString = string; }
    void SetNameString(DataModel::ICaptureString* string) { nameString = string; }

    Containers::IConstValueIterator<const char*>* BuildSupportedTypesIterator() const override;
    bool CanLoadData(System::IClipboard& clipboard) override;
    bool LoadData(System::IClipboard& clipboard) override;

    // Whether `patterns` take a file named `path` (exact, case-sensitive extension match).
    static bool AcceptsDroppedFile(const std::string& patterns, const std::string& path);

private:
    bool FirstPath(System::IClipboard& clipboard, std::string& path) const;

    GUIActions::CObjectFileLoader loader;
    std::string fileTypes;
    std::vector<std::string> formats;
    std::vector<std::string> roots;
    DataModel::ICaptureString* pathString = nullptr;
    DataModel::ICaptureString* nameString = nullptr;
};

// The drag allowed-operations mask of a "drag_operations" text: "copy", "move" and "link" in
// any case, ';' separated; other words add nothing.
int ParseDragOperations(const char* text);

// The attributes of drag sources and drop targets. The lists are ";" separated, one entry per
// object in order (an absent or empty list has none); an absent context is empty.
namespace DragDropRules
{
using UIAttributeTables::ERead;
using UIAttributeTables::SAttributeRule;
// A source needs a non-empty id list, a target only the attribute.
inline constexpr SAttributeRule kDragSourceIds{"drag_source_ids", ERead::kText};
inline constexpr SAttributeRule kDragTypes{"drag_applicative_types", ERead::kText};
inline constexpr SAttributeRule kDragContext{"drag_context", ERead::kText};
inline constexpr SAttributeRule kDragOperations{"drag_operations", ERead::kText};
inline constexpr SAttributeRule kResetOnMove{"reset_drag_source_on_move", ERead::kOnUnlessFalse};
inline constexpr SAttributeRule kDropTargetIds{"drop_target_ids", ERead::kText};
inline constexpr SAttributeRule kDropTypes{"drop_applicative_types", ERead::kText};
inline constexpr SAttributeRule kDropFileTypes{"drop_file_types", ERead::kText};
inline constexpr SAttributeRule kDroppedNameStrings{"dropped_file_name_string_ids", ERead::kText};
inline constexpr SAttributeRule kDroppedPathStrings{"dropped_file_path_string_ids", ERead::kText};
inline constexpr SAttributeRule kDroppedRootPaths{"dropped_file_root_paths", ERead::kText};
inline constexpr SAttributeRule kDropContext{"drop_context", ERead::kText};
} // namespace DragDropRules

// What a drag source's attributes say: the objects it drags, their types and context, the
// operations it allows (all when not given) and whether a moved object is reset (unless
// "false" or "0").
struct SDragSourceSettings
{
    std::vector<std::string> ids;
    std::vector<std::string> types;
    std::string context;
    bool hasOperations = false;
    int operations = 0;
    bool resetOnMove = true;
};

// What a drop target's attributes say: per object, its type, the file patterns it takes, the
// strings that receive a dropped file's name and path and its root folders; and the context.
struct SDropTargetSettings
{
    std::vector<std::string> ids, types, fileTypes, nameStrings, pathStrings, rootPaths;
    std::string context;
};

extern const UIAttributeTables::TAttribute<SDragSourceSettings> kDragSourceAttributes[5];
extern const UIAttributeTables::TAttribute<SDropTargetSettings> kDropTargetAttributes[7];

// The drag source step of an element: true when nothing failed. `dragImage` may be null;
// `created`, when given, receives the source (null when the element makes none).
bool ApplyDragSource(CSkinUIElementsHandler& handler, GUI::IWidgetBase* widget,
                     const Containers::IConstNamedAttributes& attributes, Graphics::I2DGraphics* dragImage,
                     CModelDragSourceCapture** created = nullptr);
// The drop target step of an element.
bool ApplyDropTarget(CSkinUIElementsHandler& handler, GUI::IWidgetBase* widget,
                     const Containers::IConstNamedAttributes& attributes, CModelDropTargetCapture** created = nullptr);

} // namespace SkinUI
} // namespace Velmo::AppEngine
