/*
 * Carries a DSP core's state between the core, an XML document and a stored text. When the
 * property is read, the core's state object writes into the held document, which Serialize can
 * then print into a stream. On the way back DeSerialize parses the text into a document, and
 * storing that value in the property lets the state object read from it. Each exchange with the
 * state object runs under the optional state lock.
 */
#include "Velmo/Audio/Plugin/DSPStateProperty.h"

#include <cstring>
#include <limits>

#include "Velmo/Audio/DSP/Filter.h"
#include "Velmo/Core/Lock.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

// Stored DSP state values are recreated from their class id.
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::Plugin::CDSPStatePropertyValue,
                                               Velmo::DataModel::Objects::IDynamicPropertyValue>;

namespace Velmo::Audio::Plugin
{

using DataModel::Objects::IDynamicPropertyValue;
using Serialization::IReadDataStream;
using Serialization::IWriteDataStream;

namespace
{
constexpr char kRootName[] = "Root";
constexpr char kDataKey[] = "data";

bool SameId(const char* a, const char* b)
{
    // A null id matches nothing; strcmp must not be given one.
    return a != nullptr && std::strcmp(a, b) == 0;
}

using CLockScope = Core::COptionalLockScope;
} // namespace

CDSPStatePropertyValue::CDSPStatePropertyValue() : document(kRootName, Serialization::CXmlBaseDataObject::ModeAttributes)
{
}

CDSPStatePropertyValue::CDSPStatePropertyValue(const CDSPStatePropertyValue& other) : document(other.document) {}

CDSPStatePropertyValue::~CDSPStatePropertyValue() = default;

const void* CDSPStatePropertyValue::GetInterface(const char* interfaceId) const
{
    // Constness selects the face: a const value offers only reading, a non-const one only writing.
    // The cast to the exact interface matters because callers cast the void pointer straight back
    // to that type.
    if (SameId(interfaceId, ReadDataStreamId))
        return static_cast<const IReadDataStream*>(&document);
    return nullptr;
}

void* CDSPStatePropertyValue::GetInterface(const char* interfaceId)
{
    if (SameId(interfaceId, WriteDataStreamId))
        return static_cast<IWriteDataStream*>(&document);
    return nullptr;
}

bool CDSPStatePropertyValue::Serialize(IWriteDataStream& stream) const
{
    char* text = nullptr;
    if (!document.ToString(&text) || text == nullptr)
    {
        delete[] text;
        // A document that cannot be printed is not reported as a failure; the result is that of
        // the write.
        return stream.WriteString(kDataKey, "");
    }
    const bool written = stream.WriteString(kDataKey, text);
    delete[] text;
    return written;
}

bool CDSPStatePropertyValue::DeSerialize(const IReadDataStream& stream)
{
    char* text = nullptr;
    if (stream.ReadString(kDataKey, &text))
    {
        // A text that does not parse is refused and the document keeps its content: a failed
        // parse empties a document, so the text is tried on a scratch one first.
        constexpr std::size_t WholeText = std::numeric_limits<std::size_t>::max();
        Serialization::CXmlDataObject scratch(kRootName, Serialization::CXmlBaseDataObject::ModeAttributes);
        // The order of the operands protects the document: it is parsed only once the scratch
        // parse has succeeded.
        const bool parsed = text != nullptr && scratch.Parse(text, WholeText) && document.Parse(text, WholeText);
        delete[] text;
        if (parsed)
            return true;
    }
    else if (!stream.IsPartial())
    {
        document.Clear();
    }
    // A refused text ends here too: it gives false from a complete stream but true from a partial
    // one, with the document untouched by the scratch failure.
    return stream.IsPartial();
}

CDSPStateProperty::CDSPStateProperty(DSP::IFilter* dspCore, Core::ILock* stateLock)
    : CCaptureCustomProperty(nullptr), dspCore(dspCore), stateLock(stateLock)
{
    // The first snapshot is stored as is: the core is not asked.
    value.Adopt(new CDSPStatePropertyValue(), 1);
}

CDSPStateProperty::~CDSPStateProperty() = default;

const IDynamicPropertyValue& CDSPStateProperty::DoGetValue() const
{
    // The refresh below works on this same object, so the reference returned at the end shows the
    // new content.
    const IDynamicPropertyValue& current = value.GetValue();
    if (dspCore != nullptr)
    {
        CLockScope scope(stateLock);
        Serialization::ISerializable* state = dspCore->GetDSPState();
        // The held snapshot is this property's own copy, so refreshing it in place is fine.
        void* writer = const_cast<IDynamicPropertyValue&>(current).GetInterface(CDSPStatePropertyValue::WriteDataStreamId);
        // The writer is null when the stored value is of a type without the writing face; the
        // value is then returned as it was stored.
        if (state != nullptr && writer != nullptr)
            state->Serialize(*static_cast<IWriteDataStream*>(writer));
    }
    return current;
}

void CDSPStateProperty::DoSetValue(const IDynamicPropertyValue& x)
{
    if (dspCore != nullptr)
    {
        CLockScope scope(stateLock);
        Serialization::ISerializable* state = dspCore->GetDSPState();
        const void* reader = x.GetInterface(CDSPStatePropertyValue::ReadDataStreamId);
        if (state != nullptr && reader != nullptr)
            state->DeSerialize(*static_cast<const IReadDataStream*>(reader));
    }
    // Runs after the lock is released and the state object has read x. A listener that reads the
    // property goes through DoGetValue, which takes the same lock and overwrites the snapshot from
    // the state object; with the order reversed it would put the old state back over the new
    // value.
    CCaptureCustomProperty::DoSetValue(x);
}

} // namespace Velmo::Audio::Plugin
