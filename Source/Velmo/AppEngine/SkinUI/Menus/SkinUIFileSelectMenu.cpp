/*
 * Builds the menu of a FILE_SELECT_MENU element in two stages. While the skin is parsed, the start
 * handler creates a popup or sub-menu and the CDirectoryMenuBuilder that fills it, enters the
 * objects named after the id in the skin model, and pushes a holder so that nested items find the
 * builder's extra items. Lookups by id wait in the factory's link commands. Their order matters:
 * the sub-menu's own item, the builder's bindings, the holder, the nested items, and last the
 * command queued at the end tag, which does the first listing.
 */
#include "Velmo/AppEngine/SkinUI/Menus/SkinUIFileSelectMenu.h"

#include <string>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/Menus/DirectoryMenuBuilder.h"
#include "Velmo/AppEngine/SkinUI/Menus/SkinUIMenus.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/MenuBase.h"
#include "Velmo/GUI/WindowFunctions.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

// The menus-stack entry of a FILE_SELECT_MENU: children go into the builder's extra items.
// It adds nothing itself (it has neither a menu nor a parent item).
class CFileSelectMenuHolder : public CMenuItemConnect
{
public:
    CFileSelectMenuHolder(const Containers::IConstNamedAttributes& attributes, CSkinModelFactory& factory,
                          CDirectoryMenuBuilder& builder, bool scanOnLoad)
        : CMenuItemConnect(attributes, false, nullptr, nullptr, factory), builder(builder), scanOnLoad(scanOnLoad)
    {
        // Nested items ask their parent for GetSubMenu when they are linked, so this pointer is
        // what routes them to the builder. The holder's own Execute finds no target and returns
        // before the step that would hand a sub-menu over to a menu.
        SetSubMenu(&builder.GetExtraItems());
    }
    CDirectoryMenuBuilder& builder;
    bool scanOnLoad;
};

// The end of the builder's part in the load: the scan on load, when asked for, reports to the
// load's log; later refreshes (each time the menu is listed again) report to the diagnostic
// log, so that they never turn up in the report of the next load.
class CRefreshCommand : public Core::TIReturnCommand<bool>
{
public:
    CRefreshCommand(CDirectoryMenuBuilder& builder, bool scan) : builder(builder), scan(scan) {}
    bool Execute() override
    {
        if (scan)
            builder.Refresh();
        // Cleared even when no scan was asked for, since the Refresh action can run long after the
        // load.
        builder.SetMessageLog(nullptr);
        return true;
    }

private:
    CDirectoryMenuBuilder& builder;
    bool scan;
};

// Binds one of the builder's model objects by id in the linking phase.
class CBuilderConnect : public Core::TIReturnCommand<bool>
{
public:
    enum EWhat
    {
        FilePath,
        FileName,
        RootIndex
    };
    CBuilderConnect(CSkinModelFactory& factory, CDirectoryMenuBuilder& builder, EWhat what, std::string id)
        : factory(factory), builder(builder), what(what), id(std::move(id))
    {
    }
    bool Execute() override
    {
        IAppObjectsDictionary* objects = factory.GetObjectsDictionary();
        if (objects == nullptr)
            return false;
        if (what == RootIndex)
        {
            // The result goes to the builder even when the lookup fails: it then gets null and the
            // command reports false. The file path and name below follow the same rule.
            DataModel::ICaptureParam* param = GetParamById(*objects, id.c_str(), true);
            builder.SetRootIndexParam(param);
            return param != nullptr;
        }
        DataModel::ICaptureString* string = GetStringById(*objects, id.c_str(), true);
        if (what == FilePath)
            builder.SetFilePathString(string);
        else
            builder.SetFileNameString(string);
        return string != nullptr;
    }

private:
    CSkinModelFactory& factory;
    CDirectoryMenuBuilder& builder;
    EWhat what;
    std::string id;
};

// Shows a popup menu at the mouse position over the object it was created for.
class CShowPopupCommand : public Core::ICommand
{
public:
    explicit CShowPopupCommand(CPopupMenuWidget& popup) : popup(popup) {}
    void Execute() override
    {
        GUI::IObject* anchor = popup.GetParentLightWidget();
        if (anchor == nullptr)
            anchor = popup.GetParentWidget();
        if (anchor == nullptr)
            anchor = popup.GetParentWindow();
        if (anchor != nullptr)
            popup.GetMenu().PopupAt(*anchor, GUI::GetCursorPosition());
    }

private:
    CPopupMenuWidget& popup;
};

