// Readers of the attribute groups that the model tags share, and the derived params
// (id.enabled, id.refresh_time_ms, id.reverse) that they publish.

#include <cstring>
#include <memory>
#include <string>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/DerivedParams.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/Core/RefreshTime.h"
#include "Velmo/DataModel/ObjectInfo.h"
#include "Velmo/DataModel/Reverse.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/DataModel/Objects/ParamTextEnumValueBuilderString.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValueLoader.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/DataModel/Objects/ParamDataToText.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/DataModel/Objects/StringInfo.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"
#include "Velmo/Runtime/ObjectsFactory.h"

namespace Velmo::AppEngine
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;

using namespace ModelAttributes;

const char* Value(const Attributes& attributes, const std::string& name)
{
    return attributes.GetValue(name.c_str());
}

// One name, offered only as file loaders made by class id through the object registry.
class CFileLoaderFactory : public Runtime::IClonableNamedObjectsFactory
{
public:
    CFileLoaderFactory(std::string name, std::string classId) : name(std::move(name)), classId(std::move(classId)) {}

    // Answers only for its one name under the loader interface and returns null for anything else.
    // The interface id is compared as text, so equal ids held at different addresses still match.
    void* CreateObject(const char* objectName, const char* interfaceId, System::IThreadInvoker*) const override
    {
        // The null tests come first because comparing a std::string with a null pointer, or
        // passing one to strcmp, is undefined.
        if (objectName == nullptr || interfaceId == nullptr || name != objectName ||
            std::strcmp(interfaceId, DataModel::Objects::IDynamicPropertyValueLoader::InterfaceId) != 0)
            return nullptr;
        return Runtime::CreateObject(classId.c_str(), interfaceId);
    }
    bool DestroyObject(void* object, const char* interfaceId) const override
    {
        // The cast below is valid only for a pointer handed out under the loader interface, hence
        // the same id test as in CreateObject. False means that nothing was deleted and the object
        // is still the caller's.
        if (interfaceId == nullptr ||
            std::strcmp(interfaceId, DataModel::Objects::IDynamicPropertyValueLoader::InterfaceId) != 0)
            return false;
        delete static_cast<DataModel::Objects::IDynamicPropertyValueLoader*>(object);
        return true;
    }
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override
    {
        // The iterator borrows this factory's name buffer, so it must not outlive the factory; the
        // caller owns the iterator.
        return new CNameIterator(name.c_str());
    }
    IClonableNamedObjectsFactory* Clone() const override { return new CFileLoaderFactory(name, classId); }

private:
    // An iterator over a single name: `done` is its whole position. Begin rewinds to the name,
    // while Next and Stop both move past it.
    class CNameIterator : public Containers::IConstValueIterator<const char*>
    {
    public:
        explicit CNameIterator(const char* name) : name(name) {}
        bool IsAtEnd() const override { return done; }
        void Stop() override { done = true; }
        void Begin() override { done = false; }
        void Next() override { done = true; }
        const char* GetValue() const override { return done ? nullptr : name; }

    private:
        const char* name;
        // A fresh iterator already stands on the name, even before Begin is called.
        bool done = false;
    };

    std::string name;
    std::string classId;
};


} // namespace

