/*
 * Loads a VST 3 module, creates one of its classes and wraps it as a framework plug-in.
 * LoadVST3Plugin makes and initializes the component and its controller, then passes them with the
 * module handle to CVST3PluginAdapter, which owns them from then on. The constructor connects the
 * two, brings the controller to the component's state and builds the processor, handler, editor
 * and preset objects on them; the destructor takes this apart in an order that ends the calls into
 * the plug-in before its module is freed. Saving and loading pass the plug-in's state through
 * memory streams. A plug-in without a controller is accepted, so the controller, handler and
 * editor can be null.
 */
#include "Velmo/Audio/PluginHost/VST3/VST3PluginAdapter.h"

#include <cstring>
#include <limits>

#include "Platform/VST3/MemoryStream.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3AudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST3/VST3ComponentHandler.h"
#include "Velmo/Audio/PluginHost/VST3/VST3EditorAdapter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3HostApplication.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PresetFile.h"
#include "Velmo/Audio/PluginHost/VST3/VST3Text.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"
#include "Platform/VST3/ForeignCalls.h"

VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Audio::VST3Host
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using Platform::VST3::CMemoryStream;
using Platform::VST3::QueryInterface;
using Platform::VST3::TPtr;

namespace
{

void LogError(const char* format, const char* path, const char* detail = "")
{
    // The path is the format's first string and the detail its second; a null path is replaced
    // because %s needs a string.
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, format, path ? path : "", detail);
}

// The module's state written into a new memory stream, or null when the writer refused.
TPtr<CMemoryStream> WriteState(FUnknown* writer, bool component)
{
    TPtr<CMemoryStream> stream(new CMemoryStream);
    // The casts are unchecked, so the flag must match the interface passed in: true for an
    // IComponent, false for an IEditController.
    const tresult result = component ? static_cast<IComponent*>(writer)->getState(stream.Get())
                                     : static_cast<IEditController*>(writer)->getState(stream.Get());
    if (result != kResultOk)
        stream.Reset();
    return stream;
}

// A stream that has just been written or read stands at its end, so it has to go back to 0 before
// the next reader gets it. The position starts at -1, so a seek that reports no position counts as
// failed.
bool Rewind(CMemoryStream& stream)
{
    int64 position = -1;
    return stream.seek(0, IBStream::kIBSeekSet, &position) == kResultOk && position == 0;
}

} // namespace

// The first entry that is a prefix of the text wins, so the bare "Fx" must stay last: placed
// earlier it would catch all the "Fx|..." words. "Fx|Delay|Stereo" matches "Fx|Delay" and gives 8,
// "Fx|EQ" falls through to "Fx" and gives 0, and "Spatial|Fx" starts with none of the words and
// gives 14, as does null.
int CVST3PluginAdapter::MapSubCategories(const char* subCategories)
{
    struct Entry
    {
        const char* word;
        int category;
    };
    static constexpr Entry table[] = {{"Fx|Analyzer", 3}, {"Fx|Dynamics", 4},  {"Fx|Filter", 6},
                                      {"Fx|Distortion", 7}, {"Fx|Delay", 8},   {"Fx|Reverb", 9},
                                      {"Fx|Modulation", 10}, {"Instrument", 1}, {"Fx|Generator", 12},
                                      {"Fx", 0}};
    const char* text = subCategories ? subCategories : "";
    for (const Entry& entry : table)
        if (std::strncmp(text, entry.word, std::strlen(entry.word)) == 0)
            return entry.category;
    return 14;
}

