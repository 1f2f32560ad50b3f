/*
 * Checks the threads plug-in instances share and the skin model that holds their params. The
 * thread tests compare instances and thread ids, then use a counting object to follow a shared
 * instance from first request to last release. The model tests start from a fixture with two
 * persistent params and cover saving, change events, the enable switch and the id. The last one
 * follows kept objects through the model's destruction.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PluginModelTestSupport.h"
#include "Support/FunctionCommand.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Audio/Plugin/AudioPluginModel.h"
#include "Velmo/Core/SingletonInstance.h"
#include "Velmo/DataModel/Objects/ModelObjectWrapper.h"
#include "Velmo/Serialization/EmptyDataObject.h"
#include "Velmo/Serialization/XmlDataObject.h"
#include "Velmo/System/CriticalSection.h"

namespace
{

using Velmo::AppEngine::CSkinModel;
using Velmo::Audio::Plugin::CModelThreadShare;
using Velmo::Audio::Plugin::CPluginThreadShare;
using Velmo::Serialization::CXmlDataObject;
using Velmo::Tests::CFunctionCommand;
using namespace Velmo::Tests::PluginModel;

// The id is written on the other thread and read here only after the wait, so no lock is needed.
// If the invoke fails, it stays the default id that belongs to no thread.
std::thread::id ThreadOf(Velmo::System::CMessageLoopThread* thread)
{
    std::thread::id id;
    CFunctionCommand command([&] { id = std::this_thread::get_id(); });
    EXPECT_TRUE(thread->InvokeAndWait(&command, 0));
    return id;
}

TEST(PluginThreadShares, HoldersOfOneKindShareOneThreadAndKindsDiffer)
{
    CModelThreadShare firstModel;
    CModelThreadShare secondModel;
    CPluginThreadShare plugin;
    ASSERT_NE(firstModel.GetInstance(), nullptr);
    EXPECT_EQ(firstModel.GetInstance(), secondModel.GetInstance());
    EXPECT_NE(firstModel.GetInstance(), plugin.GetInstance());

    const std::thread::id modelThread = ThreadOf(firstModel.GetInstance());
    EXPECT_NE(modelThread, std::this_thread::get_id());
    EXPECT_EQ(ThreadOf(secondModel.GetInstance()), modelThread);
    EXPECT_NE(ThreadOf(plugin.GetInstance()), modelThread);
}

// A shared object that counts its lives, for the first-creates / last-destroys rule.
struct SCounted
{
    SCounted() { ++created; }
    ~SCounted() { ++destroyed; }
    static inline std::atomic<int> created{0};
    static inline std::atomic<int> destroyed{0};
};
// An empty tag: as a template argument it makes this singleton a type of its own, apart from other
// singletons of SCounted.
struct SCountedOwner
{
};
using CCountedShare = Velmo::Core::TSingletonInstance<SCounted, SCountedOwner, Velmo::System::CCriticalSection>;

TEST(PluginThreadShares, FirstHolderCreatesAndLastHolderDestroys)
{
    // The counters are static and would keep their values if the test ran again in the same
    // process.
    SCounted::created = 0;
    SCounted::destroyed = 0;
    {
        CCountedShare first;
        EXPECT_EQ(SCounted::created, 0); // nothing before the first request
        SCounted* shared = first.GetInstance();
        EXPECT_EQ(first.GetInstance(), shared); // repeated calls count once
        {
            CCountedShare second;
            EXPECT_EQ(second.GetInstance(), shared);
            CCountedShare idle; // never asked: holds no share
        }
        // The second holder is gone by now, but the first still has its share, so the object must
        // live on.
        EXPECT_EQ(SCounted::destroyed, 0);
        EXPECT_EQ(SCounted::created, 1);
    }
    EXPECT_EQ(SCounted::destroyed, 1);
    // A request after the last release makes a fresh object, hence a count of 2, not a return of
    // the old one.
    CCountedShare again;
    again.GetInstance();
    EXPECT_EQ(SCounted::created, 2);
}

// Each test gets a new model with gain at 0.5 and mix at 1.0, both registered for persistence and
// modification. The model keeps the params; the two pointers are just shortcuts to them.
class SkinModelTest : public testing::Test
{
protected:
    SkinModelTest() : model(nullptr, nullptr)
    {
        gain = AddTestParam(model, "gain", 0.5);
        mix = AddTestParam(model, "mix", 1.0);
    }

    CSkinModel model;
    Velmo::DataModel::Objects::CCaptureParam* gain;
    Velmo::DataModel::Objects::CCaptureParam* mix;
};

TEST_F(SkinModelTest, ValuesRoundTripThroughADataObject)
{
    gain->SetValue(0.9);
    CXmlDataObject stream("Root", 0);
    ASSERT_TRUE(model.Serialize(stream));
    // Both params move away from what was written (0.9 and 1.0), so the values checked below can
    // come only from the stream.
    gain->SetValue(0.1);
    mix->SetValue(2);
    EXPECT_TRUE(model.DeSerialize(stream));
    EXPECT_EQ(gain->GetValue(), 0.9);
    EXPECT_EQ(mix->GetValue(), 1.0);

    // Missing state: a partial stream keeps, a complete one restores the defaults.
    gain->SetValue(0.3);
    // Both loads below return false because the streams hold no values, yet they differ in effect:
    // the partial one leaves gain at 0.3, the complete one puts it back to 0.5.
    Velmo::Serialization::CEmptyDataObject partial(nullptr, true);
    EXPECT_FALSE(model.DeSerialize(partial));
    EXPECT_EQ(gain->GetValue(), 0.3);
    CXmlDataObject empty("Root", 0);
    EXPECT_FALSE(model.DeSerialize(empty));
    EXPECT_EQ(gain->GetValue(), 0.5);
}

TEST_F(SkinModelTest, ChangeEventsFollowPersistentObjects)
{
    CFunctionCommand persistent;
    CFunctionCommand modification;
    model.GetPersistentChangeEvent().AddListener(persistent);
    model.GetModificationEvent().AddListener(modification);

    // The fixture registered gain with the modification flag set, so one change raises both
    // events.
    gain->SetValue(0.7);
    EXPECT_EQ(persistent.runs, 1);
    EXPECT_EQ(modification.runs, 1);

    auto* plain = new Velmo::DataModel::Objects::CCaptureParam();
    plain->GetInfo().SetMax(1);
    Velmo::DataModel::CModelObjectWrapper wrapper;
    ASSERT_TRUE(model.GetObjects().Add("plain", wrapper.Wrap(static_cast<Velmo::DataModel::ICaptureParam*>(plain), 1), 1));
    EXPECT_TRUE(model.AddPersistentObject("plain", nullptr, false));
    // A name can be registered once. Were the second call accepted, the change below could be
    // reported twice.
    EXPECT_FALSE(model.AddPersistentObject("plain", nullptr, false));
    EXPECT_FALSE(model.AddPersistentObject("absent", nullptr, false));
    plain->SetValue(0.4);
    // Registered without the modification flag, the new param adds one persistent change (1 to 2)
    // and leaves the modification count at 1.
    EXPECT_EQ(persistent.runs, 2);
    EXPECT_EQ(modification.runs, 1);

    // The commands are locals and die before the fixture's model, so they must be taken off its
    // events first.
    model.GetPersistentChangeEvent().RemoveListener(persistent);
    model.GetModificationEvent().RemoveListener(modification);
}

TEST_F(SkinModelTest, SwitchNameAndKeptObjects)
{
    EXPECT_FALSE(model.IsEnabled());
    CFunctionCommand changed;
    model.GetEnableChangedEvent().AddListener(changed);
    model.Enable(true);
    // Enabling again changes nothing and must not raise the event, which is why one run is
    // expected.
    model.Enable(true);
    EXPECT_TRUE(model.IsEnabled());
    EXPECT_EQ(changed.runs, 1);
    model.GetEnableChangedEvent().RemoveListener(changed);

    EXPECT_STREQ(model.GetId(), "");
    model.SetId("named");
    EXPECT_STREQ(model.GetId(), "named");
    // A null id clears the name, and GetId still gives an empty string instead of null.
    model.SetId(nullptr);
    EXPECT_STREQ(model.GetId(), "");
}

TEST(SkinModel, KeptObjectsDieWithTheModelAndMayStillListenToIt)
{
    // A kept object that listens to the model until it is destroyed.
    struct SListener : Velmo::Core::IDestroy
    {
        SListener(CSkinModel& model, int& destroyed) : model(model), destroyed(destroyed)
        {
            model.GetPersistentChangeEvent().AddListener(command);
        }
        // Reaches back into the model while the model is being destroyed. This works only if the
        // model destroys its kept objects while its events still exist; releasing them later would
        // touch a dead event.
        ~SListener() override
        {
            model.GetPersistentChangeEvent().RemoveListener(command);
            ++destroyed;
        }
        CSkinModel& model;
        int& destroyed;
        CFunctionCommand command;
    };
    // Declared outside the block, so it outlives the model and can be read after the listener is
    // gone.
    int destroyed = 0;
    {
        CSkinModel model(nullptr, nullptr);
        AddTestParam(model, "gain", 0.5);
        model.KeepObject(new SListener(model, destroyed));
        // Null is accepted and must not upset the destruction of the other kept objects.
        model.KeepObject(nullptr);
    }
    EXPECT_EQ(destroyed, 1);
}

} // namespace
