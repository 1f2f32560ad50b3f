/*
 * Drives timers on a clock that moves only when the test advances it, so tick counts are exact and
 * nothing has to wait. The first test uses the timer class directly and compares its state with
 * what the provider has registered. The second loads TIMER elements from a model file and reaches
 * their events and parameters through dotted ids in the model's dictionary. Listeners have to be
 * attached before the clock advances, or the ticks go uncounted.
 */
#include <gtest/gtest.h>

#include <string>

#include "Support/FunctionCommand.h"
#include "Support/ManualTimerProvider.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/ModelFactory/AppEngineTimer.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

using namespace Velmo;

TEST(AppEngineTimer, RegistersOnceAndKeepsPeriodsInBounds)
{
    // The provider and the listeners live outside the timer's scope, so they can still be examined
    // after its destruction.
    Tests::CManualTimerProvider timers;
    int changes = 0, ticks = 0;
    Tests::CFunctionCommand onChange([&] { ++changes; });
    Tests::CFunctionCommand onTick([&] { ++ticks; });
    {
        AppEngine::CAppEngineTimer timer(&timers);
        timer.GetEnableChangedEvent().AddListener(onChange);
        timer.GetTickEvent().AddListener(onTick);
        timer.SetRefreshTime(40); // disabled: only stored
        EXPECT_EQ(timers.GetTimerCount(), 0);
        timer.Enable(true);
        // Enabling twice must raise one change event, which is why changes stays at 1.
        timer.Enable(true);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(timers.GetPeriod(&timer), 40);
        // With a period of 40 ms the timer fires at 40 and 80, so 100 ms give two ticks.
        timers.Advance(100);
        EXPECT_EQ(ticks, 2);
        // A new period on an enabled timer reaches the provider at once and raises no
        // enable-changed event.
        timer.SetRefreshTime(10);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(timers.GetPeriod(&timer), 10);

        // Periods are clamped to 1 through 3600000: -5 becomes 1 and 2000000000 becomes 3600000.
        // The stored value and the registered period have to agree.
        const std::pair<int, int> bounds[] = {{0, 1}, {-5, 1}, {1, 1}, {3600000, 3600000}, {2000000000, 3600000}};
        for (const auto& [asked, kept] : bounds)
        {
            timer.SetRefreshTime(asked);
            EXPECT_EQ(timer.GetRefreshTime(), kept) << asked;
            EXPECT_EQ(timers.GetPeriod(&timer), kept) << asked;
        }
    }
    // Destroyed while enabled: unregistered, no listener runs.
    EXPECT_EQ(timers.GetTimerCount(), 0);
    EXPECT_EQ(changes, 1);
}

TEST(TimerTag, TicksItsElapsedEventOnTheVirtualClock)
{
    Tests::CManualTimerProvider timers;
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser(&log);
    AppEngine::CSkinModel model(&timers, nullptr);
    model.SetMessageLog(&log);
    AppEngine::CSkinModelFactory factory(&log, &parser, &model, nullptr);
    Tests::CTemporaryFolder folder;
    // This file is loaded with the pre-parse, so the timers' parameters exist only where something
    // names them; REQUIRED_OBJECTS asks for the three used below. The elapsed events are found
    // without being listed.
    folder.WriteFile("m.model", "<MODEL><TIMER id='t' refresh_time_ms='25'/><TIMER id='off' enabled='false' refresh_time_ms='50'/><TIMER id='zero' enabled='0'/>"
                                "<REQUIRED_OBJECTS object_ids='off.enabled;t.refresh_time_ms;zero.refresh_time_ms'/></MODEL>");
    ASSERT_TRUE(factory.ParseModel((folder / "m.model").c_str(), true));

    int ticks = 0, offTicks = 0;
    Tests::CFunctionCommand onTick([&] { ++ticks; });
    Tests::CFunctionCommand onOffTick([&] { ++offTicks; });
    auto event = [&](const char* id) {
        Runtime::IDynamicObject* object = model.GetObjects().Find(id);
        return object ? static_cast<Core::IEventProvider*>(object->GetInterface(DataModel::InterfaceIds::EventProvider))
                      : nullptr;
    };
    ASSERT_NE(event("t.elapsed"), nullptr);
    ASSERT_NE(event("off.elapsed"), nullptr);
    event("t.elapsed")->AddListener(onTick);
    event("off.elapsed")->AddListener(onOffTick);
    // At 25 ms, t fires at 25, 50, 75 and 100; off is disabled and stays silent.
    timers.Advance(100);
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(offTicks, 0);

    auto param = [&](const char* id) {
        Runtime::IDynamicObject* object = model.GetObjects().Find(id);
        return object ? static_cast<DataModel::ICaptureParam*>(object->GetInterface(DataModel::InterfaceIds::CaptureParam))
                      : nullptr;
    };
    ASSERT_NE(param("off.enabled"), nullptr);
    EXPECT_EQ(param("t.enabled"), nullptr); // nothing asked for it
    param("off.enabled")->SetValue(1);
    param("t.refresh_time_ms")->SetValue(50);
    // The second 100 ms add two ticks at the new 50 ms period, taking t from 4 to 6, while off,
    // now enabled, gives its first two.
    timers.Advance(100);
    EXPECT_EQ(ticks, 6);
    EXPECT_EQ(offTicks, 2);
    // A timer without a period runs at the 1 ms floor, never at 0.
    ASSERT_NE(param("zero.refresh_time_ms"), nullptr);
    EXPECT_EQ(param("zero.refresh_time_ms")->GetValue(), 1);

    // A second timer under a taken id fails its element.
    CoreUtilities::CMemMessageLog log2;
    // The second model gets its own log, so the first load's messages cannot mix into the text
    // compared below.
    AppEngine::CSkinModel model2(&timers, nullptr);
    model2.SetMessageLog(&log2);
    AppEngine::CSkinModelFactory factory2(&log2, &parser, &model2, nullptr);
    folder.WriteFile("twice.model", "<MODEL><TIMER id='t'/><TIMER id='t'/><TIMER/></MODEL>");
    EXPECT_FALSE(factory2.ParseModel((folder / "twice.model").c_str(), false));
    std::string errors;
    for (const auto& entry : log2.GetEntries())
        if (entry.type == 0)
            errors += std::string(errors.empty() ? "" : " | ") + entry.text.GetCString();
    // The repeated id collides on each of the three objects a timer enters, and parsing still goes
    // on to the TIMER without an id before the fatal message ends the list.
    EXPECT_EQ(errors, "'t.enabled' : this object identifier already exists, use another identifier. | "
                      "'t.refresh_time_ms' : this object identifier already exists, use another identifier. | "
                      "'t.elapsed' : this object identifier already exists, use another identifier. | "
                      "Cannot create timer, id field is empty. | Fatal error: model parsing failed");
}

} // namespace
