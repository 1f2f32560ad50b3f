#include "Velmo/DataModel/Objects/CaptureSurfaceFromCurveOverTime.h"

#include <cmath>

#include "Velmo/CoreUtilities/StringFunctions.h"
#include "Velmo/DataModel/Objects/CurveFromParamOverTime.h"
#include "Velmo/Math/ConstantFunction.h"

namespace Velmo::DataModel::Objects
{

CCaptureSurfaceFromCurveOverTime::CCaptureSurfaceFromCurveOverTime(TSource* source,
                                                                   System::ITimerProvider* timerProvider)
    : timerProvider(timerProvider), info("", ""),
      onSourceInfoChanged(this, &CCaptureSurfaceFromCurveOverTime::OnSourceInfoChanged),
      onSourceDestroyed(this, &CCaptureSurfaceFromCurveOverTime::Disconnect), sourceWatch(onSourceDestroyed)
{
    if (source)
        Connect(source);
    SetRefreshTime(100);
    SetHistoryLength(10000);
    stopwatch.Start();
}

CCaptureSurfaceFromCurveOverTime::~CCaptureSurfaceFromCurveOverTime()
{
    destroyEvent.Notify();
    Disconnect();
    if (timerProvider)
        timerProvider->RemoveTimer(timerCommand, true);
    else
        delete timerCommand;
}

char* CCaptureSurfaceFromCurveOverTime::GetValueAsText() const
{
    return CoreUtilities::DuplicateString(info.GetName());
}

void CCaptureSurfaceFromCurveOverTime::Connect(TSource* newSource)
{
    Disconnect();
    source = newSource;
    if (!source)
        return;
    OnSourceInfoChanged();
    source->GetInfo().GetInfoChangedEvent().AddListener(onSourceInfoChanged);
    sourceWatch.Watch(source);
}

// Also the destroy listener: the dying source's descriptor still exists
// while it announces its destruction.
void CCaptureSurfaceFromCurveOverTime::Disconnect()
{
    sourceWatch.Release();
    if (source)
        source->GetInfo().GetInfoChangedEvent().RemoveListener(onSourceInfoChanged);
    source = nullptr;
    history.SetDefaultFunction(Math::CConstantFunction(0.0));
    valueChangedEvent.Notify();
}

void CCaptureSurfaceFromCurveOverTime::SetRefreshTime(int ms)
{
    refreshTimeMs = ms >= 2 ? ms : 1;
    if (timerCommand)
    {
        if (timerProvider)
            timerProvider->RemoveTimer(timerCommand, true);
        else
            delete timerCommand;
    }
    timerCommand =
        new Core::TCommand<CCaptureSurfaceFromCurveOverTime>(this, &CCaptureSurfaceFromCurveOverTime::OnTimer);
    if (timerProvider)
        timerProvider->AddTimer(ms, timerCommand);
    history.Reset(Detail::HistoryCapacity(std::trunc(history.GetDuration() * 1000.0), refreshTimeMs));
}

void CCaptureSurfaceFromCurveOverTime::SetHistoryLength(int ms)
{
    history.SetDuration(ms * 0.001);
    history.Reset(Detail::HistoryCapacity(ms, refreshTimeMs));
    const CParamInfo time = Detail::MakeHistoryTimeAxis(ms);
    info.SetXInfo(&time);
    valueChangedEvent.Notify();
}

void CCaptureSurfaceFromCurveOverTime::SetCounterFunction(CounterFunction function)
{
    readCounter = function ? function : &System::CPreciseCPUWatch::ReadCounter;
    if (function)
        stopwatch.overhead = 0;
    stopwatch.running = true;
    stopwatch.startCount = readCounter();
}

void CCaptureSurfaceFromCurveOverTime::OnTimer()
{
    if (!running || !source)
        return;
    history.AddPoint(Detail::HistorySampleTime(stopwatch, readCounter), source->GetValue());
    valueChangedEvent.Notify();
}

void CCaptureSurfaceFromCurveOverTime::OnSourceInfoChanged()
{
    if (!source)
        return;
    const IConstCurveInfo& sourceInfo = source->GetInfo();
    history.SetDefaultFunction(Math::CConstantFunction(sourceInfo.GetYInfo().GetDefault()));
    info.SetYInfo(&sourceInfo.GetXInfo());
    info.SetZInfo(&sourceInfo.GetYInfo());
}

} // namespace Velmo::DataModel::Objects
