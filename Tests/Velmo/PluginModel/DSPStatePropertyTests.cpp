#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include <tinyxml2.h>

#include "Support/FakeDSPCore.h"
#include "Support/FunctionCommand.h"
#include "Velmo/Audio/Plugin/DSPStateProperty.h"
#include "Velmo/Core/Lock.h"
#include "Velmo/DataModel/Objects/EmptyDynamicPropertyValue.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/EmptyDataObject.h"
#include "Velmo/Serialization/MemDataObject.h"

namespace
{

using Velmo::Audio::Plugin::CDSPStateProperty;
using Velmo::Audio::Plugin::CDSPStatePropertyValue;
using Velmo::DataModel::Objects::IDynamicPropertyValue;
using Velmo::Serialization::IReadDataStream;
using Velmo::Serialization::IWriteDataStream;
using Velmo::Tests::CFakeDSPCore;
using Velmo::Tests::CFunctionCommand;

class CCountingLock : public Velmo::Core::ILock
{
public:
    void Lock() override
    {
        ++locks;
        ++depth;
    }
    void Unlock() override { --depth; }
    int locks = 0;
    int depth = 0;
};

CFakeDSPCore::Options WithState(bool state)
{
    CFakeDSPCore::Options options;
    options.dspState = state;
    return options;
}

// The int "value" that the fake core's state object writes below the document's root.
bool ReadStateInt(const IDynamicPropertyValue& value, std::int32_t& out)
{
    const void* reader = value.GetInterface(CDSPStatePropertyValue::ReadDataStreamId);
    return reader != nullptr && static_cast<const IReadDataStream*>(reader)->ReadInt("value", &out);
}

void WriteStateInt(CDSPStatePropertyValue& value, std::int32_t v)
{
    void* writer = value.GetInterface(CDSPStatePropertyValue::WriteDataStreamId);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(static_cast<IWriteDataStream*>(writer)->WriteInt("value", v));
}

std::string StoredData(const CDSPStatePropertyValue& value)
{
    Velmo::Serialization::CMemDataObject stream;
    EXPECT_TRUE(value.Serialize(stream));
    char* text = nullptr;
    EXPECT_TRUE(stream.ReadString("data", &text));
    std::string result = text != nullptr ? text : "";
    delete[] text;
    return result;
}

TEST(DSPStatePropertyValue, NewValueStoresAnEmptyRootDocument)
{
    CDSPStatePropertyValue value;
    const std::string data = StoredData(value);
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(data.c_str()), tinyxml2::XML_SUCCESS) << data;
    const tinyxml2::XMLElement* root = document.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Name(), "Root");
    EXPECT_EQ(root->FirstChild(), nullptr);
    EXPECT_EQ(root->FirstAttribute(), nullptr);
    EXPECT_EQ(root->NextSiblingElement(), nullptr);
}

TEST(DSPStatePropertyValue, InterfacesAreAskedByTheRightFace)
{
    CDSPStatePropertyValue value;
    const CDSPStatePropertyValue& constValue = value;
    EXPECT_NE(constValue.GetInterface(CDSPStatePropertyValue::ReadDataStreamId), nullptr);
    EXPECT_EQ(constValue.GetInterface(CDSPStatePropertyValue::WriteDataStreamId), nullptr);
    EXPECT_NE(value.GetInterface(CDSPStatePropertyValue::WriteDataStreamId), nullptr);
    EXPECT_EQ(value.GetInterface(CDSPStatePropertyValue::ReadDataStreamId), nullptr);
    EXPECT_EQ(constValue.GetInterface(nullptr), nullptr);
    EXPECT_EQ(value.GetInterface(nullptr), nullptr);
    EXPECT_STREQ(value.GetTypeId(), "{05F50BE1-02C8-48A6-9340-CF3D48BBF570}");
}

TEST(DSPStatePropertyValue, CopiesAreDeepAndNeverEqual)
{
    CDSPStatePropertyValue value;
    WriteStateInt(value, 5);
    std::unique_ptr<IDynamicPropertyValue> copy(value.Clone());
    WriteStateInt(value, 6);
    std::int32_t v = 0;
    ASSERT_TRUE(ReadStateInt(*copy, v));
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(value.IsEqual(*copy));
    EXPECT_FALSE(value.IsEqual(value));
}

TEST(DSPStatePropertyValue, StoredFormRoundTrips)
{
    CDSPStatePropertyValue value;
    WriteStateInt(value, 123);
    Velmo::Serialization::CMemDataObject stream;
    ASSERT_TRUE(value.Serialize(stream));

    CDSPStatePropertyValue restored;
    EXPECT_TRUE(restored.DeSerialize(stream));
    std::int32_t v = 0;
    ASSERT_TRUE(ReadStateInt(restored, v));
    EXPECT_EQ(v, 123);
}

struct DeSerializeCase
{
    const char* name;
    const char* data; // null: no "data" in the stream
    bool partial;
    bool expectedResult;
    bool keepsOldContent;
};

class DSPStatePropertyValueDeSerialize : public testing::TestWithParam<DeSerializeCase>
{
};

