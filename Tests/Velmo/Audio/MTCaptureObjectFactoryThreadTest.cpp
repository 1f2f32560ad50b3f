#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Velmo/Audio/Plugin/MTCaptureObjectFactory.h"
#include "Velmo/Audio/Plugin/MTRefCountCaptureObjectFactory.h"
#include "Velmo/System/CriticalSection.h"

// Real threads on both factory families: writers store while a reader
// copies values out and, for inputs, an audio-like thread takes the current
// item without waiting. Meant to run under ThreadSanitizer as well.

namespace
{

using namespace Velmo::DataModel::Objects;
using Velmo::Audio::Plugin::TMTCaptureObjectFactory;
using Velmo::Audio::Plugin::TMTRefCountCaptureObjectFactory;
using Velmo::Math::IFunction;

using StringInput = TMTRefCountCaptureObjectFactory<const char*, IConstStringInfo, CStringInfo>;
using CurveInput = TMTRefCountCaptureObjectFactory<const IFunction&, IConstCurveInfo, CCurveInfo>;
using StringOutput = TMTCaptureObjectFactory<IConstStringInfo, CStringInfo>;
using CurveOutput = TMTCaptureObjectFactory<IConstCurveInfo, CCurveInfo>;

constexpr int Stores = 3000;

// f(x) = slope * x; the slope may be changed in place by its owner.
class CSlope : public IFunction
{
public:
    explicit CSlope(double slope) : slope(slope) {}
    double Evaluate(double x) const override { return slope * x; }
    IFunction* Clone() const override { return new CSlope(slope); }
    const char* GetTypeId() const override { return "{test-slope}"; }
    bool Serialize(Velmo::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Velmo::Serialization::IReadDataStream&) override { return true; }

    double slope;
};

std::string Uniform(int i)
{
    return std::string(1 + i % 40, char('a' + i % 26));
}

bool IsUniform(const char* text)
{
    for (const char* p = text; *p; ++p)
        if (*p != text[0])
            return false;
    return true;
}

// Runs `step` on a new thread until `done`, at least once.
template <class Step>
std::thread RepeatUntil(std::atomic<bool>& done, Step step)
{
    return std::thread([&done, step]() mutable {
        do
            step();
        while (!done.load());
    });
}

TEST(MTCaptureObjectFactoryThreadTest, InputStringsAreReadWholeWhileWritersReplaceThem)
{
    Velmo::System::CCriticalSection shared;
    StringInput text;
    text.SetValue("a");
    text.SetLock(&shared);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> taken{0};

    // A second writer races the first: each compares against the current
    // item while the other may be replacing it.
    std::thread secondWriter = RepeatUntil(done, [&, i = 0]() mutable { text.SetValue(Uniform(i++ % 7).c_str()); });
    // Also on until the block start has taken an item at least once (a busy machine may not
    // schedule it during the first stores), within a bound.
    std::thread writer([&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int i = 0; i < Stores || (taken.load() == 0 && std::chrono::steady_clock::now() < limit); ++i)
            text.SetValue(Uniform(i).c_str());
        done = true;
    });
    std::thread reader = RepeatUntil(done, [&] {
        std::unique_ptr<const char[]> copy(text.GetValue());
        if (!copy || !IsUniform(copy.get()))
            ++torn;
    });
    // The block start: try the lock, reference the changed item, clear the
    // flag, read the item later without the lock, then let it go.
    std::thread audio = RepeatUntil(done, [&] {
        if (!shared.TryLock())
            return;
        Velmo::Core::IRefCountItem<const char*>* item = nullptr;
        if (text.IsDirty())
        {
            item = text.GetCurrentItem();
            item->AddRef();
            text.ClearDirty();
        }
        shared.Unlock();
        if (!item)
            return;
        ++taken;
        if (!IsUniform(item->GetValue()))
            ++torn;
        item->Release();
    });
    writer.join();
    secondWriter.join();
    reader.join();
    audio.join();
    text.ReleasePendingItems();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(taken.load(), 0);
    EXPECT_TRUE(IsUniform(text.GetCurrentItem()->GetValue()));
}

TEST(MTCaptureObjectFactoryThreadTest, InputFunctionCopiesStayValidWhileAWriterReplacesThem)
{
    Velmo::System::CCriticalSection shared;
    CurveInput curve;
    curve.SetValue(CSlope(0));
    curve.SetLock(&shared);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};

    std::thread writer([&] {
        for (int i = 1; i <= Stores; ++i)
            curve.SetValue(CSlope(i));
        done = true;
    });
    std::thread reader = RepeatUntil(done, [&] {
        std::unique_ptr<IFunction> copy(curve.GetValue());
        const double slope = copy->Evaluate(1);
        std::this_thread::yield();
        if (copy->Evaluate(2) != 2 * slope)
            ++wrong;
    });
    writer.join();
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_DOUBLE_EQ(std::unique_ptr<IFunction>(curve.GetValue())->Evaluate(1), Stores);
}

// The audio thread rewrites the core's own objects in place under the
// shared lock and notifies after it; readers copy under the lock and never
// see half of an update.
TEST(MTCaptureObjectFactoryThreadTest, OutputCopiesNeverSeeAnUpdateInProgress)
{
    Velmo::System::CCriticalSection shared;
    char coreText[64] = "a";
    CSlope coreCurve(1);
    StringOutput text;
    CurveOutput curve;
    text.SetValueReference(coreText);
    curve.SetValueReference(&coreCurve);
    text.SetLock(&shared);
    curve.SetLock(&shared);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::atomic<int> notified{0};

    auto onChange = [&] {
        ++notified;
        std::unique_ptr<const char[]> copy(text.GetValue());
        if (!IsUniform(copy.get()))
            ++wrong;
    };
    struct CLambdaCommand : Velmo::Core::ICommand
    {
        explicit CLambdaCommand(decltype(onChange)& f) : f(f) {}
        void Execute() override { f(); }
        decltype(onChange)& f;
    } listener(onChange);
    text.GetValueChangedEvent().AddListener(listener);

    std::thread audio([&] {
        for (int i = 0; i < Stores; ++i)
        {
            shared.Lock();
            const std::string next = Uniform(i);
            for (std::size_t k = 0; k <= next.size(); ++k)
                coreText[k] = next.c_str()[k];
            coreCurve.slope = i;
            text.SetValueReference(coreText);
            curve.SetValueReference(&coreCurve);
            shared.Unlock();
            if (text.IsDirty())
            {
                text.ClearDirty();
                text.GetValueChangedEvent().Notify();
            }
        }
        done = true;
    });
    std::thread reader = RepeatUntil(done, [&] {
        std::unique_ptr<const char[]> copy(text.GetValue());
        if (!IsUniform(copy.get()))
            ++wrong;
        std::unique_ptr<IFunction> clone(curve.GetValue());
        const double slope = clone->Evaluate(1);
        std::this_thread::yield();
        if (clone->Evaluate(2) != 2 * slope)
            ++wrong;
    });
    audio.join();
    reader.join();
    text.GetValueChangedEvent().RemoveListener(listener);

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(notified.load(), Stores);
}

} // namespace
