// The VST 3 interface layer (ids and their text, memory stream, parameter changes, host
// messages) and the loading of hosted VST 3 plug-ins: product information, host identity,
// the component/controller connection and state hand-over, single-component plug-ins, module
// start and stop by load count, broken modules, and the adapter's state.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "Platform/VST3/MemoryStream.h"
#include "Platform/VST3/ParameterChanges.h"
#include "Platform/VST3/VST3Module.h"
#include "Velmo/Audio/PluginHost/VST3/VST3AudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST3/VST3HostApplication.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginAdapter.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "VST3TestModules.h"
#include "Platform/VST3/ForeignCalls.h"

// The first group of tests works directly on the small interface objects, such as ids, streams,
// parameter queues and messages, and checks their limits and reference counts without a plug-in.
// The second group loads test modules through LoadVST3Plugin and reads the log that each module
// keeps of the calls it receives. The order and number of those lines show how the adapter
// initializes, connects, restores and tears down a plug-in. Because the log keeps growing, a test
// clears it before a step whose calls it wants to count alone. Resetting an adapter is what starts
// its teardown.
VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Tests
{
namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using Audio::VST3Host::CVST3PluginAdapter;
using Audio::VST3Host::LoadVST3Plugin;
using Platform::VST3::CMemoryStream;
using Platform::VST3::CParameterChanges;

TEST(VST3Interface, ClassIdTextReadsBackAndRefusesOtherLengths)
{
    const FUID id(MakeTUID("{F3E2022D-A285-4F68-9D9A-9BD01C3C1479}"));
    // The text form is upper case without braces or dashes, unlike the registry form passed to
    // MakeTUID.
    EXPECT_EQ(id.ToString(), "F3E2022DA2854F689D9A9BD01C3C1479");
    // Non-COM layout: the bytes in the order of the digits.
    EXPECT_EQ(static_cast<unsigned char>(id.GetData()[0]), 0xF3);
    // The last digit pair, 79, lies in the last byte. The first byte is the telling one: a COM
    // layout stores the first group reversed and would begin with 2D instead of F3.
    EXPECT_EQ(static_cast<unsigned char>(id.GetData()[15]), 0x79);
    FUID read;
    // Lower-case digits are accepted on reading although ToString writes upper case.
    ASSERT_TRUE(read.FromString("f3e2022da2854f689d9a9bd01c3c1479"));
    EXPECT_EQ(read, id);
    // The refused texts have 0, 31 and 33 digits, then the right length with a G that is no hex
    // digit, and last the 38-character registry form.
    for (const char* bad : {"", "F3E2022DA2854F689D9A9BD01C3C147", "F3E2022DA2854F689D9A9BD01C3C14790",
                            "G3E2022DA2854F689D9A9BD01C3C1479", "{F3E2022D-A285-4F68-9D9A-9BD01C3C1479}"})
    {
        // Starts from a valid id so that a parser which clears or partly overwrites its target
        // before failing is caught.
        FUID untouched(id);
        EXPECT_FALSE(untouched.FromString(bad)) << bad;
        EXPECT_EQ(untouched, id) << bad;
    }
}

TEST(VST3Interface, MemoryStreamReadsWritesAndRefusesBadSeeks)
{
    CMemoryStream* stream = new CMemoryStream;
    int32 count = 0;
    const char text[] = "abcdef";
    // Leaves six bytes in the stream and the position behind them.
    EXPECT_EQ(stream->write(text, 6, &count), kResultOk);
    EXPECT_EQ(count, 6);
    int64 position = -1;
    // With six bytes stored, 6 is the end and 7 lies beyond it. Seeking does not grow the stream,
    // and the next two calls refuse a negative target and an unknown mode.
    EXPECT_NE(stream->seek(7, IBStream::kIBSeekSet, &position), kResultOk);
    EXPECT_NE(stream->seek(-1, IBStream::kIBSeekSet, &position), kResultOk);
    EXPECT_NE(stream->seek(0, 9, &position), kResultOk);
    // Counts back from the end: 6 - 2 = 4, which is the offset of the letter e.
    EXPECT_EQ(stream->seek(-2, IBStream::kIBSeekEnd, &position), kResultOk);
    EXPECT_EQ(position, 4);
    char read[8] = {};
    // Eight bytes are asked for and two are left, so callers have to look at the count and not
    // only at the result code. The zeroed buffer ends the text for the string comparison.
    EXPECT_EQ(stream->read(read, 8, &count), kResultOk) << "a short read succeeds with its count";
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(read, "ef");
    EXPECT_EQ(stream->read(read, 8, &count), kResultOk);
    EXPECT_EQ(count, 0) << "at the end";
    EXPECT_EQ(stream->read(read, -1, &count), kInvalidArgument);
    EXPECT_EQ(stream->write(nullptr, 4, &count), kInvalidArgument);
    void* asStream = nullptr;
    EXPECT_EQ(stream->queryInterface(IBStream::iid.bytes, &asStream), kResultOk);
    EXPECT_EQ(stream->queryInterface(IEventList::iid.bytes, &asStream), kNoInterface);
    EXPECT_EQ(asStream, nullptr);
    // The successful query above added a second reference. The refused query then nulled the only
    // other pointer to it, so both references are given back through stream, and the second
    // release destroys the object.
    EXPECT_EQ(stream->release(), 1u);
    EXPECT_EQ(stream->release(), 0u);
}

TEST(VST3Interface, ParameterChangesKeepOneQueuePerIdWithinRoom)
{
    // Room for two queues with three points each; both limits are reached below.
    CParameterChanges* changes = new CParameterChanges(2, 3);
    int32 index = -1;
    IParamValueQueue* a = changes->addParameterData(7, index);
    ASSERT_NE(a, nullptr);
    // Asking again for a known id returns the existing queue and takes no new room, which is why
    // id 8 still fits afterwards.
    EXPECT_EQ(changes->addParameterData(7, index), a);
    EXPECT_NE(changes->addParameterData(8, index), nullptr);
    EXPECT_EQ(changes->addParameterData(9, index), nullptr) << "no third queue";
    int32 point = 0;
    EXPECT_EQ(a->addPoint(5, 0.1, point), kResultOk);
    // Offsets in a queue must not decrease. A second point at 5 overwrites the first and the count
    // stays 1, 4 is refused as a step back, and 6 and 7 bring the count to 3, so 8 finds no room.
    // Full gives kResultFalse, which tells it apart from the kInvalidArgument of a wrong order.
    EXPECT_EQ(a->addPoint(5, 0.2, point), kResultOk) << "same offset replaces";
    EXPECT_EQ(a->getPointCount(), 1);
    EXPECT_EQ(a->addPoint(4, 0.3, point), kInvalidArgument) << "out of order";
    EXPECT_EQ(a->addPoint(6, 0.3, point), kResultOk);
    EXPECT_EQ(a->addPoint(7, 0.4, point), kResultOk);
    EXPECT_EQ(a->addPoint(8, 0.5, point), kResultFalse) << "full";
    int32 offset = 0;
    ParamValue value = 0;
    // Three points have the indexes 0 to 2, so 3 is just outside.
    EXPECT_EQ(a->getPoint(3, offset, value), kInvalidArgument);
    changes->Clear();
    EXPECT_EQ(changes->getParameterCount(), 0);
    EXPECT_EQ(changes->getParameterData(0), nullptr);
    changes->release();
}

TEST(VST3Interface, HostApplicationNamesItselfAndMakesMessages)
{
    Platform::VST3::TPtr<Audio::VST3Host::CVST3HostApplication> owned(new Audio::VST3Host::CVST3HostApplication);
    Audio::VST3Host::CVST3HostApplication& host = *owned;
    String128 name;
    ASSERT_EQ(host.getName(name), kResultOk);
    std::string narrow;
    // Narrowing each UTF-16 unit to a char is enough because the expected name is plain ASCII. The
    // loop relies on getName ending the text with a zero.
    for (int i = 0; name[i]; ++i)
        narrow.push_back(char(name[i]));
    EXPECT_EQ(narrow, "Ostrand's VST3 Host");
    // createInstance takes its ids as non-const arrays, so they are copied into local ones.
    TUID cid, iid;
    std::memcpy(cid, IMessage::iid.bytes, 16);
    std::memcpy(iid, IMessage::iid.bytes, 16);
    IMessage* message = nullptr;
    ASSERT_EQ(host.createInstance(cid, iid, reinterpret_cast<void**>(&message)), kResultOk);
    message->setMessageID("id");
    // The list belongs to the message and is not released here; it must not be used after the
    // message's release.
    IAttributeList* attributes = message->getAttributes();
    const TChar text[] = u"abc";
    EXPECT_EQ(attributes->setString("s", text), kResultOk);
    TChar small[3];
    // The size is given in bytes, not characters: three TChars are 6 bytes, which hold a, b and
    // the closing zero.
    EXPECT_EQ(attributes->getString("s", small, sizeof small), kResultOk);
    EXPECT_EQ(std::u16string(small), u"ab") << "cut to the caller's room";
    int64 number = 0;
    // The attribute exists but holds a string. A read as another type fails and is not converted.
    EXPECT_EQ(attributes->getInt("s", number), kResultFalse) << "wrong type";
    EXPECT_EQ(attributes->setBinary("b", nullptr, 4), kInvalidArgument);
    message->release();
    // Only the class id changes while iid still names IMessage, so the refusal comes from a class
    // the host does not make.
    std::memcpy(cid, IComponent::iid.bytes, 16);
    void* other = nullptr;
    EXPECT_EQ(host.createInstance(cid, iid, &other), kResultFalse);
}

TEST(VST3Interface, CategoriesFollowTheSubCategoriesText)
{
    // Instrument gives 1 when it leads the text but 0 when it follows Fx. Spatial before Fx gives
    // 14, the same as an empty text, so 14 is also what a plug-in without sub-categories gets.
    const std::pair<const char*, int> cases[] = {{"Fx|Reverb|Room", 9}, {"Instrument|Synth", 1}, {"Fx|Instrument", 0},
                                                 {"Spatial|Fx", 14},    {"", 14},                {"Fx|Analyzer", 3},
                                                 {"Fx|Delay", 8},       {"Fx|Generator", 12},    {"Fx|Dynamics", 4}};
    for (const auto& [text, category] : cases)
        EXPECT_EQ(CVST3PluginAdapter::MapSubCategories(text), category) << text;
}

class VST3Loading : public ::testing::Test
{
protected:
    // As a member it outlives the adapters, which are locals of the test bodies, so the log can
    // still be read after an adapter is gone.
    CVST3TestModule effect{"VST3TestEffect"};
};

TEST_F(VST3Loading, EffectLoadsWithItsControllerConnectedAndInStep)
{
    auto adapter = LoadVST3Plugin(effect.path.c_str(), VST3EffectClass);
    ASSERT_NE(adapter, nullptr);
    EXPECT_STREQ(adapter->GetProductInfo().GetName(), "Test Effect");
    EXPECT_STREQ(adapter->GetProductInfo().GetVendor(), "Ostrand Test Labs");
    EXPECT_STREQ(adapter->GetProductInfo().GetVersion(), "1.2.3");
    EXPECT_EQ(adapter->GetProductInfo().GetCategory(), 8);
    EXPECT_TRUE(adapter->IsConnected());
    // The name in this line is the one getName returns, so it shows that the component received
    // the host context and could call it.
    EXPECT_EQ(effect.Count("component.initialize host=Ostrand's VST3 Host"), 1u);
    EXPECT_EQ(effect.Count("controller.initialize host=Ostrand's VST3 Host"), 1u);
    EXPECT_EQ(effect.Count("controller.connect peer"), 1u);
    EXPECT_EQ(effect.Count("component.connect peer"), 1u);
    // The controller's greeting travels in a message the host made.
    EXPECT_EQ(effect.Count("component.notify hello 42"), 1u);
    // The component's state is passed to the controller during loading, so both start from the
    // same gain.
    EXPECT_EQ(effect.Count("controller.setComponentState gain=0.500"), 1u);
    EXPECT_EQ(effect.Count("controller.setComponentHandler set"), 1u);
    EXPECT_EQ(effect.Count("controller.setKnobMode 2"), 1u);
    EXPECT_EQ(effect.Count("controller.createView editor"), 1u);
    EXPECT_EQ(effect.Count("InitDll"), 1u);

    // Drops the lines of the load so that the positions below refer to the teardown alone.
    effect.Clear();
    adapter.reset();
    const std::vector<std::string> order = effect.Lines();
    // Gives the position of the first matching line, or the length of the log if there is none. A
    // missing step on the left of a comparison therefore fails it.
    auto at = [&order](const std::string& line)
    { return std::find(order.begin(), order.end(), line) - order.begin(); };
    // Teardown runs in reverse: the two halves are separated first, then the controller ends
    // before the component. ExitDll comes last because the code of both objects lies in the
    // module.
    EXPECT_LT(at("controller.disconnect"), at("controller.terminate"));
    EXPECT_LT(at("controller.terminate"), at("component.terminate"));
    EXPECT_LT(at("component.terminate"), at("ExitDll"));
    EXPECT_EQ(effect.Count("component.destroyed"), 1u);
    EXPECT_EQ(effect.Count("controller.destroyed"), 1u);
}

TEST_F(VST3Loading, ControllerFoundByItsCategoryWorksWithoutConnection)
{
    // Has to be set before the load, since the adapter looks for its controller while loading.
    effect.SetLooseController(true, true);
    auto adapter = LoadVST3Plugin(effect.path.c_str(), VST3EffectClass);
    ASSERT_NE(adapter, nullptr);
    EXPECT_NE(adapter->GetController(), nullptr) << "found among the factory's controller classes";
    EXPECT_FALSE(adapter->IsConnected());
    EXPECT_EQ(effect.Count("controller.connect"), 0u);
    EXPECT_EQ(effect.Count("controller.setComponentState gain=0.500"), 1u) << "the state is handed over all the same";
    effect.Clear();
    adapter.reset();
    // Teardown mirrors what was set up: with no connection made there is nothing to disconnect,
    // but the controller was initialized and must still be terminated.
    EXPECT_EQ(effect.Count("controller.disconnect"), 0u);
    EXPECT_EQ(effect.Count("controller.terminate"), 1u);
}

TEST_F(VST3Loading, ModuleStartsAtTheFirstLoadAndStopsAtTheLast)
{
    auto first = LoadVST3Plugin(effect.path.c_str(), VST3EffectClass);
    auto second = LoadVST3Plugin(effect.path.c_str(), VST3EffectClass);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(effect.Count("InitDll"), 1u);
    // Two adapters share one started module. Dropping the first leaves one user, so ExitDll may
    // not be called until the second goes.
    first.reset();
    EXPECT_EQ(effect.Count("ExitDll"), 0u);
    second.reset();
    EXPECT_EQ(effect.Count("ExitDll"), 1u);
}

TEST_F(VST3Loading, SingleComponentIsInitializedAndTerminatedOnce)
{
    CVST3TestModule single("VST3TestSingle");
    auto adapter = LoadVST3Plugin(single.path.c_str(), VST3SingleClass);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->GetProductInfo().GetCategory(), 9);
    // Component and controller are one object here, so initializing each role separately would
    // initialize it twice. Termination follows the same rule and is checked after the reset.
    EXPECT_EQ(single.InitializeCount(), 1);
    // The object is connected once in its component role and once in its controller role, each
    // time with itself as the peer.
    EXPECT_EQ(single.Count("component.connect self"), 2u) << "both points are the same object";
    EXPECT_NE(adapter->GetController(), nullptr);
    adapter.reset();
    EXPECT_EQ(single.TerminateCount(), 1);
    EXPECT_EQ(single.Count("component.destroyed"), 1u);
}

