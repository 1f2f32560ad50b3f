#pragma once

#include "Velmo/DataModel/Objects/CaptureCustomProperty.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/Serialization/XmlDataObject.h"

namespace Velmo::Core
{
class ILock;
}

namespace Velmo::Audio::DSP
{
class IFilter;
}

namespace Velmo::Audio::Plugin
{

// A snapshot of a DSP core's internal state as a custom-property value: an XML document
// (root "Root") that the core's state object writes into and reads from through the
// document's stream interfaces. Stored as the text value "data" holding the document printed
// compact. Two values never compare equal, so every store of one is a change.
// No lock: one thread at a time. Copies are deep.
class CDSPStatePropertyValue : public virtual DataModel::Objects::IDynamicPropertyValue
{
public:
    static constexpr char ClassId[] = "{05F50BE1-02C8-48A6-9340-CF3D48BBF570}";
    // Ids under which GetInterface hands out the document's reading and writing faces.
    static constexpr char ReadDataStreamId[] = "{1DADCCFF-B8D2-4C7D-9AAD-952FAAA2269E}";
    static constexpr char WriteDataStreamId[] = "{CD005E7F-EAE4-446C-9C58-0792258FEE3A}";

    CDSPStatePropertyValue();
    CDSPStatePropertyValue(const CDSPStatePropertyValue& other);
    CDSPStatePropertyValue& operator=(const CDSPStatePropertyValue&) = delete;
    ~CDSPStatePropertyValue() override;

    // Const: the document as IReadDataStream for ReadDataStreamId; non-const: as
    // IWriteDataStream for WriteDataStreamId; null for anything else.
    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;

    // Writes "data" (the compact document, "" when it cannot be printed).
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Reads "data" into the document. A text that is not XML is refused and the document
    // stays as it was. Without "data", a complete stream empties the root element. Returns
    // true only for a parsed text or a partial stream.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
    const char* GetTypeId() const override { return ClassId; }

    IDynamicPropertyValue* Clone() const override { return new CDSPStatePropertyValue(*this); }
    bool IsEqual(const IDynamicPropertyValue& other) const override { return false; }

    const Serialization::CXmlDataObject& GetDocument() const { return document; }
    Serialization::CXmlDataObject& GetDocument() { return document; }

private:
    Serialization::CXmlDataObject document;
};

// A custom property over a DSP core's state object: reading the value first lets the core's
// state object write itself into the held snapshot (in place, no notification); storing a
// value first lets the state object read itself from it, then stores it as any custom
// property does. A core without a state object, or a value without the stream faces, leaves
// the core alone. The core adopts the state object's content only when the internals
// restore it.
//
// Thread rules: `stateLock` (not owned, may be null) is held around every access to the
// core's state object; the audio thread only try-locks it. Listeners run on the storing
// thread. Must not outlive the core or the lock. Not copyable.
class CDSPStateProperty : public DataModel::Objects::CCaptureCustomProperty
{
public:
    CDSPStateProperty(DSP::IFilter* dspCore, Core::ILock* stateLock);
    ~CDSPStateProperty() override;

protected:
    const DataModel::Objects::IDynamicPropertyValue& DoGetValue() const override;
    void DoSetValue(const DataModel::Objects::IDynamicPropertyValue& x) override;

private:
    DSP::IFilter* dspCore;
    Core::ILock* stateLock;
};

} // namespace Velmo::Audio::Plugin
