#pragma once

// GUI actions that skins run by type name: copying, pasting, loading and saving a model
// object; with their factories. Paths that come from model
// strings are outside input: they resolve inside the action's root folders only.
// GUI thread only.

#include <string>
#include <vector>

#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/AppEngine/SkinUI/Elements/ObjectDataTransfer.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::AppEngine
{
class CSkinModelFactory;
}

namespace Velmo::AppEngine::GUIActions
{

// The attributes of the GUI actions (texts unless said; the root folders, file types and file
// path string are the shared rules).
namespace ActionRules
{
using UIAttributeTables::ERead;
using UIAttributeTables::SAttributeRule;
using UIAttributeTables::SKeyword;
// The object an action moves, and how its data is marked (a type and a context per action).
inline constexpr SAttributeRule kObjectId{"object_id", ERead::kText};
inline constexpr SAttributeRule kApplicativeType{"applicative_type", ERead::kText};
inline constexpr SAttributeRule kCopyContext{"copy_context", ERead::kText};
inline constexpr SAttributeRule kPasteContext{"paste_context", ERead::kText};
inline constexpr SAttributeRule kLoadContext{"load_context", ERead::kText};
inline constexpr SAttributeRule kSaveContext{"save_context", ERead::kText};
// A file's path as the skin gives it, the folder a dialog starts in, the root a path string's
// path is relative to, the param that receives a dialog's or a box's result.
inline constexpr SAttributeRule kFilePath{"file_path", ERead::kText};
inline constexpr SAttributeRule kDefaultPath{"default_path", ERead::kText};
inline constexpr SAttributeRule kRootPathIndexParamId{"root_path_index_param_id", ERead::kText};
inline constexpr SAttributeRule kResultParamId{"result_param_id", ERead::kText};
inline constexpr SAttributeRule kTitle{"title", ERead::kText};
// A message box's text, style ("none" when no keyword), timeout (-1: none), up to four button
// labels (counted to the first missing) with their actions, and the button closing stands for.
inline constexpr SAttributeRule kMessage{"message", ERead::kText};
inline constexpr SKeyword kStyles[] = {{"none", 0}, {"info", 1}, {"error", 2}, {"warning", 3}};
inline constexpr SAttributeRule kStyle{.name = "style", .read = ERead::kKeyword, .fallback = 0, .keywords = kStyles};
inline constexpr SAttributeRule kTimeout{"timeout", ERead::kInt, -1};
inline constexpr SAttributeRule kButtons[] = {
    {"button0", ERead::kText}, {"button1", ERead::kText}, {"button2", ERead::kText}, {"button3", ERead::kText}};
inline constexpr SAttributeRule kButtonActionIds[] = {{"button0_action_id", ERead::kText},
                                                      {"button1_action_id", ERead::kText},
                                                      {"button2_action_id", ERead::kText},
                                                      {"button3_action_id", ERead::kText}};
inline constexpr SKeyword kCloseButtons[] = {{"button0", 0}, {"button1", 1}, {"button2", 2}, {"button3", 3}};
inline constexpr SAttributeRule kCloseButton{
    .name = "close_button", .read = ERead::kKeyword, .fallback = -1, .keywords = kCloseButtons};
// The address an open action opens, given or from a string.
inline constexpr SAttributeRule kUrl{"url", ERead::kText};
inline constexpr SAttributeRule kUrlStringId{"url_string_id", ERead::kText};
// The colour dialog's params, "<id>.red" ...
inline constexpr SAttributeRule kColorId{"color_id", ERead::kText};
} // namespace ActionRules

// Splits a ';' list of folders, each normalized; empty pieces dropped.
std::vector<std::string> ReadRootFolders(const char* text);

// Resolves `path` for loading or saving: a relative path goes behind the root at
// `rootIndex` (the first when out of range) and never behind the working folder; with root
// folders the result must lie inside one of them. `trusted` (the element's own attribute)
// lets an absolute path through when no roots are declared. False with `reason` otherwise.
bool ResolveObjectPath(std::string& path, const std::vector<std::string>& roots, int rootIndex, bool trusted,
                       std::string& reason);

// Common part: the object (by id) and its transfer settings.
class CObjectActionBase : public CBaseCustomAction
{
public:
    CObjectActionBase(const Containers::IConstNamedAttributes& attributes,
                      const UIAttributeTables::SAttributeRule& context);
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;

protected:
    void LogError(const std::string& text) const;
    std::string Text(const UIAttributeTables::SAttributeRule& rule) const;