TEST_F(VST3Loading, FailuresGiveNullAndReleaseTheModule)
{
    CVST3TestModule broken("VST3TestBroken");
    EXPECT_EQ(LoadVST3Plugin(broken.path.c_str(), VST3EffectClass), nullptr);
    EXPECT_EQ(broken.Count("InitDll"), 1u);
    EXPECT_EQ(broken.Count("ExitDll"), 0u) << "a module that refused to start is not stopped";
    // This path and the relative one fail before a module is started. The unknown class after them
    // fails later, with the module already running, so it is the one behind the single ExitDll
    // counted below.
    EXPECT_EQ(LoadVST3Plugin((effect.path + ".missing").c_str(), VST3EffectClass), nullptr);
    EXPECT_EQ(LoadVST3Plugin("relative/Effect.vst3", VST3EffectClass), nullptr);
    EXPECT_EQ(LoadVST3Plugin(effect.path.c_str(), VST3BetaClass), nullptr) << "no such class";
    EXPECT_EQ(effect.Count("ExitDll"), 1u) << "the failed load was released";
    EXPECT_TRUE(Audio::VST3Host::CheckVST3PluginClass(effect.path.c_str(), VST3EffectClass));
    // The same module is asked for a class it does not contain, so finding and starting a module
    // is not enough for a yes.
    EXPECT_FALSE(Audio::VST3Host::CheckVST3PluginClass(effect.path.c_str(), VST3AlphaClass));
    EXPECT_FALSE(Audio::VST3Host::CheckVST3PluginClass(broken.path.c_str(), VST3EffectClass));
}

