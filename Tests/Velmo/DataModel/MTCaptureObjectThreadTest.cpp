/*
 * Sets a store loop on one thread against a read loop on another, for a string, a curve and a
 * param that each use a critical section, and counts the reads that show a broken value. Each test
 * starts its writer, reads until the writer raises a flag, joins it, then checks the count and
 * that the last store is what remains. The stored values carry a pattern the reader can check
 * without knowing which store it met: equal letters, a line through zero, or a whole number in
 * range.
 */
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Velmo/DataModel/Objects/MTCaptureCurve.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"
#include "Velmo/DataModel/Objects/MTCaptureString.h"
#include "Velmo/System/CriticalSection.h"

// One writer stores while one reader reads on another thread; the readers
// use the copy-out reads, so what they hold is never freed under them. Meant
// to run under ThreadSanitizer as well.

namespace
{

using namespace Velmo::DataModel::Objects;

constexpr int Stores = 3000;

// f(x) = slope * x, with nothing shared between instances.
class CSlope : public Velmo::Math::IFunction
{
public:
    explicit CSlope(double slope) : slope(slope) {}
    double Evaluate(double x) const override { return slope * x; }
    IFunction* Clone() const override { return new CSlope(slope); }
    const char* GetTypeId() const override { return "{test-slope}"; }
    bool Serialize(Velmo::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Velmo::Serialization::IReadDataStream&) override { return true; }

private:
    double slope;
};

// A text of `length` times the same letter.
std::string Uniform(int i)
{
    // Lengths run from 1 to 40, so the text is never empty, and neighbouring stores differ in
    // letter and length: i = 41 gives "pp".
    return std::string(1 + i % 40, char('a' + i % 26));
}

bool IsUniform(const char* text)
{
    for (const char* p = text; *p; ++p)
        if (*p != text[0])
            return false;
    return true;
}

template <class Read>
void ReadWhileWriting(std::atomic<bool>& done, Read read)
{
    std::thread reader([&] {
        // The read comes before the test of the flag, so there is at least one even if the writer
        // has already finished.
        do
            read();
        while (!done.load());
    });
    reader.join();
}

TEST(MTCaptureObjectThreadTest, StringCopiesAreWholeWhileAnotherThreadStores)
{
    Velmo::System::CCriticalSection lock;
    CMTCaptureString text(&lock);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread writer([&] {
        for (int i = 0; i < Stores; ++i)
            text.SetValue(Uniform(i).c_str());
        done = true;
    });
    ReadWhileWriting(done, [&] {
        std::unique_ptr<char[]> copy(text.GetValueAsText());
        if (!copy || !IsUniform(copy.get()))
            ++torn;
    });
    writer.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(std::string(text.GetValue()), Uniform(Stores - 1));
}

TEST(MTCaptureObjectThreadTest, FunctionCopiesStayValidWhileAnotherThreadStores)
{
    Velmo::System::CCriticalSection lock;
    CMTCaptureCurve curve(&lock);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread writer([&] {
        for (int i = 1; i <= Stores; ++i)
            curve.SetValue(CSlope(i));
        done = true;
    });
    ReadWhileWriting(done, [&] {
        std::unique_ptr<Velmo::Math::IFunction> copy(curve.CopyValue());
        const double slope = copy->Evaluate(1);
        // Gives the writer a chance to replace the curve's function between the two evaluations of
        // the copy.
        std::this_thread::yield();
        if (copy->Evaluate(2) != 2 * slope)
            ++wrong;
    });
    writer.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_DOUBLE_EQ(curve.GetValue().Evaluate(1), Stores);
}

TEST(MTCaptureObjectThreadTest, ParamNumberIsReadWholeWithoutTheLock)
{
    Velmo::System::CCriticalSection lock;
    CMTCaptureParam param(&lock);
    // A new param's maximum is 0, so without this the stores would all be clamped to 0.
    param.GetInfo().SetMax(Stores);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread writer([&] {
        for (int i = 1; i <= Stores; ++i)
            param.SetValue(i);
        done = true;
    });
    ReadWhileWriting(done, [&] {
        const double v = param.GetValue();
        if (v != static_cast<int>(v) || v < 0 || v > Stores)
            ++wrong;
    });
    writer.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(param.GetValue(), Stores);
}

} // namespace
