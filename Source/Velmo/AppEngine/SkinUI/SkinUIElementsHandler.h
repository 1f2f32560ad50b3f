#pragma once

#include <cstdint>
#include <deque>
#include <vector>
#include <initializer_list>
#include <list>
#include <memory>
#include <string>

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinUI/SkinWidgetOpenList.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Command.h"

namespace Velmo::Core
{
class IMessageLog;
}
namespace Velmo::Graphics
{
class IFont;
class IGraphicResourcesManager;
} // namespace Velmo::Graphics
namespace Velmo::Layout
{
class ILayoutCell;
class IGroupLayoutCell;
class CTableLayoutCell;
} // namespace Velmo::Layout
namespace Velmo::GUI
{
class IWindow;
class IWidget;
class ILightWidget;
} // namespace Velmo::GUI

namespace Velmo::AppEngine
{

class CSkinParser;
class ISkinUI;
class CWindowController;
class CCustomWidgetParser;
class CCustomWidgetFactoryEntry;
class ICustomWidgetFactory;

// The UI elements handler of one skin (or one collection item): it embeds the model factory
// that handles the model tags, and keeps the stacks in which the UI tags build windows,
// widgets and layout cells. Each stack falls back to the root state's field when empty.
// Loading thread only; not copyable.
class CSkinUIElementsHandler
{
public:
    // A font in effect: the shared font and its size mode.
    struct SFontEntry
    {
        std::shared_ptr<Graphics::IFont> font;
        int sizeMode = 0;
    };

    // One level of the widget stack: window, native widget, light widget and a reference
    // carried down to children.
    struct SWidgetEntry
    {
        GUI::IWindow* window = nullptr;
        GUI::IWidget* widget = nullptr;
        GUI::ILightWidget* lightWidget = nullptr;
        void* auxiliary = nullptr;
        bool operator==(const SWidgetEntry&) const = default;
    };

    // The last window, native widget and light widget created inside an element, and a
    // fourth reference copied unchanged.
    struct SCreationRecord
    {
        GUI::IWindow* lastWindow = nullptr;
        GUI::IWidget* lastWidget = nullptr;
        GUI::ILightWidget* lastLightWidget = nullptr;
        void* fourth = nullptr;
        bool operator==(const SCreationRecord&) const = default;
    };

    // The state a handler starts from: the hosting widget's, or the one saved at a
    // COLLECTION, FOREACH or sub-skin element.
    class CHandlerState
    {
    public:
        Layout::ILayoutCell* rootCell = nullptr;
        Layout::IGroupLayoutCell* rootGroup = nullptr;
        Layout::CTableLayoutCell* rootTable = nullptr;
        Layout::IGroupLayoutCell* rootTableGroup = nullptr;
        GUI::IWindow* window = nullptr;
        GUI::IWidget* widget = nullptr;
        GUI::ILightWidget* lightWidget = nullptr;
        void* auxiliary = nullptr;
        SCreationRecord creationRecord;
        void* parent3D = nullptr;
        void* current3D = nullptr;
        ISkinWidgetOpenList* openList = nullptr;
        std::shared_ptr<Graphics::IFont> font;
        int fontSizeMode = 0;
        double fontEscapement = 0.0;
        std::uint32_t textColor = 0;
        bool lightMode = true; // light widgets may share their parent's native window
    };

    using PostOpenCommand = Core::TIReturnCommand<bool>;

    // `registerHandlers`: the UI tags' handlers go to the parser now, for an owner that plays
    // content through the parser as it is; an owner whose every parse is a pass that registers
    // its own handlers first (CSkinUIFactory) leaves them out.
    CSkinUIElementsHandler(Core::IMessageLog* log, CSkinParser* parser, ISkinUI* skinUI,
                           Graphics::IGraphicResourcesManager* resources, ISkinUI* parentSkinUI,
                           bool registerHandlers = true);
    CSkinUIElementsHandler(const CSkinUIElementsHandler&) = delete;
    CSkinUIElementsHandler& operator=(const CSkinUIElementsHandler&) = delete;
    ~CSkinUIElementsHandler();

