/*
 * Builds windows and nested skins as elements of the skin being loaded. A window is registered for
 * release and pushed as the current entry, then its content is started from attributes derived
 * from its own. A nested skin becomes a child of a holder widget, gets its settings and model
 * objects first, and receives its source with loading switched off. A command queued for after the
 * build then switches loading on. The helper objects share the sub-skin through plain pointers, so
 * they must be disconnected before it is destroyed.
 */
#include "Velmo/AppEngine/SkinUI/Factory/SkinUIWindowElements.h"

#include <memory>
#include <string>

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/Parser/SkinParserContext.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIContainers.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUILayout.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/SkinUIOpenCommands.h"
#include "Velmo/AppEngine/SkinUI/Windows/SkinUIWindows.h"
#include "Velmo/AppEngine/SkinUI/Factory/SubSkinPersistentData.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/AppEngine/SkinUI/Factory/GUISubSkinLightWidget.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Destroy.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/DataModel/Objects/CaptureValueWrapper.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/StringInfo.h"
#include "Velmo/GUI/GenericWindow.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;
using UIAttributeTables::ERead;
using UIAttributeTables::SAttributeValue;
namespace Rules = UIAttributeTables::Rules;

// A nested skin's content is loaded after the build unless "load_enabled" is "false" or "0".
constexpr UIAttributeTables::SAttributeRule kLoadEnabled{"load_enabled", ERead::kOnUnlessFalse};
using Rules::kSubSkinInner;
using Rules::kSubSkinSource;

// A nested skin's log (its levels always set, to their defaults when not given), whether it
// falls back to the default skin, and the folder its paths start from.
constexpr UIAttributeTables::TAttribute<CGUISubSkinLightWidget> kSubSkinAttributes[] = {
    {Rules::kShowInfo, [](CGUISubSkinLightWidget& skin, const SAttributeValue& v) { skin.SetShowInfo(v.flag); }},
    {Rules::kShowWarnings, [](CGUISubSkinLightWidget& skin, const SAttributeValue& v) { skin.SetShowWarnings(v.flag); }},
    {Rules::kShowMessages, [](CGUISubSkinLightWidget& skin, const SAttributeValue& v) { skin.SetShowMessages(v.flag); }},
    {{"log_file_path", ERead::kText},
     [](CGUISubSkinLightWidget& skin, const SAttributeValue& v) { skin.SetLogFilePath(v.text); }},
    {{"fallback_to_default", ERead::kOnWhenTrue},
     [](CGUISubSkinLightWidget& skin, const SAttributeValue& v) { skin.SetFallbackToDefault(v.flag); }},
    {{"root_path", ERead::kText}, [](CGUISubSkinLightWidget& skin, const SAttributeValue& v) { skin.SetRootPath(v.text); }},
};

// Destroys the window's native window before the object.
class CWindowRelease : public Core::IDestroy
{
public:
    explicit CWindowRelease(GUI::CGenericWindow* window) : window(window) {}
    ~CWindowRelease() override
    {
        window->Destroy();
        delete window;
    }

private:
    // Owned from construction on and never null, as the destructor uses it without a test.
    GUI::CGenericWindow* window;
};

// The sub-skin's load settings as the model objects read and write them. Disconnected by the
// model before the sub-skin goes.
class CSubSkinFaces : public Core::IDisconnect
{
public:
    explicit CSubSkinFaces(CGUISubSkinLightWidget& subSkin) : subSkin(&subSkin) {}
    // Falls back to "" both when no file is set and after Disconnect, so the model string never
    // reads as null.
    const char* GetSource() const
    {
        const char* file = subSkin != nullptr ? subSkin->GetSkinFile() : nullptr;
        return file != nullptr ? file : "";
    }
    // After Disconnect a write is dropped without a word, which lets model objects outlive the
    // sub-skin.
    void SetSource(const char* path)
    {
        if (subSkin != nullptr)
            subSkin->SetSourcePath(path);
    }
    const char* GetInnerText() const
    {
        const char* text = subSkin != nullptr ? subSkin->GetSkinText() : nullptr;
        return text != nullptr ? text : "";
    }
    void SetInnerText(const char* text)
    {
        if (subSkin != nullptr)
            subSkin->SetInnerText(text);
    }
    bool IsLoadEnabled() const { return subSkin != nullptr && subSkin->IsLoadEnabled(); }
    // Notifies only on a real change, so a listener that writes the same value back starts no
    // loop. The sub-skin is switched before the event goes out, so listeners already read the new
    // state. A switch made directly on the sub-skin does not raise this event.
    void SetLoadEnabled(bool enabled)
    {
        if (subSkin != nullptr && enabled != subSkin->IsLoadEnabled())
        {
            subSkin->SetLoadEnabled(enabled);
            loadEnabledEvent.Notify();
        }
    }
    bool IsLoaded() const { return subSkin != nullptr && subSkin->IsLoaded(); }
    Core::CEventProvider& GetLoadEnabledEvent() { return loadEnabledEvent; }
    void Disconnect() override { subSkin = nullptr; }

private:
    // Not owned; null once disconnected, which is why each access tests it.
    CGUISubSkinLightWidget* subSkin;
    Core::CEventProvider loadEnabledEvent;
};