CVST3PluginAdapter::CVST3PluginAdapter(Platform::VST3::ModuleHandle module, IComponent* componentInterface,
                                       Vst::IAudioProcessor* processorInterface, IEditController* controllerInterface,
                                       TPtr<CVST3HostApplication> hostApplication, const FUID& id,
                                       std::unique_ptr<DSP::CFilterProductInfo> info, bool sameObject)
    : module(module), host(std::move(hostApplication)), classId(id), productInfo(std::move(info)),
      controllerIsComponent(sameObject)
{
    // The adapter takes its own references here, because the loader's pointers drop theirs when it
    // returns. For a plug-in that is both component and controller, the two pointers lead to the
    // same object.
    component.Share(componentInterface);
    controller.Share(controllerInterface);
    if (controller)
    {
        auto controllerPoint = QueryInterface<IConnectionPoint>(controller.Get());
        auto componentPoint = QueryInterface<IConnectionPoint>(component.Get());
        if (controllerPoint && componentPoint)
        {
            controllerPoint->connect(componentPoint.Get());
            componentPoint->connect(controllerPoint.Get());
            // Remembered so that the destructor disconnects only what was connected here.
            connected = true;
        }
        // Gives the controller the component's current values before the audio processor is built
        // on it. A component that does not give its state is no error; the controller then keeps
        // its own defaults.
        if (TPtr<CMemoryStream> state = WriteState(component.Get(), true); state && Rewind(*state))
            controller->setComponentState(state.Get());
    }
    audioProcessor = std::make_unique<CVST3AudioProcessor>(processorInterface, component.Get(), controller.Get());
    if (controller)
    {
        // The handler works on the audio processor's parameter collection, so the processor must
        // exist first. This reference is the adapter's own and is released by hand in the
        // destructor.
        handler = new CVST3ComponentHandler(&audioProcessor->GetParamsAdapter());
        controller->setComponentHandler(handler);
        if (auto controller2 = QueryInterface<IEditController2>(controller.Get()))
            controller2->setKnobMode(kLinearMode);
        // The editor adapter holds its own reference to a view that embeds in X11 windows.
        if (IPlugView* view = controller->createView("editor"))
        {
            if (view->isPlatformTypeSupported(Platform::VST3::GetVST3EditorPlatformType().c_str()) == kResultOk)
                editor = TPtr<CVST3EditorAdapter>(new CVST3EditorAdapter(view));
            // Drops the reference that createView handed over. If the platform type was not
            // supported, no one else here holds the view and the editor stays null.
            view->release();
        }
    }
    presets = std::make_unique<CVST3PresetList>(controller.Get(), handler);
    presetFile = std::make_unique<CVST3PresetFile>(classId, component.Get(), controller.Get());
}

// The order matters throughout: helpers that call the plug-in go first, then the connection, the
// processor's hold on the plug-in, the editor and the handler's link, and only then are controller
// and component terminated and released.
CVST3PluginAdapter::~CVST3PluginAdapter()
{
    // They call the plug-in, which is terminated below.
    presetFile.reset();
    presets.reset();
    if (controller && connected)
    {
        auto controllerPoint = QueryInterface<IConnectionPoint>(controller.Get());
        auto componentPoint = QueryInterface<IConnectionPoint>(component.Get());
        if (controllerPoint && componentPoint)
        {
            controllerPoint->disconnect(componentPoint.Get());
            componentPoint->disconnect(controllerPoint.Get());
        }
    }
    // The processor lets go of the plug-in but stays alive itself, because the handler was built
    // on its parameter collection; it is deleted near the end.
    audioProcessor->ReleasePlugin();
    // The editor is closed and its view released before the plug-in is terminated.
    if (editor)
        editor->Close();
    editor.Reset();
    if (handler)
        handler->Forget();
    if (controller)
    {
        controller->setComponentHandler(nullptr);
        // One object that is component and controller is terminated once, below.
        if (!controllerIsComponent)
            controller->terminate();
        // Also drops the second reference when controller and component are one object, so that
        // the component's reset below is the adapter's last release.
        controller.Reset();
    }
    component->terminate();
    component.Reset();
    // Every reference the adapter holds into the module must be gone by now: releasing one after
    // the module is unloaded would call code that is no longer mapped.
    Platform::VST3::FreeVST3Module(module);
    // The plug-in may hold the handler and the host application until its module goes, so the
    // adapter's references to both outlast the module.
    if (handler)
        handler->release();
    audioProcessor.reset();
    host.Reset();
}

