/*
 * Stores and restores the content of a nested skin as one custom property value of its hosting
 * skin. Registration builds a wrapper around the sub-skin widget and gives it to the skin model
 * under a name. Reading the property refreshes a cached value from the widget, gathering the model
 * state again only after the model has changed. Writing checks the stored source first and then
 * reloads the widget with the accepted or current source and the stored state. The wrapper's
 * listeners join both directions, so it has to be disconnected before the widget goes.
 */
#include "Velmo/AppEngine/SkinUI/Factory/SubSkinPersistentData.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/AppEngine/SkinUI/Factory/GUISubSkinLightWidget.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"
#include "Velmo/System/KnownFolderPaths.h"
#include "Velmo/Core/Paths.h"

// Explicit instantiation emits the factory's members in this translation unit, whether or not
// other code here uses them.
template struct Velmo::Runtime::TStaticFactory<Velmo::AppEngine::CSubSkinPersistentData,
                                               Velmo::DataModel::Objects::IDynamicPropertyValue>;

namespace Velmo::AppEngine
{

namespace
{

// A known folder as a std::string ("" when unknown).
template <class Query>
std::string Folder(Query query)
{
    char* text = nullptr;
    const bool ok = query(text);
    // The text is copied before its buffer is freed. A failed query and a null result both end as
    // an empty string, which IsAllowedFile skips.
    std::string result = ok && text != nullptr ? text : "";
    delete[] text;
    return result;
}

std::string Canonical(const std::string& path)
{
    std::error_code error;
    // Resolves links and ".." in the part of the path that exists and normalizes the rest, so the
    // file itself need not exist. The error_code overload reports failure without throwing, and
    // failure becomes an empty string.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? std::string() : resolved.string();
}

bool ContainsNoCase(const char* text, const char* word)
{
    const std::size_t length = std::strlen(word);
    for (const char* p = text; *p != '\0'; ++p)
    {
        std::size_t i = 0;
        // The terminator check keeps p[i] inside the text when it ends in the middle of a match.
        // The casts matter because tolower is undefined for negative char values.
        while (i < length && p[i] != '\0' &&
               std::tolower(static_cast<unsigned char>(p[i])) == std::tolower(static_cast<unsigned char>(word[i])))
            ++i;
        if (i == length)
            return true;
    }
    return false;
}

} // namespace

// Clone goes through this constructor, so a field added to the class must be copied here too or
// clones lose it.
CSubSkinPersistentData::CSubSkinPersistentData(const CSubSkinPersistentData& other)
    : sourceType(other.sourceType), source(other.source), state(other.state)
{
}

const void* CSubSkinPersistentData::GetInterface(const char* interfaceId) const
{
    // The pointer leaves as void*, so callers must cast it back to exactly CSubSkinPersistentData,
    // as IsEqual and SetValue do. Casting it to one of the virtual bases would give a wrong
    // address.
    return interfaceId != nullptr && std::strcmp(interfaceId, ClassId) == 0 ? this : nullptr;
}

void* CSubSkinPersistentData::GetInterface(const char* interfaceId)
{
    return interfaceId != nullptr && std::strcmp(interfaceId, ClassId) == 0 ? this : nullptr;
}

bool CSubSkinPersistentData::Serialize(Serialization::IWriteDataStream& stream) const
{
    bool ok = stream.WriteString("srcType", sourceType == 1 ? "string" : "file");
    // The call stands before "&& ok" so that the remaining fields are still written after an
    // earlier failure.
    ok = stream.WriteString("src", source.c_str()) && ok;
    return stream.WriteObject("state", state) && ok;
}

bool CSubSkinPersistentData::DeSerialize(const Serialization::IReadDataStream& stream)
{
    char* text = nullptr;
    if (stream.ReadString("srcType", &text) && text != nullptr)
    {
        if (std::strcmp(text, "file") == 0)
            sourceType = 0;
        else if (std::strcmp(text, "string") == 0)
            sourceType = 1;
    }
    delete[] text;
    // Reset after the free, so that a second read that leaves the pointer alone cannot lead to a
    // double delete.
    text = nullptr;
    const bool readSource = stream.ReadString("src", &text);
    if (readSource)
        source = text != nullptr ? text : "";
    delete[] text;
    const bool readState = stream.ReadObject("state", state);
    return readSource && readState;
}

bool CSubSkinPersistentData::IsEqual(const DataModel::Objects::IDynamicPropertyValue& other) const
{
    const auto* data = static_cast<const CSubSkinPersistentData*>(other.GetInterface(ClassId));
    return data != nullptr && data->sourceType == sourceType && data->source == source;
}

CSubSkinPersistentWrapper::CSubSkinPersistentWrapper(CGUISubSkinLightWidget& widget)
    : subSkin(&widget),
      sourceListener(this, &CSubSkinPersistentWrapper::OnSourceChanged),
      textListener(this, &CSubSkinPersistentWrapper::OnSourceChanged),
      modelListener(this, &CSubSkinPersistentWrapper::OnModelChanged)
{
    // Registration later fills the same info object from the element's attributes.
    info.SetDefaultValue(CSubSkinPersistentData());
    widget.GetSourceChangedEvent().AddListener(sourceListener);
    widget.GetInnerTextChangedEvent().AddListener(textListener);
    widget.GetSkinData().GetSkinModel().GetModificationEvent().AddListener(modelListener);
    widget.AddDependent(this);
    connected = true;
    // The state gets the model's initializer before the first GetValue fills it.
    value.state.SetPropertyInitializer(widget.GetSkinData().GetSkinModel().GetPropertyInitializer());
}

void CSubSkinPersistentWrapper::Disconnect()
{
    if (!connected)
        return;
    // Cleared first, so a repeated call, such as the destructor's after an earlier disconnect,
    // returns at once and never touches the null subSkin.
    connected = false;
    subSkin->RemoveDependent(this);
    subSkin->GetSourceChangedEvent().RemoveListener(sourceListener);
    subSkin->GetInnerTextChangedEvent().RemoveListener(textListener);
    subSkin->GetSkinData().GetSkinModel().GetModificationEvent().RemoveListener(modelListener);
    subSkin = nullptr;
}

void CSubSkinPersistentWrapper::OnModelChanged()
{
    // Changes caused by SetValue's own reload do not make the cached state stale, but listeners
    // still hear of them.
    if (!loading)
        stateDirty = true;
    valueChangedEvent.Notify();
}

void CSubSkinPersistentWrapper::AddAllowedRoot(const char* folder)
{
    if (folder != nullptr && folder[0] != '\0')
        allowedRoots.emplace_back(folder);
}

bool CSubSkinPersistentWrapper::IsAllowedFile(const char* path) const
{
    if (path == nullptr || path[0] == '\0')
        return true; // nothing to load
    if (subSkin == nullptr)
        return false;
    // Works on a copy, so the sub-skin's current root path and the known folders are looked up on
    // each call and not kept.
    std::vector<std::string> roots = allowedRoots;
    if (!subSkin->GetRootPath().empty())
        roots.push_back(subSkin->GetRootPath());
    roots.push_back(Folder([](char*& out) { return System::GetModuleDataFolderPath(out); }));
    roots.push_back(Folder([](char*& out) { return System::GetUserAppDataFolderPath(nullptr, out, false); }));
    roots.push_back(Folder([](char*& out) { return System::GetUserDocumentsFolderPath(nullptr, out, false); }));
    // A bare relative path belongs to the sub-skin's root, never to the working folder.
    Core::CCharString absolute(path);
    if (!System::IsAbsolutePath(path))
    {
        if (subSkin->GetRootPath().empty() || !System::IsAbsolutePath(subSkin->GetRootPath().c_str()))
            return false;
        System::MakeAbsolutePath(absolute, subSkin->GetRootPath().c_str());
    }
    const std::string file = Canonical(absolute.GetCString());
    if (file.empty())
        return false;
    for (const std::string& root : roots)
    {
        // A relative root would be resolved against the working folder, so it is passed over.
        if (root.empty() || !System::IsAbsolutePath(root.c_str()))
            continue;
        std::string folder = Canonical(root);
        if (folder.empty())
            continue;
        // The closing slash makes the prefix end at a folder name: root "/skins/a" becomes
        // "/skins/a/", which matches "/skins/a/x" but not "/skins/ab/x".
        if (folder.back() != '/')
            folder += '/';
        if (file.compare(0, folder.size(), folder) == 0)
            return true;
    }
    return false;
}

bool CSubSkinPersistentWrapper::IsAllowedInlineText(const char* text)
{
    if (text == nullptr)
        return true;
    // Matches anywhere in the text and in any letter case, so "description" is refused as well
    // because it contains "script".
    for (const char* word : {"script", "worker_model", "include"})
        if (ContainsNoCase(text, word))
            return false;
    return true;
}

const DataModel::Objects::IDynamicPropertyValue& CSubSkinPersistentWrapper::GetValue() const
{
    if (subSkin == nullptr)
        return value;
    // Gathering the state is put off until someone reads it, so a burst of model changes costs one
    // SaveState. The flag starts true, so the first read gathers too.
    if (stateDirty)
    {
        value.state.Clear();
        subSkin->SaveState(value.state);
        stateDirty = false;
    }
    // Source and kind are read afresh each time, since a source change does not set stateDirty.
    // The returned reference is to the cached member, which later reads and writes overwrite.
    value.sourceType = subSkin->GetSkinSourceKind();
    value.source = subSkin->GetSkinSource();
    return value;
}

void CSubSkinPersistentWrapper::SetValue(const DataModel::Objects::IDynamicPropertyValue& newValue)
{
    if (subSkin == nullptr)
        return;
    // Must be set before SetSource, whose model changes would otherwise mark the state dirty
    // through OnModelChanged.
    loading = true;
    const auto* data = static_cast<const CSubSkinPersistentData*>(newValue.GetInterface(CSubSkinPersistentData::ClassId));
    ISkinModel& model = subSkin->GetSkinData().GetSkinModel();
    if (data != nullptr)
    {
        bool allowed = data->sourceType == 1 ? IsAllowedInlineText(data->source.c_str())
                                             : IsAllowedFile(data->source.c_str());
        // Taken over before the source is judged, so the values are applied even when the source
        // is refused.
        value.state = data->state;
        // A value without a source (the default one a fresh state restores) keeps the element's.
        if (allowed && !data->source.empty())
        {
            // Any kind other than 1 was checked as a file above and is stored as 0 here, so the
            // check and the load agree on the kind.
            value.sourceType = data->sourceType == 1 ? 1 : 0;
            value.source = data->source;
        }
        else if (data->source.empty())
        {
            value.sourceType = subSkin->GetSkinSourceKind();
            value.source = subSkin->GetSkinSource();
        }
        else
        {
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                         data->sourceType == 1
                                             ? "sub-skin: stored skin text with scripts, worker models or "
                                               "inclusions refused; only its values are applied"
                                             : "sub-skin: stored skin file '%s' lies outside the skin roots; only "
                                               "its values are applied",
                                         data->source.c_str());
            value.sourceType = subSkin->GetSkinSourceKind();
            value.source = subSkin->GetSkinSource();
        }
    }
    else
    {
        // Any other value keeps what the sub-skin shows, of its own kind (inline text stays text).
        value.source = subSkin->GetSkinSource();
        value.sourceType = subSkin->GetSkinSourceKind();
        value.state.Clear();
    }
    // Set after the state was replaced or cleared above and before SetSource uses it.
    value.state.SetPropertyInitializer(model.GetPropertyInitializer());
    subSkin->SetSource(value.source.c_str(), value.sourceType, &value.state);
    loading = false;
    // The cached state is the one just handed to SetSource, so the next read returns it without
    // gathering until the model changes again.
    stateDirty = false;
}

