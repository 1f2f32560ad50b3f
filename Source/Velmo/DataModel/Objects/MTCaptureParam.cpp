/*
 * Keeps the number twice: in the template's value, which compares, stores and notifies, and in an
 * atomic copy that readers load without the lock. DoSetValue drops NaN and clamps before Store,
 * while SetRawValue calls Store directly. The Try methods enter the shared lock first and then run
 * the ordinary operations.
 */
#include "Velmo/DataModel/Objects/MTCaptureParam.h"

#include <cmath>

#include "Velmo/DataModel/Objects/CaptureParam.h"

template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstParamInfo,
                                                Velmo::DataModel::Objects::CParamInfo,
                                                Velmo::System::CMTEventProvider>;

namespace Velmo::DataModel::Objects
{

CMTCaptureParam::CMTCaptureParam(Core::ILock* lock) : TCaptureObject(lock), number(value.GetValue()) {}

char* CMTCaptureParam::GetValueAsText() const
{
    return CCaptureParam::ValueAsText(info, GetValue());
}

void CMTCaptureParam::SetValueFromText(const char* text)
{
    double v = 0;
    if (CCaptureParam::ValueFromText(info, text, v))
        SetValue(v);
}

void CMTCaptureParam::SetRawValue(double x)
{
    Detail::CCaptureLockScope scope(lock);
    Store(x);
}

void CMTCaptureParam::SetSharedLock(System::CCriticalSection* shared)
{
    sharedLock = shared;
    // The base class locks through this pointer, so plain stores and the Try methods exclude each
    // other.
    lock = shared;
}

bool CMTCaptureParam::TryEnter()
{
    return !sharedLock || sharedLock->TryLock();
}

void CMTCaptureParam::Leave()
{
    if (sharedLock)
        sharedLock->Unlock();
}

bool CMTCaptureParam::TrySetValue(double x)
{
    if (!TryEnter())
        return false;
    // Takes the same lock a second time, which needs it to be recursive; as this thread already
    // holds it, there is no wait.
    SetValue(x);
    Leave();
    return true;
}

bool CMTCaptureParam::TryBeginCapture()
{
    if (!TryEnter())
        return false;
    BeginCapture();
    Leave();
    return true;
}

bool CMTCaptureParam::TryEndCapture()
{
    if (!TryEnter())
        return false;
    EndCapture();
    Leave();
    return true;
}

double CMTCaptureParam::DoGetValue() const
{
    return number.load(std::memory_order_acquire);
}

void CMTCaptureParam::DoSetValue(double x)
{
    if (std::isnan(x))
        return;
    Store(CCaptureParam::ClampToRange(info, x));
}

void CMTCaptureParam::Store(double x)
{
    // The held double itself is only touched by storing threads, under the
    // lock; readers see the atomic copy.
    if (!value.IsEqual(x))
        number.store(x, std::memory_order_release);
    // Must come after the atomic store: this call runs the listeners, and one that reads the param
    // would otherwise get the old number.
    value.SetValue(x);
}

} // namespace Velmo::DataModel::Objects
