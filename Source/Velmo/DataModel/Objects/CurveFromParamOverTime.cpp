/*
 * Ties a double param to the history recorder base, so that the recorded curve takes its y axis
 * and default value from the param's descriptor. The free functions beside it turn a duration and
 * raw stopwatch counts into a time axis, a slot count and seconds.
 */
#include "Velmo/DataModel/Objects/CurveFromParamOverTime.h"

namespace Velmo::DataModel::Objects
{

CCurveFromParamOverTime::CCurveFromParamOverTime(TSource* source, System::ITimerProvider* timerProvider)
    : THistoryRecorder(timerProvider, false)
{
    Start(source, 50);
}

void CCurveFromParamOverTime::ApplySourceInfo()
{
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
    // 10000 ms gives -10 s: the axis runs backwards from 0.
    time.SetMin(ms * -0.001);
    time.SetName("time");
    time.SetDefault(0.0);
    time.SetUnit("s");
    return time;
}

unsigned HistoryCapacity(double durationMs, double refreshTimeMs)
{
    const double slots = std::trunc(durationMs / refreshTimeMs);
    // Negated so that NaN (0 / 0) also yields 0; 10000 ms at 50 ms yields 200.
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
