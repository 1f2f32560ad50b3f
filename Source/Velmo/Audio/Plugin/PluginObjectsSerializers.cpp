/*
 * Walks the plug-in's object collections in index order and moves values between the live objects
 * and a data stream, one keyed item per object. Input params and strings go through the shared
 * WriteItems and ReadItems loops, which deal with the count, the metadata and null entries, so the
 * lambdas here handle a single value. Output params bypass those loops because only their metadata
 * travels. The explicit instantiations at the end supply the code for the curve, surface and
 * custom property templates that the header declares extern.
 */
#include "Velmo/Audio/Plugin/PluginObjectsSerializers.h"

#include <cmath>
#include <cstdio>

#include "Velmo/DataModel/Objects/DataModelPersistencyPolicy.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/StoredParamValue.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Audio::Plugin
{

namespace Detail
{

// Prefix "p" and index 12 give "p12". The longest int takes 11 characters, so a prefix of up to 20
// still fits with the terminator; a longer text would be cut, and two items could then share a
// key.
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
    return Detail::WriteItems(stream, static_cast<const InputParamObjects&>(params), "p",
                              [&stream](const DataModel::ICaptureParam& param, const char* key) {
                                  return stream.WriteDouble(key, param.GetValue());
                              });
}

bool CInputParamsSerializer::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return Detail::ReadItems(stream, params, "p",
                             [&stream](DataModel::ICaptureParam& param, int, const char* key, bool partial) {
                                 double value = 0.0;
                                 if (stream.ReadDouble(key, &value))
                                     param.SetValue(DataModel::Objects::StoredParamValue(param.GetInfo(), value));
                                 else if (!partial)
                                     param.SetValue(param.GetInfo().GetDefault());
                             });
}

bool CInputStringsSerializer::Serialize(Serialization::IWriteDataStream& stream) const
{
    return Detail::WriteItems(stream, strings, "s", [&stream](const auto& string, const char* key) {
        // The array from GetValue is the caller's to free, hence the owning pointer. A null text
        // is written as an empty string, so it reads back as "" and not as null.
        const std::unique_ptr<const char[]> text(string.GetValue());
        return stream.WriteString(key, text ? text.get() : "");
    });
}

bool CInputStringsDeSerializer::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return Detail::ReadItems(stream, strings, "s", [&stream](auto& string, int, const char* key, bool partial) {
        char* text = nullptr;
        if (stream.ReadString(key, &text))
        {
            // The buffer is freed straight after this call, so SetValue must not hold on to the
            // pointer.
            string.SetValue(text != nullptr ? text : "");
            delete[] text;
        }
        else if (!partial)
            string.SetValue(string.GetInfo().GetDefaultValue());
    });
}

bool COutputParamsMetadataSerializer::Serialize(Serialization::IWriteDataStream& stream) const
{
    const int count = params.GetCount();
    // Keys follow the position in the collection: with a null param at 1, the next one is still
    // "p2". The result of SaveMetadata is dropped because no value follows that it could hold
    // back.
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

// This list and the extern declarations in the header must stay in step: a type declared there but
// not instantiated here can leave its users with unresolved symbols.
template class TInputObjectsSerializer<const Math::IFunction&, DataModel::Objects::IConstCurveInfo>;
template class TInputObjectsSerializer<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo>;
template class TInputObjectsSerializer<const DataModel::Objects::IDynamicPropertyValue&,
                                       DataModel::Objects::IConstCustomPropertyInfo>;
template class TInputObjectsDeSerializer<const Math::IFunction&, DataModel::Objects::IConstCurveInfo>;
template class TInputObjectsDeSerializer<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo>;
template class TInputObjectsDeSerializer<const DataModel::Objects::IDynamicPropertyValue&,
                                         DataModel::Objects::IConstCustomPropertyInfo>;

} // namespace Velmo::Audio::Plugin
