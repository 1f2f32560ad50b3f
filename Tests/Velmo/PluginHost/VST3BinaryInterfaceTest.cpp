// The VST 3 layer against the published binary interface: every interface id equals its
// published value in the byte order of non-Windows modules, the host's objects and the
// project's own test modules answer those ids (and nothing else), and the host context says
// which plug-in interfaces it uses.

#include <gtest/gtest.h>

#include <cstring>

#include "Platform/VST3/EventList.h"
#include "Platform/VST3/HostMessage.h"
#include "Platform/VST3/MemoryStream.h"
#include "Platform/VST3/ParameterChanges.h"
#include "Platform/VST3/VST3Module.h"
#include "Velmo/Audio/PluginHost/VST3/VST3ComponentHandler.h"
#include "Velmo/Audio/PluginHost/VST3/VST3HostApplication.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginAdapter.h"
#include "VST3TestModules.h"
#include "Platform/VST3/ForeignCalls.h"

// One table of published interface ids drives the three tests here. Each row is turned into bytes
// and compared with the id the project compiles in, then the same rows are used by name to
// question live objects. Published finds a row and Answer asks one object for it, handing back a
// pointer whose reference is already dropped. The host's own objects are asked for every row, the
// test module's factory and component for chosen ones. The last test also loads the module through
// the adapter and reads the module's log to see that the host context arrived.
VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Tests
{
namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using Platform::VST3::TPtr;

// A published id as its four 32-bit words; non-Windows modules store each word big-endian.
struct CPublishedId
{
    // Doubles as the lookup key for Published and as the word searched for in the answer lists, so
    // it has to be spelled the same in all three places.
    const char* name;
    const TUIDValue* ours;
    uint32 words[4];

    // Takes each word from its top byte down, whatever the byte order of the machine. For the word
    // 0x7A4D811C at w = 0, b = 0 shifts by 24 and stores 7A in byte 0, and b = 3 shifts by 0 and
    // stores 1C in byte 3. Word 1 then starts at byte 4.
    TUIDValue Bytes() const
    {
        TUIDValue id{};
        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b)
                id.bytes[w * 4 + b] = char((words[w] >> (24 - 8 * b)) & 0xFF);
        return id;
    }
};

// The values are written out by hand instead of being derived from the project's own iids, since a
// table built from those would agree with any mistake in them. A new row is also asked of every
// host object below, so it needs a place in the answer list of each object that implements it.
const CPublishedId PublishedIds[] = {
    {"FUnknown", &FUnknown::iid, {0x00000000, 0x00000000, 0xC0000000, 0x00000046}},
    {"IBStream", &IBStream::iid, {0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B}},
    {"IPluginFactory", &IPluginFactory::iid, {0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F}},
    {"IPluginFactory2", &IPluginFactory2::iid, {0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB}},
    {"IPluginFactory3", &IPluginFactory3::iid, {0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931}},
    {"IPluginBase", &IPluginBase::iid, {0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625}},
    {"IPlugView", &IPlugView::iid, {0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29}},
    {"IPlugFrame", &IPlugFrame::iid, {0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3}},
    {"IComponent", &IComponent::iid, {0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802}},
    {"IAudioProcessor", &Vst::IAudioProcessor::iid, {0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D}},
    {"IEditController", &IEditController::iid, {0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E}},
    {"IEditController2", &IEditController2::iid, {0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038}},
    {"IMidiMapping", &IMidiMapping::iid, {0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5}},
    {"IUnitInfo", &IUnitInfo::iid, {0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1}},
    {"IConnectionPoint", &IConnectionPoint::iid, {0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1}},
    {"IMessage", &IMessage::iid, {0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613}},
    {"IAttributeList", &IAttributeList::iid, {0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4}},
    {"IHostApplication", &IHostApplication::iid, {0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5}},
    {"IPlugInterfaceSupport", &IPlugInterfaceSupport::iid, {0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA}},
    {"IComponentHandler", &IComponentHandler::iid, {0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6}},
    {"IComponentHandler2", &IComponentHandler2::iid, {0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC}},
    {"IUnitHandler", &IUnitHandler::iid, {0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56}},
    {"IEventList", &IEventList::iid, {0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44}},
    {"IParamValueQueue", &IParamValueQueue::iid, {0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA}},
    {"IParameterChanges", &IParameterChanges::iid, {0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D}},
};

// Searches by exact name. A name without a row marks the running test as failed but does not stop
// it, so the caller goes on with a blank id and its later checks may fail as well.
TUIDValue Published(const char* name)
{
    for (const CPublishedId& id : PublishedIds)
        if (std::strcmp(id.name, name) == 0)
            return id.Bytes();
    ADD_FAILURE() << "no published id " << name;
    return {};
}