    Containers::CNamedAttributes attributes;
    std::string objectId;
    std::string applicativeType;
    std::string context;
    Runtime::IDynamicObject* object = nullptr;
    DataModel::ICaptureParam* alive = nullptr;
};

class CCopyObjectAction : public CObjectActionBase
{
public:
    explicit CCopyObjectAction(const Containers::IConstNamedAttributes& attributes)
        : CObjectActionBase(attributes, ActionRules::kCopyContext)
    {
    }
    void Execute() override;
};

// Pastes into the object; a failed paste shows the "Paste Error" box. When the element has an
// id, the param "<id>.enabled" follows whether the clipboard holds something pasteable,
// looked at every 500 ms on the model's timer and only when the clipboard changed.
class CPasteObjectAction : public CObjectActionBase
{
public:
    explicit CPasteObjectAction(const Containers::IConstNamedAttributes& attributes);
    // Stops the timer of an action destroyed while connected.
    ~CPasteObjectAction() override { Disconnect(); }
    CPasteObjectAction(const CPasteObjectAction&) = delete;
    CPasteObjectAction& operator=(const CPasteObjectAction&) = delete;
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;
    void UpdateEnabled();

private:
    std::string enableParamName;
    CObjectDataReceiver receiver;
    DataModel::ICaptureParam* enabled = nullptr;
    System::ITimerProvider* timers = nullptr;
    int lastSequenceNumber = -1;
    Core::TCommand<CPasteObjectAction> updateCommand{this, &CPasteObjectAction::UpdateEnabled};
};

// Load and save: the path is the file path string's value when one is named and not empty,
// else the element's "file_path".
class CFileObjectActionBase : public CObjectActionBase
{
public:
    CFileObjectActionBase(const Containers::IConstNamedAttributes& attributes,
                          const UIAttributeTables::SAttributeRule& context);
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    // The resolved path of the next run; false (logged) when there is none.
    bool ResolvePath(std::string& path) const;

protected:
    std::vector<std::string> roots;
    std::string skinPath; // the skin's file (or folder): what it may read, whose quota it pays
    DataModel::IConstCaptureString* pathString = nullptr;
    DataModel::IConstCaptureParam* rootIndex = nullptr;
};

class CLoadObjectAction : public CFileObjectActionBase
{
public:
    explicit CLoadObjectAction(const Containers::IConstNamedAttributes& attributes)
        : CFileObjectActionBase(attributes, ActionRules::kLoadContext)
    {
    }
    // A failed load shows the "Load File Error" box. Only files the skin may read are opened:
    // its own folder and data folder and the product's folders.
    void Execute() override;
};

// A file saved by a path of the skin's own is charged to the skin's quota (SkinDataFolders.h):
// one that would pass it is not written, with a log line, and the file it would replace stays;
// only a new file or one the skin wrote itself is written.
class CSaveObjectAction : public CFileObjectActionBase
{
public:
    explicit CSaveObjectAction(const Containers::IConstNamedAttributes& attributes)
        : CFileObjectActionBase(attributes, ActionRules::kSaveContext)
    {
    }
    void Execute() override;
};

// A message box of up to four buttons; the button pressed is written into the result param
// (as its index) and runs its action. Closing the box stands for the close button when set.
class CShowMessageBoxAction : public CBaseCustomAction
{
public:
    explicit CShowMessageBoxAction(const Containers::IConstNamedAttributes& attributes);
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;

    int GetButtonCount() const { return buttonCount; }
    int GetStyle() const { return style; }
    int GetCloseButton() const { return closeButton; }

private:
    std::string title, message;
    int style = 0;
    int timeout = -1;
    std::string buttons[4];
    int buttonCount = 0;
    std::string buttonActionIds[4];
    int closeButton = -1;
    std::string resultParamId;
    Core::ICommand* buttonActions[4] = {};
    DataModel::ICaptureParam* result = nullptr;
};

// Opens a URL or a folder through the desktop opener, under the opener's rules for what may
// be opened (web URLs, and file URLs inside the allowed folders). The target is the url
// string's value when one is named, else the "url" attribute; a plain path goes behind the
// root folder that the root index param picks and must stay inside the roots.
class COpenURLAction : public CBaseCustomAction
{
public:
    explicit COpenURLAction(const Containers::IConstNamedAttributes& attributes);
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;

protected:
    std::string url, urlStringId, rootIndexParamId;
    std::vector<std::string> roots;
    DataModel::IConstCaptureString* urlString = nullptr;
    DataModel::IConstCaptureParam* rootIndex = nullptr;
};

class COpenDirectoryAction : public COpenURLAction
{
public:
    explicit COpenDirectoryAction(const Containers::IConstNamedAttributes& attributes) : COpenURLAction(attributes) {}
};

// One factory class per action class.
template <class Action>
class TGUIActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomActionFactory* Clone() const override { return new TGUIActionFactory; }
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override
    {
        return new Action(attributes);
    }
};

using CCopyObjectActionFactory = TGUIActionFactory<CCopyObjectAction>;
using CPasteObjectActionFactory = TGUIActionFactory<CPasteObjectAction>;
using CLoadObjectActionFactory = TGUIActionFactory<CLoadObjectAction>;
using CSaveObjectActionFactory = TGUIActionFactory<CSaveObjectAction>;
using CShowMessageBoxActionFactory = TGUIActionFactory<CShowMessageBoxAction>;
using COpenURLActionFactory = TGUIActionFactory<COpenURLAction>;
using COpenDirectoryActionFactory = TGUIActionFactory<COpenDirectoryAction>;

// Registers the GUI action factories, owned, under their type names.
void RegisterGUIActionFactories(CSkinModelFactory& factory);

} // namespace Velmo::AppEngine::GUIActions
