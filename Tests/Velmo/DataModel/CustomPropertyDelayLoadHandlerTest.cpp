#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ModelObjectKinds.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Objects/CustomPropertyDelayLoadHandler.h"
#include "Velmo/DataModel/Objects/CustomPropertyDeSerializer.h"
#include "Velmo/DataModel/Objects/ModelTypedValueSerializer.h"
#include "Velmo/DataModel/Objects/DelayedLoad.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/System/MTEventProvider.h"
#include "Support/FunctionCommand.h"
#include "Support/ManualThreadInvoker.h"
#include "Support/Watchdog.h"

namespace Velmo::Tests
{
namespace
{

using namespace DataModel;
using Objects::IDelayedLoad;
using Objects::IDynamicPropertyValue;
using Handler = CCustomPropertyDelayLoadHandler<ICaptureCustomProperty>;

// What the loading values below have in common: they offer the delayed-load interface and
// store nothing.
class CLoadingValueBase : public virtual IDynamicPropertyValue, public virtual IDelayedLoad
{
public:
    const void* GetInterface(const char* id) const override
    {
        return const_cast<CLoadingValueBase*>(this)->GetInterface(id);
    }
    void* GetInterface(const char* id) override
    {
        if (id != nullptr && std::strcmp(id, IDelayedLoad::InterfaceId) == 0)
            return static_cast<IDelayedLoad*>(this);
        return nullptr;
    }
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }
};

// A value that loads in the background; its copies share the loading and its end.
class CDelayedValue : public CLoadingValueBase
{
public:
    static constexpr char ClassId[] = "{3A1F0C52-7B44-4C0E-9D61-0A5E2B7C9F13}";

    struct SLoad
    {
        Core::CEventProvider loaded;
        bool loading = true;
    };

    CDelayedValue() : load(std::make_shared<SLoad>()) {}
    explicit CDelayedValue(std::shared_ptr<SLoad> load) : load(std::move(load)) {}

    // Ends loading and reports it from the calling thread.
    void Finish()
    {
        load->loading = false;
        load->loaded.Notify();
    }

    const char* GetTypeId() const override { return ClassId; }
    IDynamicPropertyValue* Clone() const override { return new CDelayedValue(load); }
    bool IsEqual(const IDynamicPropertyValue& other) const override
    {
        const auto* delayed = dynamic_cast<const CDelayedValue*>(&other);
        return delayed != nullptr && delayed->load == load;
    }
    Core::IEventProvider& GetLoadedEvent() override { return load->loaded; }
    bool IsLoading() const override { return load->loading; }

private:
    std::shared_ptr<SLoad> load;
};

void FinishOnAnotherThread(CDelayedValue& value)
{
    std::thread loader([&] { value.Finish(); });
    loader.join();
}

// A loading value whose copies each own a thread-safe loaded event, as a value loading on
// another thread has. The shared state notifies every live copy and tells whether a copy was
// released inside the report of its own event.
class CThreadedValue : public CLoadingValueBase
{
public:
    static constexpr char ClassId[] = "{8C0D5E21-6F3A-4B7D-A1C9-2E4F7B0D3A58}";

    struct SShared
    {
        std::recursive_mutex mutex;
        std::vector<CThreadedValue*> copies;
        const CThreadedValue* reporting = nullptr;
        bool releasedInsideReport = false;
        std::atomic<bool> loading{true};
        // Ends loading as soon as a copy is made, before anyone listens to it.
        bool finishOnClone = false;
        // Listens to every copy made from now on before anyone else.
        Core::ICommand* firstListener = nullptr;
        // Runs when someone stops listening to a copy, before the event takes its lock.
        std::function<void()> onRemoveListener;
    };

    CThreadedValue() : CThreadedValue(std::make_shared<SShared>()) {}
    explicit CThreadedValue(std::shared_ptr<SShared> state) : shared(std::move(state)), loaded(*shared)
    {
        std::lock_guard lock(shared->mutex);
        shared->copies.push_back(this);
    }
    ~CThreadedValue() override
    {
        std::lock_guard lock(shared->mutex);
        if (shared->reporting == this)
            shared->releasedInsideReport = true;
        std::erase(shared->copies, this);
    }

    // Ends loading and reports it, copy by copy, from the calling thread.
    void Finish()
    {
        shared->loading = false;
        std::lock_guard lock(shared->mutex);
        const std::vector<CThreadedValue*> copies = shared->copies;
        for (CThreadedValue* copy : copies)
        {
            if (std::find(shared->copies.begin(), shared->copies.end(), copy) == shared->copies.end())
                continue;
            shared->reporting = copy;
            copy->loaded.Notify();
            shared->reporting = nullptr;
        }
    }
    SShared& State() { return *shared; }