// Name and comment go straight into `info`; locks, contexts and file loaders are gathered in a
// local metadata object first and handed over once at the end. Only a bad file loader makes the
// result false, and even then everything readable is still applied.
bool CSkinModelFactory::ReadObjectInfoAttributes(DataModel::IObjectInfo& info, const Attributes& attributes,
                                                 const char* prefix)
{
    const std::string own = Prefixed(prefix, "");
    if (const char* name = ReadText(attributes, Rules::kName, own))
        info.SetName(name);
    if (const char* comment = ReadText(attributes, Rules::kComment, own))
        info.SetComment(comment);

    DataModel::Objects::CMTSharedMetadata metadata;
    // Stays false when no attribute adds metadata; SetMetadata is then skipped, so metadata that
    // `info` already has is left alone.
    bool itemSet = false;
    bool result = true;
    if (const char* locked = ReadText(attributes, Rules::kLocked, own))
    {
        // Three cases: "always" adds a fixed lock, "never" adds nothing, and any other text adds a
        // lock with a default state. That default is on for "true" or "1" and off for the rest, so
        // "false" still adds the attribute where "never" does not.
        if (std::strcmp(locked, "always") == 0)
        {
            metadata.AddLockedAttribute();
            itemSet = true;
        }
        else if (std::strcmp(locked, "never") != 0)
        {
            DataModel::Objects::CMTSharedMetadata::AddLockedAttributeWithDefault(metadata, IsTrueValue(locked));
            itemSet = true;
        }
    }
    if (const char* context = ReadText(attributes, Rules::kLockContext, own))
    {
        metadata.AddLockContextAttribute(context);
        itemSet = true;
    }
    // An empty persistence context counts as not given, unlike the lock context above, which is
    // added even when its text is empty.
    if (const char* context = ReadText(attributes, Rules::kPersistenceContext, own); context && *context)
    {
        metadata.AddPersistenceContextAttribute(context);
        itemSet = true;
    }
    // Each listed type needs a companion attribute naming its loader class. With the prefix "p.",
    // the list "*.wav;*.*" looks up "p.wav_file_loader" and then "p.ANY_file_loader".
    if (const char* types = ReadText(attributes, Rules::kLoadFileTypes, own); types && *types)
    {
        const std::string list = types;
        std::size_t start = 0;
        // The test is <= so that a piece starting at the very end is read too: "wav;" has size 4,
        // and after the first piece start is 4, giving one more, empty piece. The last piece sets
        // end to the size, so start becomes size + 1 and the loop stops.
        while (start <= list.size())
        {
            std::size_t end = list.find(';', start);
            if (end == std::string::npos)
                end = list.size();
            std::string part = list.substr(start, end - start);
            // This has to be tested before the "*." prefix, which "*.*" also matches and which
            // would leave "*" as the type.
            if (part == "*.*")
                part = "ANY";
            else if (part.rfind("*.", 0) == 0)
                part.erase(0, 2);
            const std::string attribute = Prefixed(prefix, part.c_str()) + "_file_loader";
            const char* classId = Value(attributes, attribute);
            // A failed type is logged and the loop goes on, so one load reports every bad entry
            // and keeps the good ones.
            if (classId == nullptr || *classId == '\0')
            {
                LogError("missing " + attribute + " attribute");
                result = false;
            }
            else if (Runtime::IsRegistered(classId, DataModel::Objects::IDynamicPropertyValueLoader::InterfaceId))
            {
                // The factory answers to the full attribute name, prefix included, so a lookup
                // must use "p.wav_file_loader" and not just "wav".
                metadata.AddFactory(CFileLoaderFactory(attribute, classId));
                itemSet = true;
            }
            else
            {
                LogError(std::string(classId) + ": invalid file loader type");
                result = false;
            }
            start = end + 1;
        }
    }
    if (itemSet)
        info.SetMetadata(&metadata);
    return result;
}

// Derived objects keep their attributes behind a dot: the prefix "enabled" reads "enabled.name",
// "enabled.comment" and so on.
bool CSkinModelFactory::ReadDerivedInfoAttributes(DataModel::IObjectInfo& info, const Attributes& attributes,
                                                  const char* prefix)
{
    return ReadObjectInfoAttributes(info, attributes, (Prefixed(prefix, "") + ".").c_str());
}

// Reads "gain.max", "gain.min" and "gain.default" for the name "gain". Each falls back to the
// value `info` holds at that moment, so text that is not wholly a number, such as "10dB", leaves
// that value in place without affecting the result, which reports the object info attributes
// alone.
bool CSkinModelFactory::ReadParamRangeAttributes(DataModel::Objects::IParamInfo& info, const Attributes& attributes,
                                                 const char* name)
{
    const std::string p = Prefixed(name, "");
    const bool result = ReadObjectInfoAttributes(info, attributes, (p + ".").c_str());
    info.SetMax(ReadAttribute(attributes, WithFallback(Rules::kMax, info.GetMax()), p + ".").real);
    info.SetMin(ReadAttribute(attributes, WithFallback(Rules::kMin, info.GetMin()), p + ".").real);
    info.SetDefault(ReadAttribute(attributes, WithFallback(Rules::kDefault, info.GetDefault()), p + ".").real);
    return result;
}