// Runs when the element closes, after the connects of the nested items were queued, so its refresh
// command comes behind them. The dynamic_cast gives null for the null entry pushed by a start that
// found no model. No refresh is queued then, but the level is still popped, which keeps pushes and
// pops paired.
class CFileMenuEndCommand : public CSkinParser::EndCommand
{
public:
    explicit CFileMenuEndCommand(CSkinUIElementsHandler& handler) : handler(handler) {}
    bool Execute() override
    {
        auto* item = static_cast<CMenuItemConnect*>(handler.GetCurrentMenuItem());
        if (auto* holder = dynamic_cast<CFileSelectMenuHolder*>(item); holder != nullptr)
            handler.GetModelFactory().AddLinkCommand(new CRefreshCommand(holder->builder, holder->scanOnLoad));
        return handler.EndMenuItem();
    }

private:
    CSkinUIElementsHandler& handler;
};

} // namespace

// Creates the objects at the start tag and queues what has to wait for linking. When the model
// refuses one of the exposed objects, the result becomes false but the work goes on, so the holder
// is still pushed and the end command finds it.
bool StartFileSelectMenu(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes)
{
    CSkinModelFactory& factory = handler.GetModelFactory();
    ISkinModel* model = factory.GetSkinModel();
    if (model == nullptr)
    {
        handler.PushMenuItem(nullptr); // for the end handler to pop
        return false;
    }
    CSkinModelExposure* filter = factory.GetObjectFilter();
    auto* popup = static_cast<CPopupMenuWidget*>(handler.GetCurrentPopupMenu());
    auto* parentItem = static_cast<CMenuItemConnect*>(handler.GetCurrentMenuItem());
    using ModelAttributes::ReadString;
    namespace Rules = UIAttributeTables::Rules;
    const std::string id = ReadString(attributes, ModelAttributes::Rules::kId);
    bool result = true;

    GUI::IMenu* menu = nullptr;
    CPopupMenuWidget* ownPopup = nullptr;
    if (popup == nullptr && parentItem == nullptr)
    {
        ownPopup = new CPopupMenuWidget;
        model->KeepObject(new CoreUtilities::TDestroyAdapter<CPopupMenuWidget>(ownPopup));
        model->AddDisconnect(ownPopup, 0);
        // The parent is set at once from the enclosing entry, not by an open command as for
        // POPUP_MENU. Only the first host found is used; with none, the popup exists but its
        // .Popup action has nothing to show it over.
        const CSkinUIElementsHandler::SWidgetEntry owner = handler.GetCurrentWidgetEntry();
        if (owner.lightWidget != nullptr)
            ownPopup->CreateAsChildOfWidget(*owner.lightWidget);
        else if (owner.widget != nullptr)
            ownPopup->CreateAsChild(*owner.widget);
        else if (owner.window != nullptr)
            ownPopup->CreateInWindow(*owner.window);
        menu = &ownPopup->GetMenu();
    }
    else
    {
        if (parentItem != nullptr)
            parentItem->SetHasSubMenu();
        // Made here rather than by the item's Execute, because the builder needs the menu now and
        // the item runs only at link time.
        auto* subMenu = new GUI::CMenu(ReadString(attributes, ModelAttributes::Rules::kName).c_str());
        // The item gets either a menu or a parent. Under a parent, the target is read at link time
        // through the parent's GetSubMenu; without one, popup cannot be null in this branch.
        auto* item = new CMenuItemConnect(attributes, false, parentItem == nullptr ? &popup->GetMenu() : nullptr,
                                          parentItem, factory);
        item->SetHasSubMenu();
        item->SetSubMenu(subMenu); // the enclosing menu owns it once the item is added
        factory.AddLinkCommand(item);
        menu = subMenu;
    }

    auto* builder = new CDirectoryMenuBuilder(menu);
    builder->SetMessageLog(factory.GetMessageLog());
    if (CSkinParser* parser = handler.GetParser())
        builder->SetBaseFolder(parser->GetBaseDirectory());
    builder->ReadAttributes(attributes);
    static constexpr UIAttributeTables::SAttributeRule kShowSubitemsBefore{"show_subitems_before",
                                                                           UIAttributeTables::ERead::kOnWhenTrue};
    static constexpr UIAttributeTables::SAttributeRule kRootPathIndexParamId{"root_path_index_param_id",
                                                                             UIAttributeTables::ERead::kText};
    static constexpr UIAttributeTables::SAttributeRule kScanOnLoad{"scan_on_load",
                                                                   UIAttributeTables::ERead::kOnUnlessFalse};
    builder->SetShowExtraItemsFirst(UIAttributeTables::ReadFlag(attributes, kShowSubitemsBefore));

    using EWhat = CBuilderConnect::EWhat;
    const struct
    {
        const UIAttributeTables::SAttributeRule& attribute;
        EWhat what;
    } connects[] = {{Rules::kFilePathStringId, EWhat::FilePath},
                    {Rules::kFileNameStringId, EWhat::FileName},
                    {kRootPathIndexParamId, EWhat::RootIndex}};
    for (const auto& connect : connects)
        if (const char* objectId = UIAttributeTables::ReadText(attributes, connect.attribute))
            factory.AddLinkCommand(new CBuilderConnect(factory, *builder, connect.what, objectId));

    // With the id "files" the names are files.Popup, files.Refresh, files.selected_file_index and
    // files.item_selected. Each is entered only when the factory accepts it, and an element
    // without an id exposes none of them.
    if (!id.empty())
    {
        if (ownPopup != nullptr && factory.AcceptsId((id + ".Popup").c_str()))
        {
            auto* action = new DataModel::Objects::CAction(new CShowPopupCommand(*ownPopup), 1);
            action->GetInfo().SetName(ReadString(attributes, ModelAttributes::Rules::kName).c_str());
            result = model->AddAction((id + ".Popup").c_str(), action, filter, 1) && result;
        }
        if (factory.AcceptsId((id + ".Refresh").c_str()))
        {
            auto* action = new DataModel::Objects::CAction(
                new Core::TCommand<CDirectoryMenuBuilder>(builder, &CDirectoryMenuBuilder::Refresh), 1);
            action->GetInfo().SetName("Refresh");
            // The model call stands before "&& result", so it is made even after an earlier
            // failure. The other way round, one refusal would skip the objects that follow.
            result = model->AddAction((id + ".Refresh").c_str(), action, filter, 1) && result;
        }
        if (factory.AcceptsId((id + ".selected_file_index").c_str()))
        {
            auto* selection = new DataModel::Objects::CCaptureParam;
            DataModel::Objects::CParamInfo& info = selection->GetInfo();
            info.SetName("Selection");
            info.SetType(1);
            info.SetMin(-1);
            info.SetMax(-1);
            info.SetDefault(-1);
            selection->SetValue(-1);
            // The builder learns of the param only after the model took it, so it is not left
            // holding one that was refused.
            if (model->AddCaptureParam((id + ".selected_file_index").c_str(), selection, filter, 1))
                builder->SetSelectionParam(selection);
            else
                result = false;
        }
        if (factory.AcceptsId((id + ".item_selected").c_str()))
            result = model->AddEvent((id + ".item_selected").c_str(), &menu->GetItemExecutedEvent(), filter, 0) &&
                     result;
    }
    // Kept after the objects it listens to, so that it goes first.
    model->KeepObject(new CoreUtilities::TDestroyAdapter<CDirectoryMenuBuilder>(builder));
    model->AddDisconnect(builder, 0);

    auto* holder =
        new CFileSelectMenuHolder(attributes, factory, *builder, UIAttributeTables::ReadFlag(attributes, kScanOnLoad));
    // Its Execute adds nothing, but the nested connects keep a pointer to it and read its sub-menu
    // when they run, so it has to live until they have run.
    factory.AddLinkCommand(holder);
    handler.PushMenuItem(static_cast<CMenuItemConnect*>(holder));
    return result;
}

// Start and end belong together: the start handler pushes one entry on both of its paths and the
// end command pops one. Without a parser neither is registered.
void RegisterFileSelectMenuHandlers(CSkinUIElementsHandler& handler)
{
    CSkinParser* parser = handler.GetParser();
    if (parser == nullptr)
        return;
    RegisterStartHandler(handler, "FILE_SELECT_MENU", &StartFileSelectMenu);
    parser->RegisterEndElementHandler("FILE_SELECT_MENU", new CFileMenuEndCommand(handler));
}

} // namespace Velmo::AppEngine::SkinUI