// The sub-skin's source was given with loading switched off, so that it waits for the parent
// skin to be built; this switches loading on as the element asked (through the load switch's
// object when there is one, so that its listeners hear of it) and loads.
class CPostBuildLoad : public Core::TIReturnCommand<bool>
{
public:
    CPostBuildLoad(CGUISubSkinLightWidget& subSkin, CSubSkinFaces* faces, bool enabled)
        : subSkin(subSkin), faces(faces), enabled(enabled)
    {
    }
    bool Execute() override
    {
        // Loading switched off by the element is a valid outcome, not a failed build, so it
        // reports success.
        if (!enabled)
            return true;
        if (faces != nullptr)
            faces->SetLoadEnabled(true);
        else
            subSkin.SetLoadEnabled(true);
        // Switching on may already have loaded the skin, for instance through a listener, so the
        // state is checked first to avoid a second load.
        return subSkin.IsLoaded() || subSkin.PostBuildLoad();
    }

private:
    CGUISubSkinLightWidget& subSkin;
    // Null when the skin refers to none of the sub-skin's four model objects.
    CSubSkinFaces* faces;
    bool enabled;
};

// Keeps the sub-skin as large as the widget that holds it, at its origin, also after each load
// (which starts the sub-skin from an empty background).
class CFollowSize : public Core::ICommand, public Core::IDisconnect
{
public:
    // Sizes the sub-skin at once, since the holder may already have its final size and would then
    // send no event. From here on either event leads to the same Execute.
    CFollowSize(GUI::ILightWidget& holder, CGUISubSkinLightWidget& subSkin) : holder(&holder), subSkin(&subSkin)
    {
        holder.GetSizeChangedEvent().AddListener(*this);
        subSkin.GetLoadedChangedEvent().AddListener(*this);
        Execute();
    }
    // The events hold this object's address. A copy would not be registered, yet its destructor
    // would try to remove itself.
    CFollowSize(const CFollowSize&) = delete;
    CFollowSize& operator=(const CFollowSize&) = delete;
    ~CFollowSize() override { Disconnect(); }
    void Execute() override
    {
        if (holder != nullptr && subSkin != nullptr)
            subSkin->SetSize(holder->GetSize());
    }
    // Can run more than once, by the model and again from the destructor: the first call removes
    // the listeners and clears both pointers, the next finds nothing to do. The first call must
    // come while both widgets still exist, because it reaches into their events.
    void Disconnect() override
    {
        if (holder != nullptr)
            holder->GetSizeChangedEvent().RemoveListener(*this);
        if (subSkin != nullptr)
            subSkin->GetLoadedChangedEvent().RemoveListener(*this);
        holder = nullptr;
        subSkin = nullptr;
    }

private:
    GUI::ILightWidget* holder;
    CGUISubSkinLightWidget* subSkin;
};


// The full name when the skin refers to id + suffix; "" otherwise.
std::string WantedName(CSkinUIElementsHandler& handler, const std::string& id, const char* suffix)
{
    // An element without an id has no name under which its objects could be found, so nothing is
    // wanted.
    if (id.empty())
        return {};
    // With id "sub" and suffix ".src" the name is "sub.src". It is returned if the filter has it
    // exposed, or if there is no filter at all, in which case every object is wanted.
    std::string name = id + suffix;
    CSkinModelExposure* filter = handler.GetModelFactory().GetObjectFilter();
    return filter == nullptr || filter->IsExposed(name.c_str()) ? name : std::string();
}