bool CSkinModelFactory::ProcessEnabledAttribute(Core::IEnable& object, const Attributes& attributes,
                                                const char* prefix)
{
    // Applied before the param is described, because the default below is taken from the object's
    // state: an element that starts disabled gets a param whose default is 0.
    object.Enable(ReadAttribute(attributes, Rules::kEnabled, Prefixed(prefix, "")).flag);
    const DerivedParams::SFixed fixed{.suffix = "enabled",
                                      .type = DerivedParams::EParamType::kTwoState,
                                      .min = 0,
                                      .max = 1,
                                      .defaultValue = object.IsEnabled() ? 1.0 : 0.0,
                                      .words = "disabled;enabled"};
    return DerivedParams::AddParam(*this, attributes, prefix, fixed, object, &Core::IConstEnable::IsEnabled,
                                   &Core::IEnable::Enable, &object.GetEnableChangedEvent());
}

// `name` is the whole attribute name, not a prefix, and also becomes the suffix of the derived
// param; null selects "refresh_time_ms".
bool CSkinModelFactory::ProcessRefreshTimeAttribute(Core::IRefreshTime& object, const Attributes& attributes,
                                                    const char* name)
{
    const std::string attribute = name != nullptr ? name : "refresh_time_ms";
    // Taken before the attribute is applied, and used both as the fallback and as the param's
    // default. For an object at 100, the text "50.9" sets 50 and "fast" keeps 100; the param's
    // default is 100 either way, unlike the enabled and reverse params, whose default follows the
    // attribute.
    const int initial = object.GetRefreshTime();
    object.SetRefreshTime(ReadAttribute(attributes, {attribute.c_str(), ERead::kWholeNumber, double(initial)}).integer);
    // The suffix points into `attribute`, so that string has to live until AddParam returns. The
    // limits here describe the param and do not clamp the value set above.
    const DerivedParams::SFixed fixed{.suffix = attribute.c_str(),
                                      .type = DerivedParams::EParamType::kInteger,
                                      .min = 0,
                                      .max = 1000000,
                                      .defaultValue = static_cast<double>(initial),
                                      .rangeAttributes = true,
                                      .unit = "ms"};
    // No change event is passed here, in contrast to the enabled and reverse params.
    return DerivedParams::AddParam(*this, attributes, nullptr, fixed, object, &Core::IRefreshTime::GetRefreshTime,
                                   &Core::IRefreshTime::SetRefreshTime, nullptr);
}

bool CSkinModelFactory::ProcessReverseAttribute(DataModel::IReverse& object, const Attributes& attributes,
                                                const char* prefix)
{
    // As with the enabled state, the attribute is applied first so that the param's default
    // reflects it.
    object.SetReverse(ReadAttribute(attributes, Rules::kReverse, Prefixed(prefix, "")).flag);
    const DerivedParams::SFixed fixed{.suffix = "reverse",
                                      .type = DerivedParams::EParamType::kTwoState,
                                      .min = 0,
                                      .max = 1,
                                      .defaultValue = object.IsReverse() ? 1.0 : 0.0,
                                      .words = "normal;reverse"};
    return DerivedParams::AddParam(*this, attributes, prefix, fixed, object, &DataModel::IReverse::IsReverse,
                                   &DataModel::IReverse::SetReverse, &object.GetReverseChangedEvent());
}

// An absent format keeps the one `valueToText` has, but the other four settings are written on
// every call, so an absent attribute puts back its rule's default, such as -1 for the significant
// digits. A bad format only logs a warning; the result is true in every case.
bool CSkinModelFactory::ReadValueFormatAttributes(DataModel::Objects::CParamValueToText& valueToText,
                                                  const Attributes& attributes, const char* prefix)
{
    const std::string own = Prefixed(prefix, "");
    if (const char* format = ReadText(attributes, Rules::kValueFormat, own))
    {
        if (!valueToText.SetValueFormat(format))
        {
            const char* tag = skinParser != nullptr ? skinParser->GetCurrentElementName() : "";
            // The tag name may still be null when there is a parser, and building a std::string
            // from null is undefined.
            LogWarning(std::string(tag != nullptr ? tag : "") + ", '" + format +
                       "' : Invalid value format. Using default.");
        }
    }
    valueToText.SetValueSuffix(ReadAttribute(attributes, Rules::kValueSuffix, own).flag);
    valueToText.SetTrimZeros(ReadAttribute(attributes, Rules::kDropTrailingZeros, own).flag);
    valueToText.SetSignificantDigits(ReadAttribute(attributes, Rules::kSignificantDigits, own).integer);
    valueToText.SetPrefixSpace(ReadAttribute(attributes, Rules::kAddSpaceAfterValue, own).flag);
    return true;
}