Plugin::IAudioProcessor* CVST3PluginAdapter::GetAudioProcessor() { return audioProcessor.get(); }
// Null when there is no controller, or when its view does not support the platform's window type.
Plugin::IPluginEditor* CVST3PluginAdapter::GetEditor() { return editor.Get(); }
Containers::IVector<Plugin::IPreset>* CVST3PluginAdapter::GetFactoryPresets() { return presets.get(); }
// One object serves as loader and saver; the adapter keeps ownership, so the pointers end with it.
DataModel::IFileLoader* CVST3PluginAdapter::GetPresetFileLoader() { return presetFile.get(); }
DataModel::IFileSaver* CVST3PluginAdapter::GetPresetFileSaver() { return presetFile.get(); }

bool CVST3PluginAdapter::Serialize(Serialization::IWriteDataStream& stream) const
{
    bool written = stream.WriteInt("version", StateVersion);
    // The write stands before "&& written" here and below, so that each value is still written
    // after an earlier one failed, while the failure is kept for the result.
    written = stream.WriteBool("bypassed", audioProcessor->IsBypassed()) && written;
    TPtr<CMemoryStream> state = component ? WriteState(component.Get(), true) : TPtr<CMemoryStream>();
    // The component's state is required, so without it saving fails, with version and bypass
    // already in the stream. A controller that does not give its state merely leaves out its
    // chunk.
    if (!state)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "VST3 plug-in %s did not give its state",
                                     productInfo->GetName());
        return false;
    }
    written = stream.WriteBinary("chunk", state->GetData().data(), state->GetData().size()) && written;
    if (controller)
        if (TPtr<CMemoryStream> controllerState = WriteState(controller.Get(), false))
            written = stream.WriteBinary("controllerChunk", controllerState->GetData().data(),
                                         controllerState->GetData().size()) &&
                      written;
    return written;
}

// Applies what the stream holds and reports whether that was enough. A partial stream may lack any
// value; a full one needs version, bypass and component chunk, so one with version and chunk but
// no "bypassed" is still applied and yet returns false. The version is checked for presence, not
// for its number.
bool CVST3PluginAdapter::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    std::int32_t version = StateVersion;
    const bool hasVersion = stream.ReadInt("version", &version);
    // Starts from the current state, which stays in force when the stream has no such value.
    bool bypass = audioProcessor->IsBypassed();
    const bool hasBypassed = stream.ReadBool("bypassed", &bypass);
    if (hasBypassed)
        audioProcessor->SetBypass(bypass);

    bool applied = true;
    void* bytes = nullptr;
    std::uint64_t size = 0;
    const bool hasChunk = stream.ReadBinary("chunk", &bytes, &size);
    // The bytes read belong to the caller, so they get an owner at once and are freed on every way
    // out.
    const std::unique_ptr<char[]> chunk(static_cast<char*>(bytes));
    // A plug-in with an empty state saves a chunk of size 0; it counts as present but is not sent
    // to the component.
    if (hasChunk && size > 0 && size < std::uint64_t(CMemoryStream::MaxSize))
    {
        // Taken before setState, because a component that refuses a state may already have changed
        // part of its own.
        TPtr<CMemoryStream> previous = WriteState(component.Get(), true);
        TPtr<CMemoryStream> state(new CMemoryStream(chunk.get(), size_t(size)));
        if (component->setState(state.Get()) == kResultOk)
        {
            // The component has read the stream to some point, so it is rewound before the
            // controller reads the same bytes.
            if (controller && Rewind(*state))
                controller->setComponentState(state.Get());
        }
        else
        {
            applied = false;
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                         "VST3 plug-in %s refused its state; the previous one is kept",
                                         productInfo->GetName());
            // The controller was not shown the refused state, so only the component has to be put
            // back.
            if (previous && Rewind(*previous))
                component->setState(previous.Get());
        }
    }
    // Comes after setComponentState, so that the controller's own state is laid over the values it
    // took from the component. This chunk is optional, and a refusal does not change the result.
    if (controller)
    {
        void* controllerBytes = nullptr;
        std::uint64_t controllerSize = 0;
        if (stream.ReadBinary("controllerChunk", &controllerBytes, &controllerSize))
        {
            const std::unique_ptr<char[]> controllerChunk(static_cast<char*>(controllerBytes));
            if (controllerSize > 0 && controllerSize < std::uint64_t(CMemoryStream::MaxSize))
            {
                TPtr<CMemoryStream> state(new CMemoryStream(controllerChunk.get(), size_t(controllerSize)));
                controller->setState(state.Get());
            }
        }
    }
    if (!applied)
        return false;
    return partial || (hasVersion && hasBypassed && hasChunk);
}