// Adds one text setting of the sub-skin as a model string that reads and writes through the given
// member functions and follows the given event. A string nobody refers to, or a missing model, is
// no error and returns true.
bool ExposeSubSkinString(CSkinUIElementsHandler& handler, const Attributes& attributes, CSubSkinFaces& faces,
                         const std::string& id, const char* suffix, const char* initial,
                         const char* (CSubSkinFaces::*getter)() const, void (CSubSkinFaces::*setter)(const char*),
                         Core::IEventProvider& changed)
{
    const std::string name = WantedName(handler, id, suffix);
    ISkinModel* model = handler.GetModelFactory().GetSkinModel();
    if (name.empty() || model == nullptr)
        return true;
    CSkinModelFactory& factory = handler.GetModelFactory();
    DataModel::Objects::CStringInfo info(name.c_str(), nullptr, initial != nullptr ? initial : "");
    // Adding 1 skips the leading dot, so ".src" becomes "src" for the attribute lookup.
    const bool described = factory.ReadDerivedInfoAttributes(info, attributes, suffix + 1);
    using Wrapper = DataModel::TCaptureValueWrapper<
        CSubSkinFaces, DataModel::Objects::IConstStringInfo, DataModel::Objects::CStringInfo, const char*, const char*,
        DataModel::DefaultGetValueConverter<const char*, const char*, const char*>>;
    auto* wrapper = new Wrapper(&faces, getter, setter, &changed);
    wrapper->GetInfo() = info;
    // The add stands on the left of the "&&", so a string whose description could not be read is
    // still added, and the failure shows only in the result.
    return model->AddString(name.c_str(), wrapper, factory.GetObjectFilter(), 1) && described;
}

// Sets "made" only when at least one of the four names is wanted; otherwise the caller's null
// stays, and the post-build load switches the sub-skin directly. A failing step turns the result
// false but does not stop the steps after it.
bool ExposeSubSkinObjects(CSkinUIElementsHandler& handler, const Attributes& attributes,
                          CGUISubSkinLightWidget& subSkin, CSubSkinFaces*& made)
{
    const UIAttributeTables::SElementExposure exposure = UIAttributeTables::OpenElementExposure(handler, attributes);
    ISkinModel* model = exposure.SkinModel();
    if (!exposure || model == nullptr)
        return true;
    const std::string id = exposure.id;
    // One faces object serves all four names, so it is made as soon as one of them is referred to
    // and not at all otherwise.
    const bool wanted = !WantedName(handler, id, ".src").empty() || !WantedName(handler, id, ".innerVUIML").empty() ||
                        !WantedName(handler, id, ".load_enabled").empty() ||
                        !WantedName(handler, id, ".loaded").empty();
    bool result = true;
    if (wanted)
    {
        auto* faces = made = new CSubSkinFaces(subSkin);
        // The wrappers added below keep a plain pointer to this object, so the model that holds
        // them also keeps it alive.
        model->KeepObject(new CoreUtilities::TDestroyAdapter<CSubSkinFaces>(faces));
        model->AddDisconnect(faces, 0);
        subSkin.AddDependent(faces);
        // The call stands before "&& result" on purpose, here and in the steps below: the other
        // way round, an earlier failure would short-circuit and leave the later objects out of the
        // model.
        result = ExposeSubSkinString(handler, attributes, *faces, id, ".src",
                                     UIAttributeTables::ReadText(attributes, kSubSkinSource), &CSubSkinFaces::GetSource,
                                     &CSubSkinFaces::SetSource, subSkin.GetSourceChangedEvent()) &&
                 result;
        result =
            ExposeSubSkinString(handler, attributes, *faces, id, ".innerVUIML",
                                UIAttributeTables::ReadText(attributes, kSubSkinInner), &CSubSkinFaces::GetInnerText,
                                &CSubSkinFaces::SetInnerText, subSkin.GetInnerTextChangedEvent()) &&
            result;
        CSkinModelFactory& factory = handler.GetModelFactory();
        if (const std::string name = WantedName(handler, id, ".load_enabled"); !name.empty())
        {
            using Wrapper = DataModel::Objects::TCaptureValueWrapper<CSubSkinFaces, DataModel::Objects::IConstParamInfo,
                                                                     DataModel::Objects::CParamInfo, bool, bool>;
            // Reads and writes go through the faces object, whose own event announces the change,
            // so a write from the skin and the post-build switch reach the same listeners.
            auto* wrapper = new Wrapper(faces, &CSubSkinFaces::IsLoadEnabled, &CSubSkinFaces::SetLoadEnabled,
                                        &faces->GetLoadEnabledEvent());
            DataModel::Objects::CParamInfo& info = wrapper->GetInfo();
            info.SetName("Load Enabled");
            // Described as a two-value parameter from 0 to 1, with one text for each value: 0
            // shows "Disabled" and 1 shows "Enabled".
            info.SetType(0);
            info.SetMin(0);
            info.SetMax(1);
            info.SetDefault(0);
            info.SetValueToText(new DataModel::Objects::CEnumToText("Disabled;Enabled", 0, false), 1);
            // Read after the defaults above are set, so that what the element gives can replace
            // them.
            result = factory.ReadDerivedInfoAttributes(info, attributes, "load_enabled") && result;
            result = model->AddParam(name.c_str(), wrapper, factory.GetObjectFilter(), 1) && result;
        }
        if (const std::string name = WantedName(handler, id, ".loaded"); !name.empty())
        {
            using Wrapper = DataModel::Objects::TConstCaptureValueWrapper<
                CSubSkinFaces, DataModel::Objects::IConstParamInfo, DataModel::Objects::CParamInfo, bool>;
            // There is no setter: the loaded state is a result of loading, so the skin can watch
            // it but not write it. Its event comes from the sub-skin itself.
            auto* wrapper = new Wrapper(faces, &CSubSkinFaces::IsLoaded, &subSkin.GetLoadedChangedEvent());
            DataModel::Objects::CParamInfo& info = wrapper->GetInfo();
            info.SetName("Loaded");
            info.SetType(0);
            info.SetMin(0);
            info.SetMax(1);
            info.SetDefault(0);
            info.SetValueToText(new DataModel::Objects::CEnumToText("Not loaded;Loaded", 0, false), 1);
            result = model->AddConstParam(name.c_str(), wrapper, factory.GetObjectFilter(), 1) && result;
        }
    }
    // Kept outside the block above because persistence depends on the element's flag alone and
    // applies even when no name of the sub-skin is referred to.
    if (UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kPersistent))
        result = RegisterSubSkinPersistentData(handler, subSkin, attributes) && result;
    return result;
}

