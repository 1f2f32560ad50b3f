/*
 * Turns the drag and drop attributes of a skin element into a drag source or a drop target in two
 * phases. ApplyDragSource and ApplyDropTarget run first: they read the attributes into a settings
 * struct, create the capture object, hand it to the model to keep, queue a link command and expose
 * the drag state as params. The link command runs later, resolves the object ids, attaches one
 * provider or up to two receivers per object, and adds the result to the widget. The ";" lists in
 * the settings are parallel, so entry i of each list belongs to id i. During a drag the capture
 * classes wrap the base behaviour in BeginCapture and EndCapture, and CObjectFileDataReceiver
 * loads a dropped file into its object.
 */
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIDragDrop.h"

#include "Velmo/DataModel/Objects/MetaAttributes.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIExposures.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Containers/StdConstValueIterator.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/GUIWidgets/ConstCaptureValueWrapper.h"
#include "Velmo/GUIWidgets/GetValueConverter.h"
#include "Velmo/GUI/DragDropOperation.h"
#include "Velmo/GUI/DroppedFileList.h"
#include "Velmo/GUI/WidgetBase.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

// Empty pieces are kept because callers pair lists by index: "a;;b" gives "a", "", "b", and "a;"
// gives "a", "". Nothing is trimmed, so spaces stay part of a piece.
std::vector<std::string> Split(const char* text, char separator)
{
    std::vector<std::string> items;
    // Without this exit the push after the loop would turn an empty text into a list holding one
    // empty item.
    if (text == nullptr || *text == '\0')
        return items;
    std::string current;
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c == separator)
        {
            items.push_back(current);
            current.clear();
        }
        else
            current += *c;
    }
    // The last piece has no separator after it, so it is stored here, even when it is empty.
    items.push_back(current);
    return items;
}

// An index past the end reads as empty, so a list shorter than the ids just leaves the later
// objects without that setting. The fallback is static because a reference to it is returned.
const std::string& Entry(const std::vector<std::string>& list, std::size_t index)
{
    static const std::string empty;
    return index < list.size() ? list[index] : empty;
}

// Passes the object to the model through a destroy adapter and returns the same pointer for
// further setup. From then on the pointer is borrowed: callers must not delete it.
template <class T>
T* KeepInModel(ISkinModel* model, T* object)
{
    if (model != nullptr)
        model->KeepObject(new CoreUtilities::TDestroyAdapter<T>(object));
    return object;
}

// Without a log the message is dropped, so callers need no check of their own.
void LogDragDropError(Core::IMessageLog* log, const std::string& text)
{
    if (log != nullptr)
        log->LogMessage(Core::IMessageLog::MessageError, text.c_str(), 0);
}

// The object named `id` when it offers `interfaceId`; null otherwise (the dictionary logs a
// missing id, this a missing interface with `problem` after the id).
Runtime::IDynamicObject* FindDragDropObject(CSkinUIElementsHandler& handler, IAppObjectsDictionary* objects,
                                            const std::string& id, const char* interfaceId, const char* problem)
{
    // With no dictionary the result is null and nothing is logged here. A non-null result
    // therefore also proves that `objects` is not null, which CDropTargetsConnect relies on.
    Runtime::IDynamicObject* object = objects != nullptr ? GetDynamicObjectById(*objects, id.c_str(), true) : nullptr;
    if (object != nullptr && object->GetInterface(interfaceId) == nullptr)
    {
        LogDragDropError(handler.GetModelFactory().GetMessageLog(), id + problem);
        return nullptr;
    }
    return object;
}

bool DragNameAccepted(CSkinUIElementsHandler& handler, const std::string& name)
{
    return handler.GetModelFactory().AcceptsId(name.c_str());
}

