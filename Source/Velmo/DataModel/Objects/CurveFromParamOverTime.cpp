#include "Velmo/DataModel/Objects/CurveFromParamOverTime.h"

#include <cmath>

#include "Velmo/CoreUtilities/StringFunctions.h"

namespace Velmo::DataModel::Objects
{

CCurveFromParamOverTime::CCurveFromParamOverTime(TSource* source, System::ITimerProvider* timerProvider)
    : timerProvider(timerProvider), info("", ""),
      onSourceInfoChanged(this, &CCurveFromParamOverTime::OnSourceInfoChanged),
      onSourceDestroyed(this, &CCurveFromParamOverTime::Disconnect), sourceWatch(onSourceDestroyed)
{
    if (source)
        Connect(source);
    SetRefreshTime(50);
    SetHistoryLength(10000);
    stopwatch.Start();
}

CCurveFromParamOverTime::~CCurveFromParamOverTime()
{
    destroyEvent.Notify();
    Disconnect();
    if (timerProvider)
        timerProvider->RemoveTimer(timerCommand, true);
    else
        delete timerCommand;
}

char* CCurveFromParamOverTime::GetValueAsText() const
{
    return CoreUtilities::DuplicateString(info.GetName());
}

void CCurveFromParamOverTime::Connect(TSource* newSource)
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
void CCurveFromParamOverTime::Disconnect()
{
    sourceWatch.Release();
    if (source)
        source->GetInfo().GetInfoChangedEvent().RemoveListener(onSourceInfoChanged);
    source = nullptr;
    history.SetDefaultValue(0.0);
}

void CCurveFromParamOverTime::SetRefreshTime(int ms)
{
    refreshTimeMs = ms >= 2 ? ms : 1;
    if (timerCommand)
    {
        if (timerProvider)
            timerProvider->RemoveTimer(timerCommand, true);
        else
            delete timerCommand;
    }
    timerCommand = new Core::TCommand<CCurveFromParamOverTime>(this, &CCurveFromParamOverTime::OnTimer);
    if (timerProvider)
        timerProvider->AddTimer(ms, timerCommand);
    history.Reset(Detail::HistoryCapacity(std::trunc(history.GetDuration() * 1000.0), refreshTimeMs));
}

void CCurveFromParamOverTime::SetHistoryLength(int ms)
{
    history.SetDuration(ms * 0.001);
    history.Reset(Detail::HistoryCapacity(ms, refreshTimeMs));
    const CParamInfo time = Detail::MakeHistoryTimeAxis(ms);
    info.SetXInfo(&time);
}

void CCurveFromParamOverTime::SetCounterFunction(CounterFunction function)
{
    readCounter = function ? function : &System::CPreciseCPUWatch::ReadCounter;
    if (function)
        stopwatch.overhead = 0;
    stopwatch.running = true;
    stopwatch.startCount = readCounter();
}

void CCurveFromParamOverTime::OnTimer()
{
    if (!running || !source)
        return;
    history.AddPoint(Detail::HistorySampleTime(stopwatch, readCounter), source->GetValue());
    valueChangedEvent.Notify();
}

void CCurveFromParamOverTime::OnSourceInfoChanged()
{
    if (!source)
        return;
    const IConstParamInfo& sourceInfo = source->GetInfo();
    info.SetYInfo(&sourceInfo);
    history.SetDefaultValue(sourceInfo.GetDefault());
}

namespace Detail
{

CParamInfo MakeHistoryTimeAxis(int ms)
{
    CParamInfo time(2, 0.0, 0.0, 0.0);
    time.SetMax(0.0);
    time.SetMin(ms * -0.001);
    time.SetName("time");
    time.SetDefault(0.0);
    time.SetUnit("s");
    return time;
}

unsigned HistoryCapacity(double durationMs, double refreshTimeMs)
{
    const double slots = std::trunc(durationMs / refreshTimeMs);
    if (!(slots > 0.0))
        return 0;
    // The history caps its capacity far below this.
    if (slots > 1e9)
        return 1000000000u;
    return static_cast<unsigned>(slots);
}

double HistorySampleTime(const System::CPreciseCPUWatch& stopwatch, int64_t (*readCounter)())
{
    const int64_t now = stopwatch.running ? readCounter() : stopwatch.stopCount;
    int64_t elapsed = now - stopwatch.overhead - stopwatch.startCount;
    if (elapsed < 0)
        elapsed = 0;
    return static_cast<double>(elapsed) / static_cast<double>(stopwatch.frequency);
}

} // namespace Detail

} // namespace Velmo::DataModel::Objects
