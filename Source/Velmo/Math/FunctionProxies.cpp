/*
 * Keeps both proxies pointing at a usable target. Constructors and SetFunction go through
 * SetTarget and DeSerialize goes through ReadTarget, each passing the shared default of its kind,
 * Identity or Average. Both helpers install that default when there is no other target, which lets
 * Evaluate dereference the target without a test.
 */
#include "Velmo/Math/FunctionProxies.h"

#include "Velmo/Math/DefaultMembers.h"
#include "Velmo/Math/OwnershipWithCloneTypeDeSerializer.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/TypeSerializer.h"

namespace Velmo::Math {

namespace {

// The default goes in with ownership 0 whatever the caller passed, so SetFunction(nullptr, 1)
// still leaves the shared object unowned. Owning it would let one proxy delete what others point
// to.
template <class T>
void SetTarget(Core::TOwnershipWithClone<T>& holder, T* function, int ownership, T* defaultTarget)
{
    if (function == nullptr)
        holder.Set(defaultTarget, 0);
    else
        holder.Set(function, ownership);
}

template <class T>
bool ReadTarget(const Serialization::IReadDataStream& stream, Core::TOwnershipWithClone<T>& holder, T* defaultTarget)
{
    TOwnershipWithCloneTypeDeSerializer<T> reader(holder);
    if (stream.ReadObject("value", reader))
        return true;
    // A partial stream may leave the value out, so the failed read counts as success and the
    // default is not installed.
    if (stream.IsPartial())
        return true;
    // The proxy stays usable although false is returned: the result reports the failed read only.
    holder.Set(defaultTarget, 0);
    return false;
}

} // namespace

CFunctionProxy::CFunctionProxy(IFunction* function, int ownership)
{
    SetTarget(m_value, function, ownership, Detail::SharedIdentity());
}

void CFunctionProxy::SetFunction(IFunction* function, int ownership)
{
    SetTarget(m_value, function, ownership, Detail::SharedIdentity());
}

bool CFunctionProxy::Serialize(Serialization::IWriteDataStream& stream) const
{
    return stream.WriteObject("value", Serialization::CTypeSerializer(m_value.object));
}

bool CFunctionProxy::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return ReadTarget(stream, m_value, Detail::SharedIdentity());
}

CBinaryFunctionProxy::CBinaryFunctionProxy(IBinaryFunction* function, int ownership)
{
    SetTarget(m_value, function, ownership, Detail::SharedAverage());
}

void CBinaryFunctionProxy::SetFunction(IBinaryFunction* function, int ownership)
{
    SetTarget(m_value, function, ownership, Detail::SharedAverage());
}

bool CBinaryFunctionProxy::Serialize(Serialization::IWriteDataStream& stream) const
{
    return stream.WriteObject("value", Serialization::CTypeSerializer(m_value.object));
}

bool CBinaryFunctionProxy::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return ReadTarget(stream, m_value, Detail::SharedAverage());
}

} // namespace Velmo::Math

template struct Velmo::Runtime::TStaticFactory<Velmo::Math::CFunctionProxy, Velmo::Math::IFunction>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Math::CBinaryFunctionProxy, Velmo::Math::IBinaryFunction>;