// A read-only derived param over a getter of a drag source or drop target: boolean (type 0,
// 0..1) or integer operation (type 1, 0..4). A refused name is no failure.
template <class Owner, class GetT>
bool ExposeState(CSkinUIElementsHandler& handler, const std::string& name, Owner* owner, GetT (Owner::*getter)() const,
                 Core::IEventProvider& changed, bool boolean)
{
    if (!DragNameAccepted(handler, name))
        return true;
    ISkinModel* model = handler.GetModelFactory().GetSkinModel();
    if (model == nullptr)
        return false;
    using Wrapper = DataModel::TConstCaptureValueWrapper<Owner, IConstParamInfo, CParamInfo, GetT,
                                                         DataModel::DefaultGetValueConverter<GetT, double, GetT>>;
    auto* wrapper = new Wrapper(owner, getter, &changed, nullptr);
    // Name, type and range are filled in before AddConstParam, so the model never receives a
    // half-described param.
    CParamInfo& info = wrapper->GetInfo();
    info.SetName(name.c_str());
    info.SetType(boolean ? 0 : 1);
    info.SetMin(0);
    info.SetMax(boolean ? 1 : 4);
    info.SetDefault(0);
    return model->AddConstParam(name.c_str(), wrapper, handler.GetModelFactory().GetObjectFilter(), 1);
}

// Runs after the model is built: attaches a provider per serializable object, then adds the
// source to the widget.
class CDragSourcesConnect : public Core::TIReturnCommand<bool>
{
public:
    CDragSourcesConnect(SDragSourceSettings settings, CModelDragSourceCapture* source, CSkinUIElementsHandler& handler,
                        GUI::IWidgetBase* widget)
        : settings(std::move(settings)), source(source), handler(handler), widget(widget)
    {
    }

    bool Execute() override;

private:
    // Held by value: the command outlives the call of ApplyDragSource that filled the settings,
    // which are moved in here.
    SDragSourceSettings settings;
    CModelDragSourceCapture* source;
    CSkinUIElementsHandler& handler;
    GUI::IWidgetBase* widget;
};

// Resets a dragged-away object to its default once a move completed.
class CCleanupCb : public Core::ICommand
{
public:
    CCleanupCb(Runtime::IDynamicObject* object, ISkinModel* model) : object(object), model(model) {}
    void Execute() override
    {
        auto* capture = static_cast<Core::ICapture*>(object->GetInterface(DataModel::InterfaceIds::Capture));
        if (capture != nullptr)
            capture->BeginCapture();
        // The model is switched off only around the reset and switched on again only if it was on
        // before, so a model that was already disabled stays disabled. The steps are undone in
        // reverse order, with the capture outermost.
        const bool wasEnabled = model != nullptr && model->IsEnabled();
        if (wasEnabled)
            model->Enable(false);
        // Params, strings, curves, surfaces, custom properties and groups alike.
        DataModel::ResetToDefaults(*object);
        if (wasEnabled)
            model->Enable(true);
        if (capture != nullptr)
            capture->EndCapture();
    }

private:
    Runtime::IDynamicObject* object;
    ISkinModel* model;
};

// One bad id does not stop the rest: it turns the result to false, the remaining objects are still
// attached and the source is still added to the widget.
bool CDragSourcesConnect::Execute()
{
    ISkinModel* model = handler.GetModelFactory().GetSkinModel();
    IAppObjectsDictionary* objects = handler.GetModelFactory().GetObjectsDictionary();
    bool result = true;
    const std::vector<std::string>& ids = settings.ids;
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        const std::string& id = ids[i];
        // A gap in the list is no error. The index still advances, so with ids "a;;b" and types
        // "x;;y" object b gets type "y".
        if (id.empty())
            continue;
        Runtime::IDynamicObject* object = FindDragDropObject(handler, objects, id, DataModel::InterfaceIds::ValueSerialize,
                                                             ": cannot use as drag source, object is not serializable.");
        if (object == nullptr)
        {
            result = false;
            continue;
        }
        auto* provider = KeepInModel(model, new CObjectDataProvider);
        provider->SetApplicativeContext(settings.context.c_str());
        provider->SetApplicativeType(Entry(settings.types, i).c_str());
        provider->SetObject(object);
        // The call stands left of && so that it still runs after an earlier object has failed; the
        // other way round, later providers would be skipped.
        result = source->AddDataProvider(*provider) && result;
        // Each object gets its own reset command, so a completed move resets all the objects that
        // were attached here, not just one.
        if (settings.resetOnMove)
            source->AddOnMoveCommand(KeepInModel(model, new CCleanupCb(object, model)));
    }
    // The source joins the widget only after its providers are attached. Without a widget it is
    // still built, just not attached to one.
    if (widget != nullptr)
        widget->AddDragDropSource(source);
    return result;
}

