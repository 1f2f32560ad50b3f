#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "PluginStateFixture.h"
#include "Support/FunctionCommand.h"
#include "Velmo/Audio/Plugin/AudioPluginCustomPropertyInit.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Objects/DelayedLoad.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/Runtime/ObjectFactory.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/XmlDataObject.h"
#include "Velmo/System/MTEventProvider.h"

namespace Velmo::Tests
{
namespace
{

using DataModel::Objects::IDelayedLoad;
using DataModel::Objects::IDynamicPropertyValue;

// A custom property value that goes on loading after a state read created it; its copies
// share the loading and its end, which may be reported from another thread.
class CLoadingValue : public virtual IDynamicPropertyValue, public virtual IDelayedLoad
{
public:
    static constexpr char ClassId[] = "{6B0E2F41-93A7-4D58-8C1E-2F7A4D90B3C6}";

    struct SLoad
    {
        System::CMTEventProvider loaded;
        std::atomic<bool> loading{true};
    };

    // The loading of the value most recently made by the factory.
    static inline std::shared_ptr<SLoad> lastMade;
    // Run once by the next value the factory makes (in the middle of a state read).
    static inline std::function<void()> onMade;

    CLoadingValue() : load(std::make_shared<SLoad>())
    {
        lastMade = load;
        if (auto hook = std::exchange(onMade, nullptr))
            hook();
    }
    explicit CLoadingValue(std::shared_ptr<SLoad> load) : load(std::move(load)) {}

    static void Finish(const std::shared_ptr<SLoad>& load)
    {
        std::thread loader([load] {
            load->loading = false;
            load->loaded.Notify();
        });
        loader.join();
    }

    const void* GetInterface(const char* id) const override
    {
        return const_cast<CLoadingValue*>(this)->GetInterface(id);
    }
    void* GetInterface(const char* id) override
    {
        if (id != nullptr && std::strcmp(id, IDelayedLoad::InterfaceId) == 0)
            return static_cast<IDelayedLoad*>(this);
        return nullptr;
    }
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override { return stream.WriteInt("v", 1); }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }
    IDynamicPropertyValue* Clone() const override { return new CLoadingValue(load); }
    bool IsEqual(const IDynamicPropertyValue& other) const override
    {
        const auto* loading = dynamic_cast<const CLoadingValue*>(&other);
        return loading != nullptr && loading->load == load;
    }
    Core::IEventProvider& GetLoadedEvent() override { return load->loaded; }
    bool IsLoading() const override { return load->loading; }
    const std::shared_ptr<SLoad>& GetLoad() const { return load; }

private:
    std::shared_ptr<SLoad> load;
};

class InternalsDelayLoadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Runtime::RegisterFactory(CLoadingValue::ClassId, IDynamicPropertyValue::InterfaceId,
                                 Runtime::TObjectFactory<CLoadingValue, IDynamicPropertyValue>::GetFactory());
    }

    InternalsDelayLoadTest()
    {
        CStateTestInstanceOptions options;
        options.core.inputCustomProperty = true;
        source = std::make_unique<CStateTestInstance>(options);
        target = std::make_unique<CStateTestInstance>(options);
        // The stored value has finished loading; the one a read makes starts loading.
        auto loaded = std::make_shared<CLoadingValue::SLoad>();
        loaded->loading = false;
        (*source)->GetInputCustomProperties()[0].SetValue(CLoadingValue(loaded));
        EXPECT_TRUE((*source)->Serialize(stream));
        loader = (*target)->GetCustomPropertyLoader(0);
        loader->GetAppliedEvent().AddListener(applied);
    }
    ~InternalsDelayLoadTest() override
    {
        if (loader)
            loader->GetAppliedEvent().RemoveListener(applied);
    }

    // Reads the stored state into the target; the loading of the value the read made.
    std::shared_ptr<CLoadingValue::SLoad> Read()
    {
        CLoadingValue::lastMade.reset();
        EXPECT_TRUE((*target)->DeSerialize(stream));
        return std::exchange(CLoadingValue::lastMade, nullptr);
    }

    std::unique_ptr<CStateTestInstance> source;
    std::unique_ptr<CStateTestInstance> target;
    Serialization::CXmlDataObject stream{"Preset", 0};
    Audio::Plugin::CCustomPropertyDelayLoadHandler* loader = nullptr;
    CFunctionCommand applied;
};