    const char* GetTypeId() const override { return ClassId; }
    IDynamicPropertyValue* Clone() const override
    {
        auto* copy = new CThreadedValue(shared);
        if (shared->firstListener != nullptr)
            copy->loaded.AddListener(*shared->firstListener);
        if (shared->finishOnClone)
            shared->loading = false;
        return copy;
    }
    bool IsEqual(const IDynamicPropertyValue& other) const override
    {
        const auto* threaded = dynamic_cast<const CThreadedValue*>(&other);
        return threaded != nullptr && threaded->shared == shared;
    }
    Core::IEventProvider& GetLoadedEvent() override { return loaded; }
    bool IsLoading() const override { return shared->loading; }

private:
    class CEvent : public System::CMTEventProvider
    {
    public:
        explicit CEvent(SShared& shared) : shared(shared) {}
        void RemoveListener(Core::ICommand& command) override
        {
            if (shared.onRemoveListener)
                shared.onRemoveListener();
            System::CMTEventProvider::RemoveListener(command);
        }

    private:
        SShared& shared;
    };

    std::shared_ptr<SShared> shared;
    CEvent loaded;
};

// A one-way signal between two threads.
class CSignal
{
public:
    void Set()
    {
        {
            std::lock_guard lock(mutex);
            set = true;
        }
        condition.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(mutex);
        condition.wait(lock, [this] { return set; });
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool set = false;
};

struct CustomPropertyDelayLoadHandlerTest : ::testing::Test
{
    bool HoldsLoaded() const { return property->GetValue().IsEqual(loading); }

