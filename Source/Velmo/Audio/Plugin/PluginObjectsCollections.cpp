/*
 * Fills the collections that present the DSP core's objects, pairing descriptor i with element i.
 * Input factories start with a value of their own, taken from the descriptor's default, while
 * output factories refer to the core's objects. Secondary output parameters are set up by Init and
 * later refreshed in place by Update. The templates are defined and instantiated here for a fixed
 * set of descriptor kinds.
 */
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"

#include <algorithm>

namespace Velmo::Audio::Plugin
{

namespace
{
// A copy of `source` that refers to the source's metadata without owning it.
template <class CInfo, class IConstInfo>
void CopyDescriptor(CInfo& target, const IConstInfo* source)
{
    // A null descriptor leaves the target as it was constructed, so its index still exists and
    // later elements do not shift.
    if (!source)
        return;
    target.CopyFrom(source);
    // The 0 leaves ownership with the source, so the source's metadata must outlive this copy.
    target.TakeMetadata(source->GetMetadata(), 0);
}
} // namespace

template <class T, class IConstInfo, class CInfo>
TMTRefCountCaptureObjectFactories<T, IConstInfo, CInfo>::TMTRefCountCaptureObjectFactories(
    const Containers::IConstVector<IConstInfo>& infos, Core::ILock* lock)
{
    // Sized once, before any element is touched, because another sizing would replace the elements
    // already set up.
    this->SetSize(infos.GetCount());
    for (int i = 0; i < this->GetCount(); ++i)
    {
        Factory& factory = (*this)[i];
        CopyDescriptor(factory.GetInfo(), infos.GetAt(i));
        const IConstInfo& info = factory.GetInfo();
        // The default is read from the factory's own descriptor copy, so this also works when the
        // source descriptor was null.
        factory.SetValue(DataModel::TCaptureObjectKind<IConstInfo>::GetDefault(info));
        // Only now: the first value is stored without locking.
        factory.SetLock(lock);
    }
}

template <class IConstInfo, class CInfo>
TConstMTCaptureObjectFactories<IConstInfo, CInfo>::TConstMTCaptureObjectFactories(
    const Containers::IConstVector<IConstInfo>& infos, const Values& values, Core::ILock* lock)
{
    using Kind = TMTCaptureObjectFactoryKind<typename DataModel::TCaptureObjectKind<IConstInfo>::ValueType>;
    this->SetSize(infos.GetCount());
    const int valueCount = values.GetCount();
    for (int i = 0; i < this->GetCount(); ++i)
    {
        Factory& factory = (*this)[i];
        CopyDescriptor(factory.GetInfo(), infos.GetAt(i));
        // Descriptors may outnumber values: with 5 descriptors and 3 values, factories 3 and 4 get
        // a descriptor and a lock but no value reference.
        if (i < valueCount)
            factory.SetValueReference(Kind::Address(values.GetValue(i)));
        factory.SetLock(lock);
    }
}

void CSecondaryOutputParams::Init(const Containers::IConstVector<DataModel::Objects::IConstParamInfo>& infos)
{
    SetSize(infos.GetCount());
    for (int i = 0; i < GetCount(); ++i)
    {
        DataModel::Objects::CMTCaptureParam& param = (*this)[i];
        if (const DataModel::Objects::IConstParamInfo* info = infos.GetAt(i))
            param.GetInfo().CopyFrom(info);
        // Set for a null descriptor too, using the default of the param's own untouched
        // descriptor.
        param.SetValue(param.GetInfo().GetDefault());
    }
}

void CSecondaryOutputParams::Update(const Containers::IConstValueVector<double>& values)
{
    // The shorter side sets the limit: with 4 params and 6 values only indices 0 to 3 are written,
    // and the last two values are ignored.
    const int count = std::min(GetCount(), values.GetCount());
    for (int i = 0; i < count; ++i)
        (*this)[i].SetValue(values.GetValue(i));
}

// The header declares these instantiations extern and the constructor bodies are visible only
// here, so a new kind needs a line in both places or its users fail to link.
template class TMTRefCountCaptureObjectFactories<const char*, DataModel::Objects::IConstStringInfo,
                                                 DataModel::Objects::CStringInfo>;
template class TMTRefCountCaptureObjectFactories<const Math::IFunction&, DataModel::Objects::IConstCurveInfo,
                                                 DataModel::Objects::CCurveInfo>;
template class TMTRefCountCaptureObjectFactories<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo,
                                                 DataModel::Objects::CSurfaceInfo>;
template class TMTRefCountCaptureObjectFactories<const DataModel::Objects::IDynamicPropertyValue&,
                                                 DataModel::Objects::IConstCustomPropertyInfo,
                                                 DataModel::Objects::CCustomPropertyInfo>;
// The output templates take no value type argument; it is derived from the descriptor interface
// through TCaptureObjectKind.
template class TConstMTCaptureObjectFactories<DataModel::Objects::IConstStringInfo, DataModel::Objects::CStringInfo>;
template class TConstMTCaptureObjectFactories<DataModel::Objects::IConstCurveInfo, DataModel::Objects::CCurveInfo>;
template class TConstMTCaptureObjectFactories<DataModel::Objects::IConstSurfaceInfo, DataModel::Objects::CSurfaceInfo>;
template class TConstMTCaptureObjectFactories<DataModel::Objects::IConstCustomPropertyInfo,
                                              DataModel::Objects::CCustomPropertyInfo>;

} // namespace Velmo::Audio::Plugin