// WINDOW and VUIML_WINDOW: the window, its controller and its content element.
bool StartWindowElement(CSkinUIElementsHandler& handler, const Attributes& attributes,
                        bool (*startContent)(CSkinUIElementsHandler&, const Attributes&))
{
    BeginElement(handler, attributes, EElementKind::kSkin);
    auto* window = new GUI::CGenericWindow;
    ApplyWindowStyleAttributes(handler, *window, attributes);
    // A failure is only remembered here. The window must first get its release, its open command
    // and its entry, and the content is skipped afterwards.
    const bool opened = ApplyWindowAttributes(handler, *window, attributes);
    // Released after its controller, which lets go of the window first.
    if (ISkinUI* ui = handler.GetSkinUI())
        ui->AddReleasable(new CWindowRelease(window));
    else if (ISkinModel* model = handler.GetModelFactory().GetSkinModel())
        model->KeepObject(new CWindowRelease(window));
    // The window is made under its owner once its own list (now the current one) opens.
    AddOpenWindowCommand(handler, *window);
    AddCellToCurrentGroup(handler, nullptr, attributes);
    // Pushed before the content starts, so that the content element finds this window as the
    // current entry.
    handler.PushWidgetEntry({window, nullptr, nullptr, nullptr});
    if (!opened)
        return false;
    Containers::CNamedAttributes content;
    UIAttributeTables::PrepareContentAttributes(attributes, content);
    return startContent(handler, content);
}

} // namespace

bool StartWindow(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    return StartWindowElement(handler, attributes, &StartWidget);
}

bool StartVuimlWindow(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    return StartWindowElement(handler, attributes, &StartVuimlWidget);
}