// Without a content attribute the existing format stays; the value format settings are read under
// the same prefix either way.
bool CSkinModelFactory::ReadDataToTextAttributes(DataModel::Objects::CParamDataToText& dataToText,
                                                 const Attributes& attributes, const char* prefix)
{
    if (const char* content = ReadText(attributes, Rules::kContent, Prefixed(prefix, "")))
        dataToText.SetFormat(content);
    return ReadValueFormatAttributes(dataToText.GetValueToText(), attributes, prefix);
}

bool CSkinModelFactory::ReadStringInfoAttributes(DataModel::Objects::CStringInfo& info, const Attributes& attributes,
                                                 const char* prefix)
{
    const bool result = ReadObjectInfoAttributes(info, attributes, prefix);
    // A string's default is its text, read whole.
    if (const char* value = ReadText(attributes, {Rules::kDefault.name, ERead::kText}))
        info.SetDefaultValue(value);
    return result;
}

} // namespace Velmo::AppEngine

// id.value_format and "on_value_changed_script" of a param.

namespace Velmo::AppEngine
{

namespace
{

namespace Objects = DataModel::Objects;

// Runs a command on every value change of a param until disconnected.
class CValueChangedScript : public virtual Core::IDisconnect
{
public:
    CValueChangedScript(Core::IEventProvider& event, Core::ICommand& command) : event(&event), command(command)
    {
        // The event keeps a reference to the command from here on, so the command must outlive
        // this connection.
        event.AddListener(command);
    }
    ~CValueChangedScript() override { Disconnect(); }
    // May be called repeatedly: the first call removes the listener and clears `event`, so the
    // destructor does nothing after an explicit disconnect and never touches an event that may be
    // gone by then.
    void Disconnect() override
    {
        if (event != nullptr)
            event->RemoveListener(command);
        event = nullptr;
    }

private:
    Core::IEventProvider* event;
    // Not owned; AttachValueChangedScript gives the command to the model to keep.
    Core::ICommand& command;
};

} // namespace

// Turns the attribute's script into an engine command and runs it on every `valueChanged` event.
// When there is no engine, or the engine returns no command, the param simply stays without a
// script.
void CSkinModelFactory::AttachValueChangedScript(const char* id, Core::IEventProvider& valueChanged,
                                                 const Attributes& attributes)
{
    static constexpr ModelAttributes::SAttributeRule kOnValueChangedScript{"on_value_changed_script",
                                                                          ModelAttributes::ERead::kText};
    const char* script = ModelAttributes::ReadText(attributes, kOnValueChangedScript);
    // Checked before the engine is requested, so that elements without a script and partial builds
    // do not cause one to be created.
    if (script == nullptr || partialBuild || skinModel == nullptr)
        return;
    // The first element that needs scripts creates the engine.
    IAppScriptEngine* engine = GetOrCreateScriptEngine();
    if (engine == nullptr)
        return;
    const char* file = skinParser != nullptr ? skinParser->GetCurrentFile() : nullptr;
    // The engine gets one less than the parser's current line, 11 for 12, or 0 when there is no
    // parser.
    const int line = skinParser != nullptr ? skinParser->GetCurrentLine() - 1 : 0;
    Core::ICommand* command = engine->AddScriptCommand(script, id, file, line);
    if (command == nullptr)
        return;
    // The model takes both objects: the command, wrapped so that the model can destroy it, and the
    // connection that refers to it. The connection must be cut while the command still exists,
    // because Disconnect passes the command to RemoveListener.
    skinModel->KeepObject(new CoreUtilities::TDestroyAdapter<Core::ICommand>(command));
    skinModel->AddDisconnect(new CValueChangedScript(valueChanged, *command), 1);
}

} // namespace Velmo::AppEngine
