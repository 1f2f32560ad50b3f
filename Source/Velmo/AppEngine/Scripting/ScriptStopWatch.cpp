/*
 * Script-side stopwatch over a replaceable tick counter, with its registration in the script
 * engine. A watch measures the cost of one counter read when it is made, and takes that cost off
 * every elapsed time it reports. Start and Stop store counts in the watch's fields, and GetElapsed
 * turns them into milliseconds. All watches read the counter through one atomic function pointer,
 * so a replacement also reaches watches that already exist.
 */
#include "Velmo/AppEngine/Scripting/ScriptStopWatch.h"

#include <angelscript.h>

#include <atomic>

#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"

namespace Velmo::AngelScriptEngine
{

namespace
{

std::atomic<CScriptStopWatch::CounterFunction> stopWatchCounter{&System::CPreciseCPUWatch::ReadCounter};

int64_t ReadStopWatchCounter()
{
    return stopWatchCounter.load(std::memory_order_relaxed)();
}

CScriptStopWatch* StopWatchFactory()
{
    return new CScriptStopWatch();
}

} // namespace

CScriptStopWatch::CScriptStopWatch()
{
    // The watch's own fields run on the counter chosen here, so that tests can replace it.
    const int64_t first = ReadStopWatchCounter();
    // Two reads back to back: their difference is what one read costs in ticks.
    const int64_t second = ReadStopWatchCounter();
    watch.overhead = second - first;
    // With these values GetElapsed gives overhead - overhead - 0 = 0 for a watch never started.
    watch.startCount = 0;
    watch.stopCount = watch.overhead;
    watch.running = false;
}

void CScriptStopWatch::Start()
{
    watch.running = true;
    watch.startCount = ReadStopWatchCounter();
}

void CScriptStopWatch::Stop()
{
    if (!watch.running)
        return;
    watch.stopCount = ReadStopWatchCounter();
    watch.running = false;
}

double CScriptStopWatch::GetElapsed() const
{
    // A running watch is read without being stopped. With overhead 2, start 100 and end 152, 50
    // ticks remain; at 1000 ticks a second that is 50 ms.
    const int64_t end = watch.running ? ReadStopWatchCounter() : watch.stopCount;
    int64_t ticks = end - watch.overhead - watch.startCount;
    // An interval shorter than the measured overhead would otherwise come out negative.
    if (ticks < 0)
        ticks = 0;
    // In double: ticks * 1000 would overflow 64 bits after about a hundred days.
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(watch.frequency);
}

void CScriptStopWatch::SetCounterFunction(CounterFunction function)
{
    stopWatchCounter.store(function != nullptr ? function : &System::CPreciseCPUWatch::ReadCounter);
}

bool RegisterStopWatchAPI(AngelScript::asIScriptEngine* engine)
{
    using namespace AngelScript;
    if (engine == nullptr)
        return false;
    engine->RegisterObjectType("StopWatch", 0, asOBJ_REF);
    // The factory's object already counts one reference, which is the one the returned handle
    // owns.
    engine->RegisterObjectBehaviour("StopWatch", asBEHAVE_FACTORY, "StopWatch@ f()", asFUNCTION(StopWatchFactory), asCALL_CDECL);
    engine->RegisterObjectBehaviour("StopWatch", asBEHAVE_ADDREF, "void f()", asMETHOD(CScriptStopWatch, AddRef),
                                    asCALL_THISCALL);
    engine->RegisterObjectBehaviour("StopWatch", asBEHAVE_RELEASE, "void f()", asMETHOD(CScriptStopWatch, Release),
                                    asCALL_THISCALL);
    engine->RegisterObjectMethod("StopWatch", "double get_elapsed() const property",
                                 asMETHOD(CScriptStopWatch, GetElapsed), asCALL_THISCALL);
    engine->RegisterObjectMethod("StopWatch", "void Start()", asMETHOD(CScriptStopWatch, Start), asCALL_THISCALL);
    engine->RegisterObjectMethod("StopWatch", "void Stop()", asMETHOD(CScriptStopWatch, Stop), asCALL_THISCALL);
    return true;
}

} // namespace Velmo::AngelScriptEngine