// A value still loading when the read hands it over is watched by the property's record and
// given to the property again once it reports the end of loading (here from another thread).
TEST_F(InternalsDelayLoadTest, ReadValueStillLoadingIsAppliedWhenLoaded)
{
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ((*target)->GetCustomPropertyLoader(1), nullptr);
    const auto load = Read();
    ASSERT_TRUE(load);
    EXPECT_TRUE(loader->IsWaiting());
    EXPECT_EQ(applied.runs.load(), 0);

    CLoadingValue::Finish(load);
    EXPECT_FALSE(loader->IsWaiting());
    EXPECT_EQ(applied.runs.load(), 1);
}

// A later read replaces the watched value: the end of the older loading changes nothing.
TEST_F(InternalsDelayLoadTest, LaterReadReplacesTheWatchedValue)
{
    const auto first = Read();
    const auto second = Read();
    ASSERT_TRUE(first && second);
    CLoadingValue::Finish(first);
    EXPECT_TRUE(loader->IsWaiting());
    EXPECT_EQ(applied.runs.load(), 0);
    CLoadingValue::Finish(second);
    EXPECT_FALSE(loader->IsWaiting());
    EXPECT_EQ(applied.runs.load(), 1);
}

// A value that ends loading while a later read holds the input objects neither blocks that
// read nor, reported late, replaces the value the read gave the property.
TEST_F(InternalsDelayLoadTest, EndOfLoadingDuringALaterReadYieldsToIt)
{
    const auto first = Read();
    ASSERT_TRUE(first);
    std::atomic<bool> reporting{false};
    std::thread reporter;
    CLoadingValue::onMade = [&] {
        reporter = std::thread([&, first] {
            first->loading = false;
            reporting = true;
            first->loaded.Notify();
        });
        while (!reporting.load())
            std::this_thread::yield();
    };
    const auto second = Read();
    reporter.join();
    ASSERT_TRUE(second);

    EXPECT_EQ(applied.runs.load(), 0);
    EXPECT_TRUE(loader->IsWaiting());
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> held(
        (*target)->GetInputCustomProperties()[0].GetValue());
    const auto* value = dynamic_cast<const CLoadingValue*>(held.get());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetLoad(), second);

    CLoadingValue::Finish(second);
    EXPECT_EQ(applied.runs.load(), 1);
}

// A property given another value after the read keeps it when the older value ends loading.
TEST_F(InternalsDelayLoadTest, PropertySetAfterTheReadKeepsItsValue)
{
    const auto first = Read();
    ASSERT_TRUE(first);
    auto other = std::make_shared<CLoadingValue::SLoad>();
    other->loading = false;
    (*target)->GetInputCustomProperties()[0].SetValue(CLoadingValue(other));
    EXPECT_FALSE(loader->IsWaiting());

    CLoadingValue::Finish(first);
    EXPECT_EQ(applied.runs.load(), 0);
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> held(
        (*target)->GetInputCustomProperties()[0].GetValue());
    const auto* value = dynamic_cast<const CLoadingValue*>(held.get());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetLoad(), other);
}

// After the teardown the record watches nothing: a late end of loading is harmless.
TEST_F(InternalsDelayLoadTest, TeardownStopsWatching)
{
    const auto load = Read();
    ASSERT_TRUE(load);
    (*target)->Teardown();
    EXPECT_FALSE(loader->IsWaiting());
    CLoadingValue::Finish(load);
    EXPECT_EQ(applied.runs.load(), 0);
}

} // namespace
} // namespace Velmo::Tests