// Runs after the model is built: attaches the receivers of each deserializable object, then
// adds the target to the widget.
class CDropTargetsConnect : public Core::TIReturnCommand<bool>
{
public:
    CDropTargetsConnect(SDropTargetSettings settings, CModelDropTargetCapture* target, CSkinUIElementsHandler& handler,
                        GUI::IWidgetBase* widget)
        : settings(std::move(settings)), target(target), handler(handler), widget(widget)
    {
    }

    bool Execute() override;

private:
    SDropTargetSettings settings;
    CModelDropTargetCapture* target;
    CSkinUIElementsHandler& handler;
    GUI::IWidgetBase* widget;
};

// An object gets a data receiver unless its type is the file path type, and a file receiver when
// it has file types or its type is the file path type. With type "" and file types "*.wav" it gets
// both, the data receiver first; with type "system::filepath" and no file types it gets only the
// file receiver, which then takes any file.
bool CDropTargetsConnect::Execute()
{
    ISkinModel* model = handler.GetModelFactory().GetSkinModel();
    IAppObjectsDictionary* objects = handler.GetModelFactory().GetObjectsDictionary();
    bool result = true;
    // A skin without an "alive" param is ordinary: looked up once, silently.
    DataModel::ICaptureParam* alive = objects != nullptr ? GetParamById(*objects, "alive", false) : nullptr;
    // The names bind to the members in their order of declaration. The first six are lists of the
    // same type, so reordering the struct would still compile but would silently swap their
    // meaning here.
    const auto& [ids, types, fileTypes, nameStrings, pathStrings, rootPaths, context] = settings;
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        const std::string& id = ids[i];
        if (id.empty())
            continue;
        Runtime::IDynamicObject* object = FindDragDropObject(handler, objects, id, DataModel::InterfaceIds::ValueDeSerialize,
                                                             ": cannot use as drop target, object is not deserializable.");
        if (object == nullptr)
        {
            result = false;
            continue;
        }
        const std::string& type = Entry(types, i);
        const bool filePath = type == ObjectData::kFilePathType;
        if (!filePath)
        {
            auto* receiver = KeepInModel(model, new GUIActions::CObjectDataReceiver);
            receiver->SetApplicativeContext(context.c_str());
            receiver->SetApplicativeType(type.c_str());
            receiver->SetObject(object);
            receiver->SetAliveParam(alive);
            receiver->SetMessageLog(handler.GetModelFactory().GetMessageLog());
            // Clipboard-style data may be copied or moved into the object, whereas the file
            // receiver below is registered for copy only.
            target->AddDataReceiver(*receiver, GUI::kDragDropCopy | GUI::kDragDropMove);
        }
        if (!Entry(fileTypes, i).empty() || filePath)
        {
            auto* receiver = KeepInModel(model, new CObjectFileDataReceiver);
            receiver->GetLoader().SetApplicativeType(type.c_str());
            receiver->GetLoader().SetAliveParam(alive);
            receiver->GetLoader().SetObject(object);
            receiver->SetFileTypes(Entry(fileTypes, i).c_str());
            if (!Entry(pathStrings, i).empty())
            {
                // `objects` can be dereferenced without a check because a null dictionary has
                // already made `object` null above.
                auto* string = GetStringById(*objects, Entry(pathStrings, i).c_str(), true);
                // A string id that is not found makes the result false, yet the receiver is still
                // added. Its string pointer is then null, and LoadData skips that string.
                result = string != nullptr && result;
                receiver->SetPathString(string);
            }
            if (!Entry(nameStrings, i).empty())
            {
                auto* string = GetStringById(*objects, Entry(nameStrings, i).c_str(), true);
                result = string != nullptr && result;
                receiver->SetNameString(string);
            }
            receiver->SetRootPaths(Entry(rootPaths, i).c_str());
            target->AddDataReceiver(*receiver, GUI::kDragDropCopy);
        }
    }
    if (widget != nullptr)
        widget->AddDragDropTarget(target);
    return result;
}

