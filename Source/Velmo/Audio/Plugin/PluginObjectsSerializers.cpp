#include "Velmo/Audio/Plugin/PluginObjectsSerializers.h"

#include <cmath>
#include <cstdio>

#include "Velmo/DataModel/DataModelPersistencyPolicy.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Audio::Plugin
{

namespace Detail
{

CItemKey::CItemKey(const char* prefix, int index)
{
    std::snprintf(text, sizeof(text), "%s%d", prefix, index);
}

const DataModel::IDataModelPersistencyPolicy* StatePolicy()
{
    return &DataModel::CDataModelPersistencyPolicy::GetDefault();
}

void LogMissingCount(const char* prefix)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
        "plug-in state: a stored \"%s\" collection has no \"count\"; its items are reset", prefix);
}

} // namespace Detail

bool CInputParamsSerializer::Serialize(Serialization::IWriteDataStream& stream) const
{
    const int count = params.GetCount();
    if (count <= 0)
        return true;
    bool result = stream.WriteInt("count", count);
    for (int i = 0; i < count; ++i)
    {
        const DataModel::ICaptureParam* param = static_cast<const InputParamObjects&>(params).GetAt(i);
        if (param == nullptr)
            continue;
        const Detail::CItemKey key("p", i);
        if (!DataModel::SaveMetadata(stream, key.Get(), &param->GetInfo(), Detail::StatePolicy()))
            continue;
        const double value = param->GetValue();
        result = stream.WriteDouble(key.Get(), value) && result;
    }
    return result;
}

bool CInputParamsSerializer::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const int count = params.GetCount();
    if (count <= 0)
        return true;
    std::int32_t storedCount = 0;
    const bool hasCount = stream.ReadInt("count", &storedCount);
    const bool partial = stream.IsPartial();
    for (int i = 0; i < count; ++i)
    {
        DataModel::ICaptureParam* param = params.GetAt(i);
        if (param == nullptr)
            continue;
        const Detail::CItemKey key("p", i);
        if (!DataModel::RestoreMetadata(stream, key.Get(), &param->GetInfo(), Detail::StatePolicy()))
            continue;
        double value = 0.0;
        if (stream.ReadDouble(key.Get(), &value) && !std::isnan(value))
            param->SetValue(value);
        else if (!partial)
            param->SetValue(param->GetInfo().GetDefault());
    }
    if (!hasCount && !partial)
        Detail::LogMissingCount("p");
    return hasCount || partial;
}

bool CInputStringsSerializer::Serialize(Serialization::IWriteDataStream& stream) const
{
    const int count = strings.GetCount();
    if (count <= 0)
        return true;
    bool result = stream.WriteInt("count", count);
    for (int i = 0; i < count; ++i)
    {
        const auto* string = strings.GetAt(i);
        if (string == nullptr)
            continue;
        const Detail::CItemKey key("s", i);
        if (!DataModel::SaveMetadata(stream, key.Get(), &string->GetInfo(), Detail::StatePolicy()))
            continue;
        const std::unique_ptr<const char[]> text(string->GetValue());
        result = stream.WriteString(key.Get(), text ? text.get() : "") && result;
    }
    return result;
}

bool CInputStringsDeSerializer::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const int count = strings.GetCount();
    if (count <= 0)
        return true;
    std::int32_t storedCount = 0;
    const bool hasCount = stream.ReadInt("count", &storedCount);
    const bool partial = stream.IsPartial();
    for (int i = 0; i < count; ++i)
    {
        auto* string = strings.GetAt(i);
        if (string == nullptr)
            continue;
        const Detail::CItemKey key("s", i);
        if (!DataModel::RestoreMetadata(stream, key.Get(), &string->GetInfo(), Detail::StatePolicy()))
            continue;
        char* text = nullptr;
        if (stream.ReadString(key.Get(), &text))
        {
            string->SetValue(text != nullptr ? text : "");
            delete[] text;
        }
        else if (!partial)
            string->SetValue(string->GetInfo().GetDefaultValue());
    }
    if (!hasCount && !partial)
        Detail::LogMissingCount("s");
    return hasCount || partial;
}

bool COutputParamsMetadataSerializer::Serialize(Serialization::IWriteDataStream& stream) const
{
    const int count = params.GetCount();
    for (int i = 0; i < count; ++i)
    {
        const DataModel::IConstCaptureParam* param = params.GetAt(i);
        if (param != nullptr)
            DataModel::SaveMetadata(stream, Detail::CItemKey("p", i).Get(), &param->GetInfo(), Detail::StatePolicy());
    }
    return true;
}

bool COutputParamsMetadataSerializer::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const int count = params.GetCount();
    for (int i = 0; i < count; ++i)
    {
        const DataModel::IConstCaptureParam* param = params.GetAt(i);
        if (param != nullptr)
            DataModel::RestoreMetadata(stream, Detail::CItemKey("p", i).Get(), &param->GetInfo(),
                                       Detail::StatePolicy());
    }
    return true;
}

template class TInputObjectsSerializer<const Math::IFunction&, DataModel::Objects::IConstCurveInfo>;
template class TInputObjectsSerializer<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo>;
template class TInputObjectsSerializer<const DataModel::Objects::IDynamicPropertyValue&,
                                       DataModel::Objects::IConstCustomPropertyInfo>;
template class TInputObjectsDeSerializer<const Math::IFunction&, DataModel::Objects::IConstCurveInfo>;
template class TInputObjectsDeSerializer<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo>;
template class TInputObjectsDeSerializer<const DataModel::Objects::IDynamicPropertyValue&,
                                         DataModel::Objects::IConstCustomPropertyInfo>;

} // namespace Velmo::Audio::Plugin
