#pragma once

#include "Velmo/Audio/Plugin/MTCaptureObjectFactory.h"
#include "Velmo/Audio/Plugin/MTRefCountCaptureObjectFactory.h"
#include "Velmo/Containers/ConstValueVector.h"
#include "Velmo/Containers/ConstVectorMux.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/Core/DynamicVector.h"
#include "Velmo/CoreUtilities/Collection.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"

// The collections through which the plug-in shows the DSP core's inputs and
// outputs. Index i of a collection always stands for index i of the core's
// matching vector. Every collection is built once, on the constructing thread
// before other threads can reach it, and keeps its size and its element
// addresses for its whole life: any thread may call GetCount and GetAt, and
// the collections themselves take no lock. Each factory guards its own value
// with the shared input or output lock stored in it.

namespace Velmo::Audio::Plugin
{

// Objects of class C kept by value and shown as IVector<I>. C need not be
// copyable or movable: sizing makes fresh default-constructed elements in
// index order (a reallocation does not keep the earlier ones), so a
// collection is sized once, before its elements are set up. Not copyable.
template <class C, class I>
class TObjectsCollection : public virtual Containers::IVector<I>
{
public:
    TObjectsCollection() = default;
    TObjectsCollection(const TObjectsCollection&) = delete;
    TObjectsCollection& operator=(const TObjectsCollection&) = delete;

    int GetCount() const override { return elements.GetSize(); }
    const I* GetAt(int index) const override { return &elements[index]; }
    I* GetAt(int index) override { return &elements[index]; }

    // The element itself, for the owner's own operations.
    C& operator[](int index) { return elements[index]; }
    const C& operator[](int index) const { return elements[index]; }

