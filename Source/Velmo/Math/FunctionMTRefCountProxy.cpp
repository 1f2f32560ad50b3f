/*
 * Lets several proxies evaluate one target function through a common reference-counted holder.
 * Copying a proxy adds a reference to that holder instead of cloning the target, and destroying
 * the proxy gives the reference back. Loading works on a private clone and passes it to Hold only
 * on success, which moves this proxy alone to a new holder.
 */
#include "Velmo/Math/FunctionMTRefCountProxy.h"

#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/RuntimeDeSerializer.h"
#include "Velmo/Serialization/TypeSerializer.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Math
{

namespace
{

using FunctionItem = Core::MTRefCountItem<IFunction*, Core::OwnedPtr<IFunction>>;

// Runs the typed-object reader and remembers that the stream held the object at all.
class CValueReader : public Serialization::IDeSerialize
{
public:
    explicit CValueReader(IFunction** slot) : reader(slot) {}

    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        // Set before the inner read, so a record that is present but fails to load still counts as
        // found; DeSerialize relies on this to tell failure from absence.
        found = true;
        return reader.DeSerialize(stream);
    }

    bool found = false;

private:
    Serialization::TRuntimeDeSerializer<IFunction> reader;
};

} // namespace

CFunctionMTRefCountProxy::CFunctionMTRefCountProxy(IFunction* function)
{
    Hold(function);
}

CFunctionMTRefCountProxy::CFunctionMTRefCountProxy(const CFunctionMTRefCountProxy& source)
    : IFunction(), holder(source.holder)
{
    if (holder != nullptr)
        holder->AddRef();
}

CFunctionMTRefCountProxy::~CFunctionMTRefCountProxy()
{
    if (holder != nullptr)
        holder->Release();
}

IFunction* CFunctionMTRefCountProxy::GetFunction() const
{
    return holder != nullptr ? holder->GetValue() : nullptr;
}

double CFunctionMTRefCountProxy::Evaluate(double x) const
{
    const IFunction* function = GetFunction();
    return function != nullptr ? function->Evaluate(x) : 0.0;
}

bool CFunctionMTRefCountProxy::Serialize(Serialization::IWriteDataStream& stream) const
{
    return stream.WriteObject("value", Serialization::CTypeSerializer(GetFunction()));
}

bool CFunctionMTRefCountProxy::DeSerialize(const Serialization::IReadDataStream& stream)
{
    // The held target may be evaluated by other proxies right now: read into a copy.
    const IFunction* current = GetFunction();
    IFunction* read = current != nullptr ? current->Clone() : nullptr;
    // The reader gets the address of the pointer, so the deletes and Hold below act on whatever it
    // leaves there, null included.
    CValueReader reader(&read);
    const bool result = stream.ReadObject("value", reader);
    if (!reader.found)
    {
        delete read;
        return stream.IsPartial();
    }
    if (!result)
    {
        delete read;
        return false;
    }
    Hold(read);
    return true;
}

void CFunctionMTRefCountProxy::Hold(IFunction* function)
{
    // The previous holder is released, not deleted, because other proxies may still hold
    // references to it; during construction it is null.
    Holder* previous = holder;
    holder = function != nullptr ? new FunctionItem(function) : nullptr;
    if (previous != nullptr)
        previous->Release();
}

} // namespace Velmo::Math

template struct Velmo::Runtime::TStaticFactory<Velmo::Math::CFunctionMTRefCountProxy, Velmo::Math::IFunction>;