// ----- loading -----

namespace
{

// The product information of class `classId` from the factory's class lists.
std::unique_ptr<DSP::CFilterProductInfo> ReadProductInfo(IPluginFactory* factory, const FUID& classId)
{
    std::string name;
    std::string maker;
    std::string version;
    // Stays 13 unless the class is found in the extended list, the only one that carries
    // subcategories.
    int category = 13;
    bool found = false;
    if (auto factory2 = QueryInterface<IPluginFactory2>(factory))
    {
        const int32 count = factory2->countClasses();
        for (int32 i = 0; i < count && !found; ++i)
        {
            PClassInfo2 info{};
            if (factory2->getClassInfo2(i, &info) != kResultOk || !(classId == info.cid))
                continue;
            found = true;
            name = TextFromBuffer8(info.name, sizeof info.name);
            maker = TextFromBuffer8(info.vendor, sizeof info.vendor);
            version = TextFromBuffer8(info.version, sizeof info.version);
            category = CVST3PluginAdapter::MapSubCategories(
                TextFromBuffer8(info.subCategories, sizeof info.subCategories).c_str());
        }
    }
    // Reached when the factory has no extended list or the class is not in it. The basic entry
    // yields just the name, so the version remains empty.
    if (!found)
    {
        const int32 count = factory->countClasses();
        for (int32 i = 0; i < count && !found; ++i)
        {
            PClassInfo info{};
            if (factory->getClassInfo(i, &info) != kResultOk || !(classId == info.cid))
                continue;
            found = true;
            name = TextFromBuffer8(info.name, sizeof info.name);
        }
    }
    // The class's own vendor has priority; the factory's vendor fills in when the class names
    // none.
    if (maker.empty())
    {
        PFactoryInfo info{};
        if (factory->getFactoryInfo(&info) == kResultOk)
            maker = TextFromBuffer8(info.vendor, sizeof info.vendor);
    }
    return std::make_unique<DSP::CFilterProductInfo>(maker.c_str(), name.c_str(), version.c_str(), maker.c_str(),
                                                     "", category, "");
}

CVST3HostApplication* FactoryContext()
{
    // Created at the first call and deliberately not deleted, so that no static destructor takes
    // it from a factory that still holds it at exit.
    static CVST3HostApplication* const context = new CVST3HostApplication;
    return context;
}

TPtr<IEditController> CreateController(IPluginFactory* factory, const char* classBytes)
{
    TPtr<IEditController> created;
    // A failed call hands over no reference, so whatever it left in the pointer must not be
    // released.
    if (factory->createInstance(classBytes, IEditController::iid.bytes, created.Out()) != kResultOk)
        created.Forget();
    return created;
}

} // namespace