void CSubSkinPersistentWrapper::BeginCapture()
{
    // A flag, not a counter: two begins followed by one end give one begin event and one end
    // event, and a further end is ignored.
    if (captured)
        return;
    captured = true;
    captureBeginEvent.Notify();
}

void CSubSkinPersistentWrapper::EndCapture()
{
    if (!captured)
        return;
    captured = false;
    captureEndEvent.Notify();
}

namespace SkinUI
{

bool RegisterSubSkinPersistentData(CSkinUIElementsHandler& handler, CGUISubSkinLightWidget& subSkin,
                                   const Containers::IConstNamedAttributes& attributes)
{
    const UIAttributeTables::SElementExposure exposure = UIAttributeTables::OpenElementExposure(handler, attributes);
    CSkinModelFactory& factory = *exposure.factory;
    ISkinModel* model = exposure.SkinModel();
    // An element that is not persistent, or has no usable exposure or model, counts as success, so
    // the caller sees no error.
    if (!UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kPersistent) || !exposure || model == nullptr)
        return true;
    const std::string name = exposure.Name(".persistent_data");
    auto* wrapper = new CSubSkinPersistentWrapper(subSkin);
    // The info is completed before the model receives the wrapper. A failure here does not stop
    // the registration; it only shows in the result.
    const bool described = factory.ReadObjectInfoAttributes(wrapper->GetInfo(), attributes, nullptr);
    // Not filtered: the skin saves it whether or not anything else refers to it.
    const bool added = model->AddCustomProperty(name.c_str(), wrapper, nullptr, 1);
    factory.AddPersistentName(name.c_str());
    return described && added;
}

} // namespace SkinUI
} // namespace Velmo::AppEngine