    // The UI tags' handlers of the pre-parse and of the main pass, registered with the parser.
    // These, the custom widget registrations, the constructor and the destructor are defined in
    // SkinUIElementRegistry.cpp, the one unit that includes the element families.
    void RegisterPreParseHandlers();
    void RegisterUIElementHandlers();
    // A widget tag of the host application, handled from the next registration on (the
    // factory destroyed with the handler when ownership is 1); true.
    bool RegisterCustomWidgetFactory(const char* tagName, ICustomWidgetFactory* factory, int ownership);
    bool RegisterCustomWidgetFactory(const char* tagName, std::shared_ptr<ICustomWidgetFactory> factory);
    const std::list<std::unique_ptr<CCustomWidgetFactoryEntry>>& GetCustomWidgetFactories() const
    {
        return customWidgets;
    }
    // Empties every stack and the post-open commands and resets the model factory.
    void Reset();
    void SetRootLayoutEnabled(bool enabled) { rootLayoutEnabled = enabled; }
    void SetRootState(const CHandlerState& state);
    // The SKIN element's "light_mode": whether widgets share their parent's native window.
    void SetLightMode(bool lightMode) { rootState.lightMode = lightMode; }
    const CHandlerState& GetRootState() const { return rootState; }
    // The cell the skin's top-level elements go into (null: each makes a root cell of its own).
    void SetRootCell(Layout::ILayoutCell* cell);
    // The current state as a record to start a collection item or a sub-skin from.
    CHandlerState SaveState() const;
    double GetPixelScaleFactor() const;
    void SetPixelScaleFactor(double factor) { pixelScaleFactor = factor; }
    // The element scaling alone, without the current cell's scale.
    double GetElementScaleFactor() const { return pixelScaleFactor; }
    bool IsTopLevel() const { return topLevel; }
    void SetTopLevel(bool value) { topLevel = value; }
    // Builds into the model factory and mirrors the flag for the UI side.
    void SetPartialBuild(bool partial);
    bool IsPartialBuild() const { return partialBuild; }
    // The model side of a skin's start: the model factory's MODEL handling on the same
    // attributes (`nestedModel` for a collection item built in its partial mode).
    bool BeginSkinModel(const Containers::IConstNamedAttributes& attributes, bool nestedModel);

    // Completion of a skin or of a collection item.
    bool FinishParsing();
    // Takes over a command run once at completion, after the model build.
    void AddPostOpenCommand(PostOpenCommand* command);
    // Layout cells made while no cell was current (a separate window's content, ...).
    void AddFurtherRootCell(Layout::ILayoutCell* cell);

    // Stacks (top entry, else the root state's field).
    Layout::ILayoutCell* GetCurrentCell() const;
    Layout::CTableLayoutCell* GetCurrentTable() const;
    SWidgetEntry GetCurrentWidgetEntry() const;
    SCreationRecord GetCurrentCreationRecord() const;
    SFontEntry GetCurrentFont() const;
    double GetCurrentFontEscapement() const;
    std::uint32_t GetCurrentTextColor() const;
    ISkinWidgetOpenList* GetCurrentOpenList();
    void* GetCurrent3DObject() const { return current3D; }
    void* GetCurrentMenuItem() const { return menuItems.empty() ? nullptr : menuItems.back(); }