// Returns null after logging the reason when a step fails. The steps build on each other: module,
// factory, host context, component, processor interface, initialization, then controller. A
// missing controller is not a failure.
std::unique_ptr<CVST3PluginAdapter> LoadVST3Plugin(const char* modulePath, const FUID& classId)
{
    if (!modulePath || modulePath[0] != '/')
    {
        LogError("VST3 module path %s is not absolute; refused%s", modulePath);
        return nullptr;
    }
    Platform::VST3::ModuleHandle module = Platform::VST3::LoadVST3Module(modulePath);
    if (!module)
    {
        LogError("VST3 module %s cannot be loaded or refused to start: %s", modulePath,
                 Platform::VST2::LastModuleError().c_str());
        return nullptr;
    }
    // Declared before the plug-in's references, so that they are released before the load.
    struct CLoad
    {
        Platform::VST3::ModuleHandle module;
        bool kept = false;
        ~CLoad()
        {
            if (!kept)
                Platform::VST3::FreeVST3Module(module);
        }
    } load{module};
    auto fail = [modulePath](const char* why)
    {
        LogError("VST3 module %s: %s", modulePath, why);
        return nullptr;
    };
    TPtr<IPluginFactory> factory(Platform::VST3::GetVST3Factory(module));
    if (!factory)
        return fail("no plug-in factory");
    // A factory that takes the host context gets it before it makes anything: one context for
    // every factory, alive for the process, since factories keep it as long as they like.
    if (auto factory3 = QueryInterface<IPluginFactory3>(factory.Get()))
        factory3->setHostContext(static_cast<IHostApplication*>(FactoryContext()));
    TPtr<CVST3HostApplication> host(new CVST3HostApplication);
    FUnknown* context = static_cast<IHostApplication*>(host.Get());
    TPtr<IComponent> component;
    if (factory->createInstance(classId.GetData(), IComponent::iid.bytes, component.Out()) != kResultOk || !component)
    {
        component.Forget();
        return fail("the class cannot be created");
    }
    // Asked before the component is initialized, so a class of another kind is turned away without
    // being started.
    auto processor = QueryInterface<Vst::IAudioProcessor>(component.Get());
    if (!processor)
        return fail("the class is no audio processor");

    std::unique_ptr<DSP::CFilterProductInfo> productInfo = ReadProductInfo(factory.Get(), classId);
    if (component->initialize(context) != kResultOk)
    {
        component->terminate();
        return fail("the component refused to start");
    }

    TPtr<IEditController> controller = QueryInterface<IEditController>(component.Get());
    // Passed on to the adapter, which must terminate a combined object once and not twice.
    const bool sameObject = controller.Get() != nullptr;
    if (!sameObject)
    {
        TUID controllerClass = {};
        if (component->getControllerClassId(controllerClass) == kResultOk && FUID(controllerClass).IsValid())
            controller = CreateController(factory.Get(), controllerClass);
        // Used when the component names no valid controller class or that class could not be
        // created: the factory's own list is searched for classes of the controller category.
        if (!controller)
        {
            const int32 count = factory->countClasses();
            for (int32 i = 0; i < count; ++i)
            {
                PClassInfo info{};
                if (factory->getClassInfo(i, &info) != kResultOk ||
                    TextFromBuffer8(info.category, sizeof info.category) != kVstComponentControllerClass)
                    continue;
                if (TPtr<IEditController> candidate = CreateController(factory.Get(), info.cid))
                    controller = std::move(candidate);
            }
        }
        // The single-component form was initialized with the component already.
        if (controller && controller->initialize(context) != kResultOk)
            controller.Reset();
    }
    // From here the adapter's destructor frees the module, so the guard must not. The local
    // references are dropped on return, and those the adapter took keep the objects alive.
    load.kept = true;
    return std::make_unique<CVST3PluginAdapter>(module, component.Get(), processor.Get(), controller.Get(),
                                                std::move(host), classId, std::move(productInfo), sameObject);
}

// Looks the class up in the factory's list without creating an instance. Unlike the loader it logs
// nothing, and each failure simply gives false.
bool CheckVST3PluginClass(const char* modulePath, const FUID& classId)
{
    if (!modulePath || modulePath[0] != '/')
        return false;
    Platform::VST3::ModuleHandle module = Platform::VST3::LoadVST3Module(modulePath);
    if (!module)
        return false;
    bool found = false;
    {
        // The inner block ends the factory reference before the module is freed below. A module
        // without a factory counts as having 0 classes.
        TPtr<IPluginFactory> factory(Platform::VST3::GetVST3Factory(module));
        const int32 count = factory ? factory->countClasses() : 0;
        for (int32 i = 0; i < count && !found; ++i)
        {
            PClassInfo info{};
            found = factory->getClassInfo(i, &info) == kResultOk && classId == info.cid;
        }
    }
    Platform::VST3::FreeVST3Module(module);
    return found;
}

} // namespace Velmo::Audio::VST3Host

VELMO_VST3_FOREIGN_CALLS_END