    std::unique_ptr<Kinds::Property::Object> property{Kinds::Property::Create()};
    CManualThreadInvoker invoker;
    CDelayedValue loading;
};

TEST_F(CustomPropertyDelayLoadHandlerTest, AppliesAtOnceWithoutInvokerOrOnTheInvokerThread)
{
    for (System::IThreadInvoker* with : {static_cast<System::IThreadInvoker*>(nullptr),
                                         static_cast<System::IThreadInvoker*>(&invoker)})
    {
        CDelayedValue value;
        Handler handler(*property, with);
        {
            // The caller's value may go as soon as it is handed over.
            const std::unique_ptr<IDynamicPropertyValue> handed(value.Clone());
            handler.SetValue(handed.get());
        }
        EXPECT_TRUE(handler.IsWaiting());
        Kinds::Property::Set(*property, 1);

        value.Finish();
        EXPECT_TRUE(property->GetValue().IsEqual(value));
        EXPECT_FALSE(handler.IsWaiting());
        EXPECT_EQ(invoker.GetPendingCount(), 0);

        // Once applied, a repeated report changes nothing.
        Kinds::Property::Set(*property, 2);
        value.Finish();
        EXPECT_EQ(Kinds::Property::Which(*property), 2);
    }
}

TEST_F(CustomPropertyDelayLoadHandlerTest, ReportFromAnotherThreadIsAppliedOnTheInvokerThread)
{
    struct SDone
    {
        int count = 0;
        void Count() { ++count; }
    } done;
    Core::TCommand<SDone> doneCommand(&done, &SDone::Count);
    Handler handler(*property, &invoker);
    handler.GetDoneEvent().AddListener(doneCommand);
    handler.SetValue(&loading);
    Kinds::Property::Set(*property, 1);

    FinishOnAnotherThread(loading);
    EXPECT_EQ(Kinds::Property::Which(*property), 1);
    ASSERT_EQ(invoker.GetPendingCount(), 1);
    EXPECT_EQ(done.count, 0);

    // The done event follows the apply, on the invoker's thread.
    invoker.RunPending();
    EXPECT_TRUE(HoldsLoaded());
    EXPECT_FALSE(handler.IsWaiting());
    EXPECT_EQ(done.count, 1);
    handler.GetDoneEvent().RemoveListener(doneCommand);
}

TEST_F(CustomPropertyDelayLoadHandlerTest, ValuesThatAreNotLoadingAreNotWatched)
{
    Handler handler(*property, nullptr);
    CDelayedValue done;
    done.Finish();
    const std::unique_ptr<IDynamicPropertyValue> plain(property->GetValue().Clone());
    const IDynamicPropertyValue* none = nullptr;
    for (const IDynamicPropertyValue* value : {static_cast<const IDynamicPropertyValue*>(&done),
                                               static_cast<const IDynamicPropertyValue*>(plain.get()), none})
    {
        handler.SetValue(value);
        EXPECT_FALSE(handler.IsWaiting());
    }
}

TEST_F(CustomPropertyDelayLoadHandlerTest, NewValueWithdrawsFromThePreviousOne)
{
    Handler handler(*property, &invoker);
    CDelayedValue next;
    Kinds::Property::Set(*property, 1);

    // Replaced before it reports.
    handler.SetValue(&loading);
    handler.SetValue(&next);
    loading.Finish();
    EXPECT_EQ(Kinds::Property::Which(*property), 1);
    EXPECT_TRUE(handler.IsWaiting());

    // Replaced after its report was posted, before the invoker ran it.
    FinishOnAnotherThread(next);
    ASSERT_EQ(invoker.GetPendingCount(), 1);
    handler.SetValue(nullptr);
    invoker.RunPending();
    EXPECT_EQ(Kinds::Property::Which(*property), 1);
    EXPECT_FALSE(handler.IsWaiting());
}

TEST_F(CustomPropertyDelayLoadHandlerTest, ReportsAfterTheHandlerIsGoneDoNothing)
{
    Kinds::Property::Set(*property, 1);

    // A report posted before the handler went, run afterwards.
    auto handler = std::make_unique<Handler>(*property, &invoker);
    handler->SetValue(&loading);
    FinishOnAnotherThread(loading);
    ASSERT_EQ(invoker.GetPendingCount(), 1);
    handler.reset();
    EXPECT_EQ(invoker.RunPending(), 1);
    EXPECT_EQ(Kinds::Property::Which(*property), 1);

    // A report raised after the handler went.
    CDelayedValue other;
    handler = std::make_unique<Handler>(*property, nullptr);
    handler->SetValue(&other);
    handler.reset();
    other.Finish();
    EXPECT_EQ(Kinds::Property::Which(*property), 1);
}

TEST_F(CustomPropertyDelayLoadHandlerTest, DeserializerHandsTheValueReadToItsHandler)
{
    SMetadataScript script;
    script.params["is_reference"] = 1;
    const CScriptedMetadata metadata(script);
    property->GetInfo().SetMetadata(&metadata);

    // Stored while the property holds the loading value; read back into a copy of it.
    property->SetValue(loading);
    Serialization::CMemDataObject stored;
    ASSERT_TRUE(ModelTypedValueSerializer<IConstCaptureCustomProperty>(*property).SerializeValue(stored));

    CCustomPropertyDeSerializer reader(*property, nullptr, &invoker);
    ASSERT_TRUE(reader.DeSerializeValue(stored));
    Kinds::Property::Set(*property, 1);

    FinishOnAnotherThread(loading);
    EXPECT_EQ(Kinds::Property::Which(*property), 1);
    invoker.RunPending();
    EXPECT_TRUE(HoldsLoaded());
}

TEST_F(CustomPropertyDelayLoadHandlerTest, WithdrawingWhileTheValueReportsOnAnotherThreadDoesNotDeadlock)
{
    const CWatchdog watchdog("withdraw during a report from another thread");
    // The report holds the event lock of the handler's copy until the handler withdraws.
    CSignal inReport, removing;
    CFunctionCommand gate([&] {
        inReport.Set();
        removing.Wait();
    });
    CThreadedValue value;
    value.State().firstListener = &gate;
    Kinds::Property::Set(*property, 1);
    {
        Handler handler(*property, &invoker);
        handler.SetValue(&value);
        value.State().onRemoveListener = [&] { removing.Set(); };

        std::thread loader([&] { value.Finish(); });
        inReport.Wait();
        handler.SetValue(nullptr);
        loader.join();

        EXPECT_FALSE(handler.IsWaiting());
        EXPECT_EQ(invoker.RunPending(), 0);
    }
    value.State().onRemoveListener = nullptr;
    EXPECT_EQ(Kinds::Property::Which(*property), 1);
    EXPECT_FALSE(value.State().releasedInsideReport);
}

TEST_F(CustomPropertyDelayLoadHandlerTest, CopyIsNotReleasedInsideItsOwnReport)
{
    const CWatchdog watchdog("release inside a report");
    CThreadedValue value, next;
    Handler handler(*property, nullptr);

    // Applied at once; the copy is let go of only by the next SetValue.
    handler.SetValue(&value);
    value.Finish();
    EXPECT_TRUE(property->GetValue().IsEqual(value));
    EXPECT_FALSE(value.State().releasedInsideReport);
    const size_t copiesOfValue = value.State().copies.size();
    handler.SetValue(nullptr);
    EXPECT_EQ(value.State().copies.size(), copiesOfValue - 1);

    // A listener of the property hands the handler a new value while the apply runs.
    CThreadedValue reloaded;
    CFunctionCommand handOver([&] {
        if (property->GetValue().IsEqual(reloaded))
            handler.SetValue(&next);
    });
    property->GetValueChangedEvent().AddListener(handOver);
    handler.SetValue(&reloaded);
    reloaded.Finish();
    property->GetValueChangedEvent().RemoveListener(handOver);
    EXPECT_TRUE(property->GetValue().IsEqual(reloaded));
    EXPECT_FALSE(reloaded.State().releasedInsideReport);
    EXPECT_TRUE(handler.IsWaiting());

    const size_t copiesOfReloaded = reloaded.State().copies.size();
    handler.SetValue(nullptr);
    EXPECT_EQ(reloaded.State().copies.size(), copiesOfReloaded - 1);
    EXPECT_EQ(next.State().copies.size(), 1u);
}

TEST_F(CustomPropertyDelayLoadHandlerTest, LoadingThatEndsBeforeTheHandlerListensIsApplied)
{
    CThreadedValue value;
    value.State().finishOnClone = true;
    Handler handler(*property, nullptr);
    handler.SetValue(&value);
    EXPECT_TRUE(property->GetValue().IsEqual(value));
    EXPECT_FALSE(handler.IsWaiting());
}

} // namespace
} // namespace Velmo::Tests