TEST_F(VST3Loading, AdapterStateRoundTripsAndBadStatesKeepThePrevious)
{
    auto adapter = LoadVST3Plugin(effect.path.c_str(), VST3EffectClass);
    ASSERT_NE(adapter, nullptr);
    Serialization::CMemDataObject saved;
    ASSERT_TRUE(adapter->Serialize(saved));
    // The two halves are saved apart: chunk holds the component's state and controllerChunk the
    // controller's own.
    EXPECT_TRUE(saved.HasValue("chunk"));
    EXPECT_TRUE(saved.HasValue("controllerChunk"));

    auto other = LoadVST3Plugin(effect.path.c_str(), VST3EffectClass);
    // Loading already handed the component state to the controller once. Without this clear, the
    // counts below would include that call.
    effect.Clear();
    EXPECT_TRUE(other->DeSerialize(saved));
    // A restore makes three calls: the component gets its state, the controller gets the same
    // component state, and then the controller gets its own.
    EXPECT_EQ(effect.Count("component.setState"), 1u);
    EXPECT_EQ(effect.Count("controller.setComponentState gain=0.500"), 1u);
    EXPECT_EQ(effect.Count("controller.setState 0"), 1u);

    // A refused state: the plug-in gets its previous state back and the read fails.
    effect.SetStateFailures(false, true);
    effect.Clear();
    EXPECT_FALSE(other->DeSerialize(saved));
    // The previous state has to be read before the new one is tried, which works here because only
    // setting is made to fail. The controller is told nothing, so it stays in step with a
    // component that did not change.
    EXPECT_EQ(effect.Count("component.setState"), 2u) << "the new state, then the previous one";
    EXPECT_EQ(effect.Count("controller.setComponentState"), 0u);

    // A state the plug-in will not give: the save reports it.
    effect.SetStateFailures(true, false);
    // A fresh object, so the missing chunk shows that a failed save writes nothing under that key.
    Serialization::CMemDataObject failed;
    EXPECT_FALSE(adapter->Serialize(failed));
    EXPECT_FALSE(failed.HasValue("chunk"));
}

