#pragma once

#include <atomic>

#include "Velmo/DataModel/Objects/CaptureObject.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/MTEventProvider.h"

namespace Velmo::DataModel::Objects
{

// The thread-safe param model object: a double always limited to its
// descriptor's range, with thread-safe events. Stores, and the listeners they
// run, hold the optional lock (not owned, recursive, must outlive the object)
// and then each provider's own lock; listeners must not wait for another
// thread that needs either. Any thread may read the number at any time: it is
// kept in one atomic 64-bit value, written before the listeners run.
// Without a lock, the owner stores from one thread at a time. With a shared
// lock that can be tried (SetSharedLock), the Try operations serve threads
// that must not wait (the audio thread): they give up at once when another
// thread holds it. Not copyable.
class CMTCaptureParam : public TCaptureObject<IConstParamInfo, CParamInfo, System::CMTEventProvider>
{
public:
    // Empty descriptor (type 2, range 0 to 0, default 0) holding 0.
    explicit CMTCaptureParam(Core::ILock* lock = nullptr);

    // The converter's text of the value, a blank and the unit when there is
    // one. Reads the descriptor, which is not thread-safe.
    char* GetValueAsText() const override;
    // Reads the text with the descriptor's converter, limits it to the range
    // and stores it with SetValue (the lock is taken only there). Text the
    // converter refuses is ignored.
    void SetValueFromText(const char* text) override;
    // Stores under the lock without clamping; a NaN is refused.
    void SetRawValue(double x) override;

    // Shares `lock` (not owned, outlives the object); set before other
    // threads reach the object.
    void SetSharedLock(System::CCriticalSection* sharedLock);
    // As SetValue, BeginCapture and EndCapture, but false, with nothing done,
    // when another thread holds the shared lock. As every store holds that
    // lock while it notifies, the listeners' providers are then busy at most
    // for a listener being added or removed.
    bool TrySetValue(double x);
    bool TryBeginCapture();
    bool TryEndCapture();

protected:
    double DoGetValue() const override;
    // Clamps to the range; a NaN keeps the value, so a glitch in automation
    // data cannot make the param jump to either end of its range.
    void DoSetValue(double x) override;

private:
    // Publishes the number, then lets the value compare, store and notify.
    void Store(double x);

    // Enters the shared lock when that is possible at once (or when there is none).
    bool TryEnter();
    void Leave();

    std::atomic<double> number;
    System::CCriticalSection* sharedLock = nullptr;
};

} // namespace Velmo::DataModel::Objects

extern template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstParamInfo,
                                                       Velmo::DataModel::Objects::CParamInfo,
                                                       Velmo::System::CMTEventProvider>;