// An id no interface has.
constexpr TUIDValue UnknownId = MakeTUID("{0BADF00D-0000-4000-8000-00000000BEEF}");

// What `object` answers to the published id `name`: the pointer it gives (released again),
// or null with kNoInterface.
void* Answer(FUnknown* object, const char* name)
{
    const TUIDValue id = Published(name);
    // Starts as a non-null dummy so that a refusal which forgets to clear the output is noticed;
    // with a null start the check below would pass by itself.
    void* result = reinterpret_cast<void*>(1);
    const tresult answer = object->queryInterface(id.bytes, &result);
    if (answer != kResultOk)
    {
        // A refusal has to be exactly kNoInterface with a null output. Another error code fails
        // the test even though the caller only sees null.
        EXPECT_EQ(answer, kNoInterface) << name;
        EXPECT_EQ(result, nullptr) << name;
        return nullptr;
    }
    // A successful query adds a reference, which is dropped here so that asking leaves the count
    // unchanged. The cast from void is sound because VST 3 interfaces derive singly from FUnknown,
    // which puts the base at the same address. The returned pointer is borrowed: it is good only
    // while the caller holds the object by another reference.
    static_cast<FUnknown*>(result)->release();
    return result;
}

TEST(VST3BinaryInterface, IdsEqualThePublishedValuesInNonWindowsByteOrder)
{
    // Expectations, not assertions, are used in the loop so that one run names every id that
    // differs.
    for (const CPublishedId& id : PublishedIds)
        EXPECT_EQ(std::memcmp(id.ours->bytes, id.Bytes().bytes, 16), 0) << id.name;
    // The text form is the registry digits.
    EXPECT_EQ(FUID(IComponent::iid).ToString(), "E831FF31F2D54301928EBBEE25697802");
}

TEST(VST3BinaryInterface, HostObjectsAnswerThePublishedIdsAndNothingElse)
{
    struct CCase
    {
        // Only labels the failure messages.
        const char* name;
        FUnknown* object;
        // The interfaces the object must answer, separated by single spaces. Every row of the
        // table that is not listed here must be refused.
        const char* answers;
    };
    // Each TPtr takes over the reference that the new object starts with, so these objects have a
    // count of 1 until something else refers to them.
    TPtr<Audio::VST3Host::CVST3HostApplication> host(new Audio::VST3Host::CVST3HostApplication);
    TPtr<Platform::VST3::CMemoryStream> stream(new Platform::VST3::CMemoryStream);
    TPtr<Platform::VST3::CEventList> events(new Platform::VST3::CEventList(4));
    TPtr<Platform::VST3::CParameterChanges> changes(new Platform::VST3::CParameterChanges(2));
    TPtr<Platform::VST3::CHostMessage> message(new Platform::VST3::CHostMessage);
    TPtr<Platform::VST3::CHostAttributeList> attributes(new Platform::VST3::CHostAttributeList);
    TPtr<Audio::VST3Host::CVST3ComponentHandler> handler(new Audio::VST3Host::CVST3ComponentHandler(nullptr));
    int32 index = 0;
    IParamValueQueue* queue = changes->addParameterData(7, index);
    // Stops the test here because the queue goes into the case list and is called through. It is
    // held as a plain pointer without a release, so changes has to outlive the loop.
    ASSERT_NE(queue, nullptr);
    // The host and the handler are cast to one named interface first. A class with several bases
    // that each derive from FUnknown has no single conversion to FUnknown, so one path must be
    // picked.
    const CCase cases[] = {
        {"host", static_cast<IHostApplication*>(host.Get()), "FUnknown IHostApplication IPlugInterfaceSupport"},
        {"stream", stream.Get(), "FUnknown IBStream"},
        {"events", events.Get(), "FUnknown IEventList"},
        {"changes", changes.Get(), "FUnknown IParameterChanges"},
        {"queue", queue, "FUnknown IParamValueQueue"},
        {"message", message.Get(), "FUnknown IMessage"},
        {"attributes", attributes.Get(), "FUnknown IAttributeList"},
        {"handler", static_cast<IComponentHandler*>(handler.Get()),
         "FUnknown IComponentHandler IComponentHandler2 IUnitHandler"},
    };
    for (const CCase& c : cases)
    {
        for (const CPublishedId& id : PublishedIds)
        {
            // The spaces on both sides make this a whole-word search. Without them IComponent
            // would be found inside IComponentHandler, and the handler would be expected to answer
            // an interface it does not have.
            const std::string word = std::string(" ") + id.name + " ";
            const bool expected = (" " + std::string(c.answers) + " ").find(word) != std::string::npos;
            // Comparing the two truth values catches both directions: a listed interface that is
            // refused and an unlisted one that is answered.
            EXPECT_EQ(Answer(c.object, id.name) != nullptr, expected) << c.name << " asked " << id.name;
        }
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.object->queryInterface(UnknownId.bytes, &none), kNoInterface) << c.name;
        EXPECT_EQ(none, nullptr) << c.name;
    }
    // Each answer is a counted reference of its own.
    void* extra = nullptr;
    ASSERT_EQ(stream->queryInterface(Published("IBStream").bytes, &extra), kResultOk);
    // The count is 1 from creation, 2 after the query and 3 after this addRef. The two releases
    // then bring it to 2 and back to 1, which leaves the stream to its TPtr.
    EXPECT_EQ(stream->addRef(), 3u);
    EXPECT_EQ(static_cast<IBStream*>(extra)->release(), 2u);
    EXPECT_EQ(stream->release(), 1u);

    // The host context says which plug-in interfaces it calls.
    auto* support = static_cast<IPlugInterfaceSupport*>(Answer(static_cast<IHostApplication*>(host.Get()),
                                                               "IPlugInterfaceSupport"));
    // Answer has already released this pointer, so it stays valid only because the TPtr named host
    // still owns the object.
    ASSERT_NE(support, nullptr);
    for (const char* used : {"IComponent", "IAudioProcessor", "IEditController", "IConnectionPoint", "IUnitInfo"})
        EXPECT_EQ(support->isPlugInterfaceSupported(Published(used).bytes), kResultTrue) << used;
    // The question concerns interfaces the host calls on a plug-in, so IBStream is denied although
    // the host itself implements it.
    for (const char* unused : {"IPlugView", "IBStream"})
        EXPECT_EQ(support->isPlugInterfaceSupported(Published(unused).bytes), kResultFalse) << unused;
    EXPECT_EQ(support->isPlugInterfaceSupported(UnknownId.bytes), kResultFalse);
}