TEST_F(VST3Loading, BundleFolderLoadsItsLinuxBinary)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs that go on at the same time from sharing a folder.
    const std::string name = "VelmoBundle" + std::to_string(::getpid());
    const fs::path bundle = fs::path(::testing::TempDir()) / (name + ".vst3");
    // The binary carries the bundle's name without its extension and sits in the folder for the
    // platform, which is how it is found from the bundle path alone.
    const fs::path binary = bundle / "Contents" / "x86_64-linux" / (name + ".so");
    fs::create_directories(binary.parent_path());
    fs::copy_file(effect.path, binary, fs::copy_options::overwrite_existing);
    EXPECT_EQ(Platform::VST3::ResolveVST3Binary(bundle.string()), binary.string());
    {
        // Watches the copied binary by its full path. The copy is a separate file and so a
        // separate module with its own start, counted apart from the fixture's effect.
        CVST3TestModule copy(binary.string());
        auto adapter = LoadVST3Plugin(bundle.string().c_str(), VST3EffectClass);
        EXPECT_NE(adapter, nullptr);
        EXPECT_EQ(copy.Count("InitDll"), 1u);
    }
    // Runs after the inner scope, when the adapter has released the binary and the log object for
    // the copy is gone.
    fs::remove_all(bundle);
}

} // namespace
} // namespace Velmo::Tests

VELMO_VST3_FOREIGN_CALLS_END