    // Pushes of one level (start handlers).
    void PushCell(Layout::ILayoutCell* cell, const SFontEntry& font, double escapement, std::uint32_t color);
    void PushTable(Layout::CTableLayoutCell* table) { tables.push_back(table); }
    // One level of inherited font, escapement and text colour without a cell (TABLE_ROW, and
    // the prologue of widget elements before their cell is pushed).
    void PushInheritedState(const SFontEntry& font, double escapement, std::uint32_t color)
    {
        fonts.push_back(font);
        fontEscapements.push_back(escapement);
        textColors.push_back(color);
    }
    void PopInheritedState() { EndTableRow(); }
    void PushWidgetEntry(const SWidgetEntry& entry);
    // The tooltip later TOOLTIP elements of the current widget share (its fourth reference).
    void SetCurrentTooltip(void* tooltip)
    {
        if (!widgets.empty())
            widgets.back().auxiliary = tooltip;
    }
    void Push3DParent(void* object);
    void PushMenuItem(void* item) { menuItems.push_back(item); }
    void PushOpenList(ISkinWidgetOpenList* list) { openLists.push_back(list); }
    void SetCurrentPopupMenu(void* menu) { popupMenu = menu; }
    void* GetCurrentPopupMenu() const { return popupMenu; }

    // Pops of one level (end handlers); a pop of an empty stack does nothing.
    void PopCellEntry();
    void PopWidgetEntry();
    void Pop3DParent();

    // End handlers.
    bool EndLayoutCell();
    bool EndTable();
    bool EndTableRow();
    bool EndWidget();
    bool EndWindow();
    bool EndTooltip();
    bool EndPopupMenu();
    bool EndMenuItem();
    bool EndView3D();
    bool End3DObject();
    bool EndCollection();
    bool EndForEach();
    // "svg": the start records the content; the end draws it (defined in SkinUISvg.cpp).
    bool StartSvg(const Containers::IConstNamedAttributes& attributes);
    bool EndSvg();

    // Pre-parse handlers: they only record the names the skin refers to into the model's
    // object filter (and the "requires" names into its script filter), and pre-parse
    // sub-skins so that their names reach this skin.
    bool PreParseSubSkinWidget(const Containers::IConstNamedAttributes& attributes);
    bool PreParseSubSkinWindow(const Containers::IConstNamedAttributes& attributes);
    bool PreParseWidget(const Containers::IConstNamedAttributes& attributes);
    bool PreParseCanvas(const Containers::IConstNamedAttributes& attributes);
    bool PreParseStringWidget(const Containers::IConstNamedAttributes& attributes);
    bool PreParseParamWidget(const Containers::IConstNamedAttributes& attributes);
    bool PreParseParamMenuButton(const Containers::IConstNamedAttributes& attributes);
    bool PreParseXYZParamWidget(const Containers::IConstNamedAttributes& attributes);
    bool PreParseZoomSelectPad(const Containers::IConstNamedAttributes& attributes);
    bool PreParseParamInfoViewer(const Containers::IConstNamedAttributes& attributes);
    bool PreParseGrid(const Containers::IConstNamedAttributes& attributes);
    bool PreParseCurveViewer(const Containers::IConstNamedAttributes& attributes);
    bool PreParseXYCurvesViewer(const Containers::IConstNamedAttributes& attributes);
    bool PreParseSurfaceViewer(const Containers::IConstNamedAttributes& attributes);
    bool PreParseActionButton(const Containers::IConstNamedAttributes& attributes);
    bool PreParseMenuItem(const Containers::IConstNamedAttributes& attributes);
    bool PreParseFileSelectMenu(const Containers::IConstNamedAttributes& attributes);
    bool PreParseView3D(const Containers::IConstNamedAttributes& attributes);
    bool PreParseRequires(const Containers::IConstNamedAttributes& attributes);

    // Queues the binding of `control` to the model object that the text rule's attribute
    // names (under prefix, see SkinUI::ConnectAttributeName), made when the model is built and
    // undone when the skin unloads (defined in SkinUIConnections.h).
    template <class TControl, class TObject>
    void ConnectByRef(const ModelAttributes::SAttributeRule& rule, TControl& control,
                      const Containers::IConstNamedAttributes& attributes, const char* prefix);
    // The same for an attribute given by name (read as text).
    template <class TControl, class TObject>
    void ConnectByRef(const char* attributeName, TControl& control, const Containers::IConstNamedAttributes& attributes,
                      const char* prefix)
    {
        ConnectByRef<TControl, TObject>({attributeName, ModelAttributes::ERead::kText}, control, attributes, prefix);
    }

