#pragma once

#include <atomic>
#include <memory>

#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"
#include "Velmo/Runtime/DynamicObjectsDictionary.h"
#include "Velmo/System/MutexThreadInvoker.h"

namespace Velmo::DataModel::Objects
{

class IConstParamInfo;
class IConstStringInfo;
class IConstCurveInfo;
class IConstSurfaceInfo;
class IConstCustomPropertyInfo;
class CMTCaptureParam;
class CMTCaptureString;
class CMTCaptureCurve;
class CMTCaptureSurface;
class CMTCaptureCustomProperty;
class CNamedObjectsFactoryAggregate;

// The metadata of a model object's descriptor: named attributes, each a thread-safe model
// object guarded by this metadata's one recursive lock, handed to readers only as proxies
// (CreateObject) whose work runs under that lock on the reader's thread. Further factories
// can be chained; they are asked first.
//
// Attributes and factories are added before the metadata is shared (that is not locked);
// afterwards any thread may create proxies. A read-only attribute cannot be written through
// the metadata; its creator may set it through the pointer the add operation returns.
// Copies (and Clone) behave as holding new attribute objects with equal descriptors and
// values: a copy shares its source's attributes until one of them could diverge, that is
// until a proxy of a writable attribute is first asked for, when the asking metadata takes
// a private copy (unless it is the only holder). Attributes never written (the read-only
// ones) stay shared for good. Set attributes through the pointers the add operations
// return before the metadata is copied.
class CMTSharedMetadata : public virtual Runtime::IClonableNamedObjectsFactory
{
public:
    CMTSharedMetadata();
    // Holds the source's lock while it shares or copies; the source is not modified.
    CMTSharedMetadata(const CMTSharedMetadata& source);
    CMTSharedMetadata& operator=(const CMTSharedMetadata&) = delete;
    ~CMTSharedMetadata() override;

    // Each adds an attribute whose descriptor is a copy of `info`, holding the descriptor's
    // default, and returns it. A name already taken keeps the attribute already there and
    // returns null.
    CMTCaptureParam* AddParamAttribute(const char* name, const IConstParamInfo& info);
    CMTCaptureParam* AddReadOnlyParamAttribute(const char* name, const IConstParamInfo& info);
    CMTCaptureString* AddStringAttribute(const char* name, const IConstStringInfo& info);
    CMTCaptureString* AddReadOnlyStringAttribute(const char* name, const IConstStringInfo& info);

    // The attributes the rest of the system reads ("locked", "persistent", ...).
    CMTCaptureParam* AddLockedAttribute();
    CMTCaptureParam* AddPersistentAttribute(bool persistent);
    CMTCaptureParam* AddReadOnlyAttribute();
    CMTCaptureParam* AddIsReferenceAttribute();
    CMTCaptureParam* AddMaxSlopeAttribute(double slope);
    CMTCaptureString* AddPersistenceContextAttribute(const char* context);
    CMTCaptureString* AddLockContextAttribute(const char* context);
    // "persistent" at 0, "read_only", "is_reference" and "self_plugin", in this order.
    void AddPrivateAttributes();
    // A writable "locked" holding `locked`.
    static CMTCaptureParam* AddLockedAttributeWithDefault(CMTSharedMetadata& metadata, bool locked);

    // Chains a clone of `factory` behind the attributes (asked before them).
    void AddFactory(const Runtime::IClonableNamedObjectsFactory& factory);

    void* CreateObject(const char* name, const char* interfaceId,
                       System::IThreadInvoker* clientInvoker) const override;
    bool DestroyObject(void* object, const char* interfaceId) const override;
    // The attribute names, then the names of the chained factories.
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override;
    Runtime::IClonableNamedObjectsFactory* Clone() const override;

private:
    struct SContent;

    // The content that adding may change: a private one, copied first when shared.
    SContent& Editable();
    // The content to hand proxies of writable attributes from: `current` when this metadata
    // is its only holder (it then stays unshared), else a private copy made once.
    SContent* Claim(SContent* current) const;

    // What was built or copied (shared between copies until claimed).
    std::shared_ptr<SContent> content;
    // The private copy made by Claim, never shared.
    mutable std::shared_ptr<SContent> own;
    // The content proxies and names come from: content or own.
    mutable std::atomic<SContent*> serving;
};

} // namespace Velmo::DataModel::Objects