TEST(VST3BinaryInterface, TestModuleAnswersThePublishedIds)
{
    CVST3TestModule log("VST3TestEffect");
    ASSERT_TRUE(log.IsOpen());
    Platform::VST3::ModuleHandle module = Platform::VST3::LoadVST3Module(log.path.c_str());
    ASSERT_NE(module, nullptr);
    {
        // The inner scope makes the factory and the component let go before the module is freed.
        // Their code lives in that module, and a release after unloading would jump into memory
        // that is gone.
        TPtr<IPluginFactory> factory(Platform::VST3::GetVST3Factory(module));
        ASSERT_TRUE(factory);
        EXPECT_NE(Answer(factory.Get(), "IPluginFactory2"), nullptr);
        EXPECT_NE(Answer(factory.Get(), "IPluginFactory3"), nullptr);
        EXPECT_EQ(Answer(factory.Get(), "IComponent"), nullptr);
        TPtr<FUnknown> component;
        // The class id chooses what is created and the interface id chooses the pointer that comes
        // back. Out receives the new reference for the TPtr to release.
        ASSERT_EQ(factory->createInstance(VST3EffectClass.bytes, Published("IComponent").bytes, component.Out()),
                  kResultOk);
        for (const char* name : {"FUnknown", "IPluginBase", "IComponent", "IAudioProcessor", "IConnectionPoint"})
            EXPECT_NE(Answer(component.Get(), name), nullptr) << name;
        // The effect keeps its controller in a class of its own, so the component must refuse
        // IEditController.
        for (const char* name : {"IEditController", "IHostApplication", "IBStream"})
            EXPECT_EQ(Answer(component.Get(), name), nullptr) << name;
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(component->queryInterface(UnknownId.bytes, &none), kNoInterface);
        EXPECT_EQ(none, nullptr);
    }
    Platform::VST3::FreeVST3Module(module);

    // The loader hands the host context to a factory that takes one; the module finds the
    // host application behind it by the published id.
    log.Clear();
    // The log was emptied just before, so the count below belongs to this load alone and not to
    // the factory work above.
    auto adapter = Audio::VST3Host::LoadVST3Plugin(log.path.c_str(), VST3EffectClass);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(log.Count("factory.setHostContext host"), 1u) << log.Log();
}

} // namespace
} // namespace Velmo::Tests

VELMO_VST3_FOREIGN_CALLS_END