// Brings a root into the form LoadData compares with: "C:\Kits\" becomes "C:/Kits". The separator
// must go because LoadData expects to find it in the path right after the root. A text of a single
// "/" is left as it is.
std::string WithoutTrailingSeparators(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

namespace
{
using UIAttributeTables::SAttributeValue;

// A ";" list of the value's text into `list`.
template <auto Member, class Settings>
void SplitInto(Settings& settings, const SAttributeValue& value)
{
    // The member is replaced, not extended, and a null text leaves it empty.
    settings.*Member = Split(value.text, ';');
}
} // namespace

// The array bound is written out, so a new row also needs a higher bound.
const UIAttributeTables::TAttribute<SDragSourceSettings> kDragSourceAttributes[5] = {
    {DragDropRules::kDragSourceIds, &SplitInto<&SDragSourceSettings::ids, SDragSourceSettings>},
    {DragDropRules::kDragTypes, &SplitInto<&SDragSourceSettings::types, SDragSourceSettings>},
    {DragDropRules::kDragContext,
     [](SDragSourceSettings& settings, const SAttributeValue& value) {
         settings.context = value.text != nullptr ? value.text : "";
     }},
    // Given at all (even empty), it replaces the allowed operations.
    {DragDropRules::kDragOperations,
     [](SDragSourceSettings& settings, const SAttributeValue& value) {
         // Absent text leaves the flag false, and ApplyDragSource then keeps the source's own
         // default. Empty text sets the flag with operations 0, and that 0 is passed on.
         settings.hasOperations = value.text != nullptr;
         settings.operations = value.text != nullptr ? ParseDragOperations(value.text) : 0;
     }},
    {DragDropRules::kResetOnMove,
     [](SDragSourceSettings& settings, const SAttributeValue& value) { settings.resetOnMove = value.flag; }},
};

// All rows but the context are ";" lists with one entry per object; the context is one text shared
// by all of them. Inside an entry of the file types or root paths a "," separates the
// alternatives: "C:/A,C:/B;D:/C" gives the first object two roots and the second object one.
const UIAttributeTables::TAttribute<SDropTargetSettings> kDropTargetAttributes[7] = {
    {DragDropRules::kDropTargetIds, &SplitInto<&SDropTargetSettings::ids, SDropTargetSettings>},
    {DragDropRules::kDropTypes, &SplitInto<&SDropTargetSettings::types, SDropTargetSettings>},
    {DragDropRules::kDropFileTypes, &SplitInto<&SDropTargetSettings::fileTypes, SDropTargetSettings>},
    {DragDropRules::kDroppedNameStrings, &SplitInto<&SDropTargetSettings::nameStrings, SDropTargetSettings>},
    {DragDropRules::kDroppedPathStrings, &SplitInto<&SDropTargetSettings::pathStrings, SDropTargetSettings>},
    {DragDropRules::kDroppedRootPaths, &SplitInto<&SDropTargetSettings::rootPaths, SDropTargetSettings>},
    {DragDropRules::kDropContext,
     [](SDropTargetSettings& settings, const SAttributeValue& value) {
         settings.context = value.text != nullptr ? value.text : "";
     }},
};

// Source and target.

int CModelDragSourceCapture::BeginDrag(const Core::C2DPoint& origin, const GUI::IMouseEvent& event)
{
    // Opened before the base call so that the state changes made there fall inside the capture.
    // When the drag is allowed it stays open until EndDrag closes it.
    BeginCapture();
    const int allowed = CDragDropSourceBase::BeginDrag(origin, event);
    if (allowed == 0)
    {
        // No drag will run and no end will come: leave the idle state behind, not "dragging".
        CDragDropSourceBase::EndDrag(GUI::kDragDropNone);
        // The base EndDrag is called by its qualified name above because the override in this
        // class also ends the capture, which would then be closed twice for one BeginCapture.
        EndCapture();
    }
    return allowed;
}

// The base goes first so that its final state changes still happen inside the capture opened by
// BeginDrag.
void CModelDragSourceCapture::EndDrag(int operation)
{
    CDragDropSourceBase::EndDrag(operation);
    EndCapture();
}

// The capture opens whatever operation the base returns, even 0, and OnDragLeave closes it. A
// caller must therefore pair an enter with a leave also when the data was refused.
int CModelDropTargetCapture::OnDragEnter(System::IClipboard& data, const GUI::IMouseEvent& event, int allowed)
{
    BeginCapture();
    return CDragDropTargetBase::OnDragEnter(data, event, allowed);
}

// The base resets its state before the capture from OnDragEnter is closed, so that change is still
// covered by it.
void CModelDropTargetCapture::OnDragLeave()
{
    CDragDropTargetBase::OnDragLeave();
    EndCapture();
}

int CModelDropTargetCapture::QueryDrop(System::IClipboard& data, const GUI::IMouseEvent& event, int allowed)
{
    BeginCapture();
    const int operation = CDragDropTargetBase::QueryDrop(data, event, allowed);
    // On 0 the capture opened above is closed at once; on any other operation it is still open on
    // return.
    if (operation == 0)
        EndCapture();
    return operation;
}

// This pair is balanced within the call whatever the drop returns, so the base's drop handling
// runs inside a capture of its own.
int CModelDropTargetCapture::OnDrop(System::IClipboard& data, const GUI::IMouseEvent& event, int allowed)
{
    BeginCapture();
    const int operation = CDragDropTargetBase::OnDrop(data, event, allowed);
    EndCapture();
    return operation;
}

// File receiver.

CObjectFileDataReceiver::CObjectFileDataReceiver() : formats{ObjectData::kFileListFormat} {}

// Replaces any earlier list and keeps the given order, which matters because LoadData takes the
// first root that fits. "C:\Kits\,,D:/Lib" gives "C:/Kits" and "D:/Lib". Empty pieces are dropped
// since an empty root would match any path that starts with "/".
void CObjectFileDataReceiver::SetRootPaths(const char* list)
{
    roots.clear();
    for (const std::string& piece : Split(list, ','))
        if (!piece.empty())
            roots.push_back(WithoutTrailingSeparators(piece));
}

// Only the file list format is announced. Whether the dropped file's extension fits is decided
// later, in CanLoadData and LoadData.
Containers::IConstValueIterator<const char*>* CObjectFileDataReceiver::BuildSupportedTypesIterator() const
{
    struct CAdapt
    {
        static const char* Get(const std::string& text) { return text.c_str(); }
    };
    return new Containers::TStdConstValueIterator<std::vector<std::string>, CAdapt, const char*>(formats);
}

// Compares just the last extension, exactly and with case: "C:/a/kick.tar.gz" is looked up as
// "*.gz", so "*.wav,*.gz" accepts it while "*.tar.gz" and "*.GZ" do not. "*.*" is a wildcard only
// when it is the whole text, not as one item of a longer list.
bool CObjectFileDataReceiver::AcceptsDroppedFile(const std::string& patterns, const std::string& path)
{
    if (patterns.empty() || patterns == "*.*")
        return true;
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder name: in "C:/v1.2/readme" the dot is at 5
    // and the slash at 7, so the file has no extension and no pattern can match it.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    const std::string wanted = "*" + path.substr(dot);
    for (const std::string& pattern : Split(patterns.c_str(), ','))
        if (pattern == wanted)
            return true;
    return false;
}

// Of a drop with several files only the first is used. False means that no list could be read
// within the size cap or that it was empty; `path` is then unchanged.
bool CObjectFileDataReceiver::FirstPath(System::IClipboard& clipboard, std::string& path) const
{
    ObjectData::CSizeLimitedClipboard limited(clipboard, ObjectData::kMaxDataBytes);
    std::vector<std::string> paths;
    if (!GUI::CDroppedFileList::Read(limited, paths) || paths.empty())
        return false;
    path = paths.front();
    return true;
}

// Without a filter the format alone decides and the list is not read, so true does not promise
// that there is a usable path. LoadData checks again for that reason.
bool CObjectFileDataReceiver::CanLoadData(System::IClipboard& clipboard)
{
    if (!clipboard.IsFormatAvailable(ObjectData::kFileListFormat))
        return false;
    if (fileTypes.empty() || fileTypes == "*.*")
        return true;
    std::string path;
    return FirstPath(clipboard, path) && AcceptsDroppedFile(fileTypes, path);
}

// The file is loaded before either string is touched, so a failed load leaves the path and name
// strings at their old values.
bool CObjectFileDataReceiver::LoadData(System::IClipboard& clipboard)
{
    std::string path;
    if (!FirstPath(clipboard, path) || !AcceptsDroppedFile(fileTypes, path))
        return false;
    // The root the file lies in (case-insensitive, first match wins): the path string gets
    // the part below it. The file itself is always loaded by its full path.
    std::string stored = path;
    // Since the first match wins, a nested root has to be listed before its parent to take effect.
    for (const std::string& root : roots)
    {
        // The size test comes first because it keeps path[root.size()] inside the text. The test
        // for "/" makes the root end at a folder boundary, so "C:/Kit" does not match
        // "C:/Kits/kick.wav".
        if (path.size() > root.size() && strncasecmp(path.c_str(), root.c_str(), root.size()) == 0 &&
            path[root.size()] == '/')
        {
            // With root "C:/Kits" (7 characters) and path "c:/kits/drums/kick.wav" the text from
            // index 8 is kept: "drums/kick.wav". If no root fits, the full path is stored.
            stored = path.substr(root.size() + 1);
            break;
        }
    }
    if (!loader.Load(path.c_str()))
        return false;
    if (pathString != nullptr)
        pathString->SetValue(stored.c_str());
    // The name string gets the file name without folder and last extension: "C:/Kits/kick.v2.wav"
    // gives "kick.v2". It is taken from the full path, so the roots have no influence on it.
    if (nameString != nullptr)
    {
        const std::size_t slash = path.find_last_of('/');
        std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
        const std::size_t dot = name.find_last_of('.');
        if (dot != std::string::npos)
            name.resize(dot);
        nameString->SetValue(name.c_str());
    }
    return true;
}

// Element steps.

int ParseDragOperations(const char* text)
{
    // Words are combined as flags, so repeats and order do not matter: "Copy;Move" gives copy and
    // move. Unknown words are ignored, and since nothing is trimmed "copy; move" gives only copy.
    // Null or empty text gives 0.
    int operations = 0;
    for (std::string word : Split(text, ';'))
    {
        // The parameter is unsigned char because std::tolower is undefined for negative values,
        // which a plain char can hold for non-ASCII bytes.
        std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
        if (word == "copy")
            operations |= GUI::kDragDropCopy;
        else if (word == "move")
            operations |= GUI::kDragDropMove;
        else if (word == "link")
            operations |= GUI::kDragDropLink;
    }
    return operations;
}

namespace
{

// The prefix of a drag source's or drop target's enabled attributes and the suffixes of its
// two states.
struct SDragDropNames
{
    const char* enabledPrefix;
    const char* active;
    const char* operation;
};

// The enabled attributes of an element with an id, then its active flag and its operation
// as read-only params.
template <class Base, class Capture>
bool ExposeDragDropStates(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                          const UIAttributeTables::SElementExposure& exposure, Capture& capture,
                          const SDragDropNames& names, bool (Base::*isActive)() const,
                          Core::IEventProvider& activeChanged, int (Base::*getOperation)() const)
{
    handler.GetModelFactory().ProcessEnabledAttribute(capture, attributes, names.enabledPrefix);
    // The getters are members of the base class, so the wrappers take a base pointer as owner
    // rather than the capture itself.
    Base* base = &capture;
    // The result is kept aside so that the operation param is still added when this one fails.
    const bool result = ExposeState<Base, bool>(handler, exposure.Name(names.active), base, isActive, activeChanged, true);
    return ExposeState<Base, int>(handler, exposure.Name(names.operation), base, getOperation,
                                  capture.GetOperationChangedEvent(), false) &&
           result;
}

} // namespace

// Returns true when there is nothing to do and leaves `*created` null then. References that fail
// to resolve are not reported here: they come up later, as the result of the link command.
bool ApplyDragSource(CSkinUIElementsHandler& handler, GUI::IWidgetBase* widget,
                     const Containers::IConstNamedAttributes& attributes, Graphics::I2DGraphics* dragImage,
                     CModelDragSourceCapture** created)
{
    if (created != nullptr)
        *created = nullptr;
    // Absent and empty ids both mean no drag source. ApplyDropTarget is different: there the
    // attribute only has to be present.
    if (ModelAttributes::IsEmptyText(UIAttributeTables::ReadAttribute(attributes, DragDropRules::kDragSourceIds).text))
        return true;
    SDragSourceSettings settings;
    UIAttributeTables::ApplyAttributes(kDragSourceAttributes, attributes, settings);
    ISkinModel* model = handler.GetModelFactory().GetSkinModel();
    auto* source = KeepInModel(model, new CModelDragSourceCapture);
    if (created != nullptr)
        *created = source;
    if (settings.hasOperations)
        source->SetAllowedOperations(settings.operations);
    source->SetDragImage(dragImage);
    // The model frees it: the skin lets go of it first, when it disconnects.
    if (ISkinUI* ui = handler.GetSkinUI())
        AddCaptureSourceUntilDisconnect(*ui, *source);
    // The settings are moved away here, so anything read from them, such as the allowed operations
    // above, has to come before this line.
    handler.GetModelFactory().AddLinkCommand(new CDragSourcesConnect(std::move(settings), source, handler, widget));

    const UIAttributeTables::SElementExposure exposure = UIAttributeTables::OpenElementExposure(handler, attributes);
    // Without an exposure the source still works; it just gets no enabled attributes and no state
    // params.
    if (!exposure)
        return true;
    using Base = GUI::CDragDropSourceBase;
    return ExposeDragDropStates<Base>(handler, attributes, exposure, *source, {"drag_", ".dragging", ".drag_operation"},
                                      &Base::IsDragging, source->GetDraggingChangedEvent(), &Base::GetDragOperation);
}

bool ApplyDropTarget(CSkinUIElementsHandler& handler, GUI::IWidgetBase* widget,
                     const Containers::IConstNamedAttributes& attributes, CModelDropTargetCapture** created)
{
    if (created != nullptr)
        *created = nullptr;
    // Presence alone is enough: with an empty id list a target is still created and added to the
    // widget, without any receivers but with its state params and dropped event if the element is
    // exposed.
    if (!UIAttributeTables::ReadAttribute(attributes, DragDropRules::kDropTargetIds).present)
        return true;
    SDropTargetSettings settings;
    UIAttributeTables::ApplyAttributes(kDropTargetAttributes, attributes, settings);
    ISkinModel* model = handler.GetModelFactory().GetSkinModel();
    auto* target = KeepInModel(model, new CModelDropTargetCapture);
    if (created != nullptr)
        *created = target;
    // The model frees it: the skin lets go of it first, when it disconnects.
    if (ISkinUI* ui = handler.GetSkinUI())
        AddCaptureSourceUntilDisconnect(*ui, *target);
    // Queued rather than run now because the ids can only be resolved once the model is built. The
    // settings are empty shells after the move.
    handler.GetModelFactory().AddLinkCommand(new CDropTargetsConnect(std::move(settings), target, handler, widget));

    const UIAttributeTables::SElementExposure exposure = UIAttributeTables::OpenElementExposure(handler, attributes);
    if (!exposure)
        return true;
    using Base = GUI::CDragDropTargetBase;
    bool result = ExposeDragDropStates<Base>(handler, attributes, exposure, *target,
                                             {"drop_", ".dropping", ".drop_operation"}, &Base::IsDropping,
                                             target->GetDroppingChangedEvent(), &Base::GetDropOperation);
    // Targets also expose an event for a drop. A refused name leaves it out without changing the
    // result, in line with ExposeState.
    const std::string dropped = exposure.Name(".dropped");
    if (DragNameAccepted(handler, dropped) && model != nullptr)
        result = model->AddEvent(dropped.c_str(), &target->GetDroppedEvent(),
                                 handler.GetModelFactory().GetObjectFilter(), 0) &&
                 result;
    return result;
}

} // namespace Velmo::AppEngine::SkinUI