    CSkinModelFactory& GetModelFactory() { return modelFactory; }
    CSkinParser* GetParser() const { return parser; }
    ISkinUI* GetSkinUI() const { return skinUI; }
    ISkinUI* GetParentSkinUI() const { return parentSkinUI; }
    Graphics::IGraphicResourcesManager* GetGraphicResources() const { return graphicResources; }
    // The list that receives open commands when no window or root state gives one.
    SkinUI::CWidgetOpenList& GetDefaultOpenList() { return defaultOpenList; }
    // The list handed on at completion, through which the skin's windows open.
    ISkinWidgetOpenList* GetCompletedOpenList() const { return completedOpenList; }
    std::size_t GetPostOpenCommandCount() const { return postOpenCommands.size(); }
    std::size_t GetCellDepth() const { return cells.size(); }
    // The cells this handler entered into the root state's cell (not owned: the root's
    // group owns them), in the order entered.
    const std::vector<Layout::ILayoutCell*>& GetTopLevelCells() const { return topLevelCells; }
    std::size_t GetWidgetDepth() const { return widgets.size(); }
    std::size_t GetCreationRecordDepth() const { return creationRecords.size(); }

private:
    void LogInfo(const char* text) const;
    // The drag and drop names most pre-parse handlers record; true.
    bool RecordDragAndDrop(const Containers::IConstNamedAttributes& attributes);
    // The ids the rules' attributes name, each rule under each of `prefixes` (the axes' "x_" ...).
    void RecordIds(const Containers::IConstNamedAttributes& attributes,
                   std::initializer_list<const ModelAttributes::SAttributeRule*> rules,
                   std::initializer_list<const char*> prefixes = {""});
    // The item factory of the recorded content of a COLLECTION or FOREACH; null without content
    // (defined in SkinUICollectionItemFactory.cpp, beside the factory it makes).
    ISkinCollectionItemFactory* TakeItemFactory();

    bool topLevel = false;
    double pixelScaleFactor = 1.0;
    CSkinParser* parser;
    std::deque<Layout::ILayoutCell*> cells;
    std::vector<Layout::ILayoutCell*> topLevelCells;
    std::deque<Layout::CTableLayoutCell*> tables;
    std::deque<void*> parents3D;
    std::deque<SWidgetEntry> widgets;
    std::deque<SCreationRecord> creationRecords;
    std::deque<SFontEntry> fonts;
    std::deque<double> fontEscapements;
    std::deque<std::uint32_t> textColors;
    std::deque<void*> menuItems;
    std::deque<ISkinWidgetOpenList*> openLists;
    void* current3D = nullptr;
    void* popupMenu = nullptr;
    Core::IMessageLog* messageLog;
    Graphics::IGraphicResourcesManager* graphicResources;
    CSkinModelFactory modelFactory;
    ISkinUI* skinUI;
    ISkinUI* parentSkinUI;
    bool rootLayoutEnabled = true;
    CHandlerState rootState;
    CWindowController* currentWindowController = nullptr;
    std::list<std::unique_ptr<PostOpenCommand>> postOpenCommands;
    std::list<Layout::ILayoutCell*> furtherRootCells;
    Containers::CNamedAttributes svgAttributes;
    bool partialBuild = false;
    SkinUI::CWidgetOpenList defaultOpenList;
    ISkinWidgetOpenList* completedOpenList = nullptr;
    std::list<std::unique_ptr<CCustomWidgetFactoryEntry>> customWidgets;
};

} // namespace Velmo::AppEngine