    // A negative count gives an empty collection.
    void SetSize(int count) { elements.SetSize(count > 0 ? count : 0, true); }

private:
    Core::TNCDynamicVector<C, Core::CStepGrowthStrategy> elements;
};

// The input objects of one kind (strings, curves, surfaces or custom
// properties), each handed out through its writable factory interface.
template <class T, class IConstInfo, class CInfo>
class TMTRefCountCaptureObjectFactories
    : public TObjectsCollection<TMTRefCountCaptureObjectFactory<T, IConstInfo, CInfo>,
                                DataModel::TICaptureObjectFactory<T, IConstInfo>>
{
public:
    using Factory = TMTRefCountCaptureObjectFactory<T, IConstInfo, CInfo>;

    // One factory per descriptor of `infos`: a copy of the descriptor that
    // refers to its metadata without owning it (the metadata must outlive
    // the collection), a first item holding a copy of the descriptor's
    // default value, and then `lock` (the shared input lock; null = none).
    // Nothing is notified: nothing listens yet.
    TMTRefCountCaptureObjectFactories(const Containers::IConstVector<IConstInfo>& infos, Core::ILock* lock);
};

// The output objects of one kind, each referring to the DSP core's own
// output object and handed out through its read-only factory interface.
template <class IConstInfo, class CInfo>
class TConstMTCaptureObjectFactories
    : public TObjectsCollection<
          TMTCaptureObjectFactory<IConstInfo, CInfo>,
          DataModel::TIConstCaptureObjectFactory<typename DataModel::TCaptureObjectKind<IConstInfo>::ValueType,
                                                 IConstInfo>>
{
public:
    using Factory = TMTCaptureObjectFactory<IConstInfo, CInfo>;
    using Values = Containers::IConstValueVector<typename DataModel::TCaptureObjectKind<IConstInfo>::ValueType>;

    // One factory per descriptor of `infos`: a copy of the descriptor that
    // refers to its metadata without owning it, a value that refers to
    // element i of `values` (the core's object, not a copy; it must stay
    // valid while the factory can be read), and then `lock` (the shared
    // output lock; null = none). A descriptor without a matching value keeps
    // no value.
    TConstMTCaptureObjectFactories(const Containers::IConstVector<IConstInfo>& infos, const Values& values,
                                   Core::ILock* lock);
};

// The secondary output parameters: lock-free param objects whose value-changed
// events fire only on a real change. Created empty, sized once by Init.
class CSecondaryOutputParams
    : public TObjectsCollection<DataModel::Objects::CMTCaptureParam,
                                DataModel::TIConstCaptureObject<double, DataModel::Objects::IConstParamInfo>>
{
public:
    // One object per descriptor, holding a copy of it and its default value.
    void Init(const Containers::IConstVector<DataModel::Objects::IConstParamInfo>& infos);
    // Sets object i to element i of `values` through the object's own setter;
    // objects without a matching value are left alone. Allocates nothing, so
    // it may run on the audio thread.
    void Update(const Containers::IConstValueVector<double>& values);
};

// The descriptor list of the master bypass: one owned descriptor.
using CBypassParamInfos = CoreUtilities::TCollection<DataModel::Objects::CParamInfo, DataModel::Objects::IConstParamInfo,
                                                     Containers::IConstVector<DataModel::Objects::IConstParamInfo>>;
// The plug-in's input parameter descriptors: the bypass list first, then the
// core's input parameters (index i + 1 is the core's parameter i).
using CInputParamInfos = Containers::TConstVectorMux<DataModel::Objects::IConstParamInfo,
                                                     Containers::IConstVector<DataModel::Objects::IConstParamInfo>>;

using CInputStrings = TMTRefCountCaptureObjectFactories<const char*, DataModel::Objects::IConstStringInfo,
                                                        DataModel::Objects::CStringInfo>;
using CInputCurves = TMTRefCountCaptureObjectFactories<const Math::IFunction&, DataModel::Objects::IConstCurveInfo,
                                                       DataModel::Objects::CCurveInfo>;
using CInputSurfaces =
    TMTRefCountCaptureObjectFactories<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo,
                                      DataModel::Objects::CSurfaceInfo>;
using CInputCustomProperties =
    TMTRefCountCaptureObjectFactories<const DataModel::Objects::IDynamicPropertyValue&,
                                      DataModel::Objects::IConstCustomPropertyInfo,
                                      DataModel::Objects::CCustomPropertyInfo>;

using COutputStrings = TConstMTCaptureObjectFactories<DataModel::Objects::IConstStringInfo, DataModel::Objects::CStringInfo>;
using COutputCurves = TConstMTCaptureObjectFactories<DataModel::Objects::IConstCurveInfo, DataModel::Objects::CCurveInfo>;
using COutputSurfaces =
    TConstMTCaptureObjectFactories<DataModel::Objects::IConstSurfaceInfo, DataModel::Objects::CSurfaceInfo>;
using COutputCustomProperties =
    TConstMTCaptureObjectFactories<DataModel::Objects::IConstCustomPropertyInfo,
                                   DataModel::Objects::CCustomPropertyInfo>;

extern template class TMTRefCountCaptureObjectFactories<const char*, DataModel::Objects::IConstStringInfo,
                                                        DataModel::Objects::CStringInfo>;
extern template class TMTRefCountCaptureObjectFactories<const Math::IFunction&, DataModel::Objects::IConstCurveInfo,
                                                        DataModel::Objects::CCurveInfo>;
extern template class TMTRefCountCaptureObjectFactories<const Math::IBinaryFunction&,
                                                        DataModel::Objects::IConstSurfaceInfo,
                                                        DataModel::Objects::CSurfaceInfo>;
extern template class TMTRefCountCaptureObjectFactories<const DataModel::Objects::IDynamicPropertyValue&,
                                                        DataModel::Objects::IConstCustomPropertyInfo,
                                                        DataModel::Objects::CCustomPropertyInfo>;
extern template class TConstMTCaptureObjectFactories<DataModel::Objects::IConstStringInfo,
                                                     DataModel::Objects::CStringInfo>;
extern template class TConstMTCaptureObjectFactories<DataModel::Objects::IConstCurveInfo,
                                                     DataModel::Objects::CCurveInfo>;
extern template class TConstMTCaptureObjectFactories<DataModel::Objects::IConstSurfaceInfo,
                                                     DataModel::Objects::CSurfaceInfo>;
extern template class TConstMTCaptureObjectFactories<DataModel::Objects::IConstCustomPropertyInfo,
                                                     DataModel::Objects::CCustomPropertyInfo>;

} // namespace Velmo::Audio::Plugin