TEST_P(DSPStatePropertyValueDeSerialize, FollowsTheStreamKind)
{
    const DeSerializeCase& c = GetParam();
    CDSPStatePropertyValue value;
    WriteStateInt(value, 77);

    bool result = false;
    if (c.data == nullptr)
    {
        Velmo::Serialization::CEmptyDataObject stream(nullptr, c.partial);
        result = value.DeSerialize(stream);
    }
    else
    {
        Velmo::Serialization::CMemDataObject stream;
        ASSERT_TRUE(stream.WriteString("data", c.data));
        result = value.DeSerialize(stream);
    }
    EXPECT_EQ(result, c.expectedResult);
    std::int32_t v = 0;
    EXPECT_EQ(ReadStateInt(value, v), c.keepsOldContent);
    if (c.keepsOldContent)
    {
        EXPECT_EQ(v, 77);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DSPStatePropertyValueDeSerialize,
    testing::Values(DeSerializeCase{"MissingFromCompleteStreamEmpties", nullptr, false, false, false},
                    DeSerializeCase{"MissingFromPartialStreamKeeps", nullptr, true, true, true},
                    DeSerializeCase{"CorruptXmlIsRefused", "<Root value=\"1\"", false, false, true},
                    DeSerializeCase{"NotXmlAtAllIsRefused", "not xml", false, false, true},
                    DeSerializeCase{"EmptyTextIsRefused", "", false, false, true},
                    DeSerializeCase{"ValidDocumentReplaces", "<Root other=\"2\"/>", false, true, false}),
    [](const testing::TestParamInfo<DeSerializeCase>& info) { return std::string(info.param.name); });

TEST(DSPStatePropertyValue, FactoryMakesValuesOnlyForItsInterface)
{
    EXPECT_TRUE((Velmo::Runtime::TStaticFactory<CDSPStatePropertyValue, IDynamicPropertyValue>::registered));
    void* made = Velmo::Runtime::CreateObject("{05F50BE1-02C8-48A6-9340-CF3D48BBF570}",
                                              "{DED55871-A4C3-4ccf-856E-9EBFB0637FD9}");
    ASSERT_NE(made, nullptr);
    std::unique_ptr<IDynamicPropertyValue> value(static_cast<IDynamicPropertyValue*>(made));
    EXPECT_STREQ(value->GetTypeId(), CDSPStatePropertyValue::ClassId);
    EXPECT_NE(dynamic_cast<CDSPStatePropertyValue*>(value.get()), nullptr);

    EXPECT_EQ(Velmo::Runtime::CreateObject("{05F50BE1-02C8-48A6-9340-CF3D48BBF570}",
                                           "{D8677D56-C42F-4831-BB39-F0F1036244A9}"),
              nullptr);
}

TEST(DSPStateProperty, ReadingRefreshesTheSnapshotInPlaceWithoutNotifying)
{
    CFakeDSPCore core(WithState(true));
    CCountingLock lock;
    CDSPStateProperty property(&core, &lock);
    CFunctionCommand changed;
    property.GetValueChangedEvent().AddListener(changed);

    core.state.value = 7;
    const IDynamicPropertyValue& first = property.GetValue();
    std::int32_t v = 0;
    ASSERT_TRUE(ReadStateInt(first, v));
    EXPECT_EQ(v, 7);
    EXPECT_EQ(lock.locks, 1);
    EXPECT_EQ(lock.depth, 0);

    core.state.value = 9;
    const IDynamicPropertyValue& second = property.GetValue();
    EXPECT_EQ(&first, &second);
    ASSERT_TRUE(ReadStateInt(second, v));
    EXPECT_EQ(v, 9);
    EXPECT_EQ(changed.runs, 0);
    property.GetValueChangedEvent().RemoveListener(changed);
}

TEST(DSPStateProperty, StoringHandsACopyToTheCoreStateObject)
{
    CFakeDSPCore core(WithState(true));
    CCountingLock lock;
    CDSPStateProperty property(&core, &lock);
    CFunctionCommand changed;
    property.GetValueChangedEvent().AddListener(changed);

    CDSPStatePropertyValue stored;
    WriteStateInt(stored, 42);
    property.SetValue(stored);
    EXPECT_EQ(core.state.value, 42);
    EXPECT_EQ(core.restoreStateCount, 0);
    EXPECT_EQ(changed.runs, 1);
    EXPECT_EQ(lock.depth, 0);

    // The property holds its own copy.
    WriteStateInt(stored, 43);
    core.state.value = 42;
    std::int32_t v = 0;
    ASSERT_TRUE(ReadStateInt(property.GetValue(), v));
    EXPECT_EQ(v, 42);

    // Two state values never compare equal: storing again is a change again.
    property.SetValue(stored);
    EXPECT_EQ(changed.runs, 2);
    EXPECT_EQ(core.state.value, 43);
    property.GetValueChangedEvent().RemoveListener(changed);
}

TEST(DSPStateProperty, ValueOfAnotherTypeLeavesTheCoreAlone)
{
    CFakeDSPCore core(WithState(true));
    CDSPStateProperty property(&core, nullptr);
    core.state.value = 3;
    Velmo::DataModel::Objects::CEmptyDynamicPropertyValue other;
    property.SetValue(other);
    EXPECT_EQ(core.state.value, 3);
    EXPECT_STREQ(property.GetValue().GetTypeId(), other.GetTypeId());
}

TEST(DSPStateProperty, CoreWithoutStateKeepsTheSnapshot)
{
    CFakeDSPCore core(WithState(false));
    CDSPStateProperty property(&core, nullptr);
    CDSPStatePropertyValue stored;
    WriteStateInt(stored, 11);
    property.SetValue(stored);
    std::int32_t v = 0;
    ASSERT_TRUE(ReadStateInt(property.GetValue(), v));
    EXPECT_EQ(v, 11);
    EXPECT_EQ(core.state.value, 0);
}

TEST(DSPStateProperty, NewPropertyHoldsAnEmptySnapshotWithEmptyDescriptor)
{
    CFakeDSPCore core(WithState(false));
    CDSPStateProperty property(&core, nullptr);
    EXPECT_STREQ(property.GetInfo().GetName(), "");
    const auto* value = dynamic_cast<const CDSPStatePropertyValue*>(&property.GetValue());
    ASSERT_NE(value, nullptr);
    std::int32_t v = 0;
    EXPECT_FALSE(ReadStateInt(*value, v));
}

} // namespace
