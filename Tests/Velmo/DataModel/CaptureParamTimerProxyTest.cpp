// The param timer proxy's polling switch, over a source that never announces its changes.

#include <gtest/gtest.h>

#include "Support/FunctionCommand.h"
#include "Support/ManualTimerProvider.h"
#include "Velmo/DataModel/Objects/CaptureValueWrapper.h"
#include "Velmo/DataModel/Objects/ConstCaptureParamTimerProxy.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"

namespace
{

using namespace Velmo::DataModel::Objects;

// Has a getter but no event, so a change to value can be found only by reading it again.
struct SSilentSource
{
    double Get() const { return value; }
    double value = 1;
};

// Without polling the proxy keeps the value it read earlier: 1, although the source holds 2. A
// polling tick reads the source and notifies when the result differs from the held value.
// Switching polling off freezes the last one, 2, though the source moves on to 3.
TEST(CaptureParamTimerProxyPolling, PollingSwitchedOnAndOffDecidesWhetherTicksReadTheSource)
{
    Velmo::Tests::CManualTimerProvider timers;
    SSilentSource source;
    TConstCaptureValueWrapper<SSilentSource, IConstParamInfo, CParamInfo, double> wrapper(&source,
                                                                                         &SSilentSource::Get);
    CConstCaptureParamTimerProxy proxy(&wrapper, &timers);
    Velmo::Tests::CFunctionCommand heard;
    proxy.GetValueChangedEvent().AddListener(heard);
    auto tick = [&] { timers.Advance(proxy.GetRefreshTime()); };

    source.value = 2; // unannounced: event mode never sees it
    tick();
    EXPECT_EQ(heard.runs.load(), 0);
    EXPECT_EQ(proxy.GetValue(), 1);

    proxy.SetPolling(true);
    EXPECT_TRUE(proxy.IsPolling());
    tick();
    EXPECT_EQ(heard.runs.load(), 1);
    EXPECT_EQ(proxy.GetValue(), 2);
    source.value = 5; // changed and restored between two ticks: nothing to publish
    source.value = 2;
    tick();
    EXPECT_EQ(heard.runs.load(), 1);

    proxy.SetPolling(false);
    source.value = 3;
    tick();
    tick();
    EXPECT_EQ(heard.runs.load(), 1);
    EXPECT_EQ(proxy.GetValue(), 2);
    // The listener is declared after the proxy and so destroyed before it; it must leave the event
    // first.
    proxy.GetValueChangedEvent().RemoveListener(heard);
}

} // namespace
