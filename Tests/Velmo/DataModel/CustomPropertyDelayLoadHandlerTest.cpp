#include <cstring>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "ModelObjectKinds.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CustomPropertyDelayLoadHandler.h"
#include "Velmo/DataModel/CustomPropertyDeSerializer.h"
#include "Velmo/DataModel/ModelTypedValueSerializer.h"
#include "Velmo/DataModel/Objects/DelayedLoad.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Support/ManualThreadInvoker.h"

namespace Velmo::Tests
{
namespace
{

using namespace DataModel;
using Objects::IDelayedLoad;
using Objects::IDynamicPropertyValue;
using Handler = CCustomPropertyDelayLoadHandler<ICaptureCustomProperty>;

// A value that loads in the background; its copies share the loading and its end.
class CDelayedValue : public virtual IDynamicPropertyValue, public virtual IDelayedLoad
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

    const void* GetInterface(const char* id) const override
    {
        return const_cast<CDelayedValue*>(this)->GetInterface(id);
    }
    void* GetInterface(const char* id) override
    {
        if (id != nullptr && std::strcmp(id, IDelayedLoad::InterfaceId) == 0)
            return static_cast<IDelayedLoad*>(this);
        return nullptr;
    }
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }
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
    Handler handler(*property, &invoker);
    handler.SetValue(&loading);
    Kinds::Property::Set(*property, 1);

    FinishOnAnotherThread(loading);
    EXPECT_EQ(Kinds::Property::Which(*property), 1);
    ASSERT_EQ(invoker.GetPendingCount(), 1);

    invoker.RunPending();
    EXPECT_TRUE(HoldsLoaded());
    EXPECT_FALSE(handler.IsWaiting());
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

} // namespace
} // namespace Velmo::Tests