// Starts an ordinary widget as the holder and puts the nested skin inside it. Nothing is loaded
// during this call: the source is only stored, and the queued command loads it once the parent
// skin is built.
bool StartVuimlWidget(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    if (!StartWidget(handler, attributes))
        return false;
    // The entry that StartWidget has just made current. Its light widget can be null, hence the
    // tests before each use below.
    GUI::ILightWidget* holder = handler.GetCurrentWidgetEntry().lightWidget;
    CSkinParser* parser = handler.GetParser();
    // A skin that has a parent passes that parent on instead of itself, as the pre-parse does.
    ISkinUI* parentUI = handler.GetParentSkinUI() != nullptr ? handler.GetParentSkinUI() : handler.GetSkinUI();
    // The sub-skin's cells are its own root cells, released with each load; its widgets are its
    // children, and it covers the holder from the holder's origin.
    CSkinUIElementsHandler::CHandlerState state = handler.SaveState();
    state.rootCell = nullptr;
    state.rootGroup = nullptr;
    state.rootTable = nullptr;
    state.rootTableGroup = nullptr;
    auto* subSkin = new CGUISubSkinLightWidget(
        parentUI, handler.GetGraphicResources(), state,
        parser != nullptr ? parser->CreateContext(UIAttributeTables::GetImportFlags(attributes)) : nullptr);
    subSkin->SetActionFactories(&handler.GetModelFactory().GetActionFactories());
    subSkin->InheritCustomObjects(handler.GetCustomWidgetFactories());
    subSkin->SetPixelScaleFactor(handler.GetPixelScaleFactor());
    // The nested load draws on the same budget as the skin being loaded, so nesting cannot
    // multiply the number of elements allowed.
    if (parser != nullptr)
        subSkin->SetLoadBudget(parser->GetRunBudget());
    // The log settings, the fallback and the root path have to be known before the source is set
    // further down, since the source is resolved and reported with them.
    UIAttributeTables::ApplyAttributes(kSubSkinAttributes, attributes, *subSkin);

    if (holder != nullptr)
        holder->AddChild(subSkin, 0, nullptr);
    if (ISkinUI* ui = handler.GetSkinUI())
        ui->AddLightWidget(subSkin);
    // The links between the widgets go with the model of the skin that owns the widgets: a
    // collection item builds its objects into its owner's model, which outlives the item's
    // widgets, while the item's own model disconnects before they go.
    if (ISkinModel* model = handler.GetModelFactory().GetSkinModel())
    {
        model->AddDisconnect(subSkin, 0);
        if (holder != nullptr)
        {
            // Fits the sub-skin to the holder right away. The model keeps the link and also
            // disconnects it, because it listens to both widgets.
            auto* follow = new CFollowSize(*holder, *subSkin);
            model->KeepObject(new CoreUtilities::TDestroyAdapter<CFollowSize>(follow));
            model->AddDisconnect(follow, 0);
            subSkin->AddDependent(follow);
        }
    }

    CSubSkinFaces* faces = nullptr;
    // Done before the source is set, so that the model objects exist when it changes. The result
    // is returned only at the end: a failed exposure does not keep the nested skin from loading.
    const bool exposed = ExposeSubSkinObjects(handler, attributes, *subSkin, faces);
    const char* src = UIAttributeTables::ReadText(attributes, kSubSkinSource);
    const char* inner = UIAttributeTables::ReadText(attributes, kSubSkinInner);
    const bool hasSource = src != nullptr && src[0] != '\0';
    // A file wins when both are given. With neither, no load is queued and the sub-skin's load
    // switch is left as it is.
    if (hasSource || (inner != nullptr && inner[0] != '\0'))
    {
        // Must come before the setters below: with loading on, a new source could load at once,
        // while the parent skin is still half built.
        subSkin->SetLoadEnabled(false);
        if (!hasSource)
            subSkin->SetInnerText(inner);
        else
        {
            std::unique_ptr<char[]> path(
                parser != nullptr ? parser->GetFileAttribute(attributes, kSubSkinSource.name, nullptr, nullptr)
                                  : nullptr);
            // Uses the path as written when the parser gives none. The pointer may refer to the
            // buffer held by "path", so both setters have to run inside this block.
            const char* file = path ? path.get() : src;
            subSkin->SetDefaultSource(file);
            subSkin->SetSourcePath(file);
        }
        // The flag is read now but acted on later. With load_enabled="0" the command returns true
        // without loading, and the source stays stored until the load switch is turned on.
        handler.AddPostOpenCommand(
            new CPostBuildLoad(*subSkin, faces, UIAttributeTables::ReadFlag(attributes, kLoadEnabled)));
    }
    return exposed;
}

void RegisterWindowElementStartHandlers(CSkinUIElementsHandler& handler)
{
    RegisterStartHandler(handler, "WINDOW", &StartWindow);
    RegisterStartHandler(handler, "VUIML_WINDOW", &StartVuimlWindow);
    RegisterStartHandler(handler, "VUIML_WIDGET", &StartVuimlWidget);
}

} // namespace Velmo::AppEngine::SkinUI
