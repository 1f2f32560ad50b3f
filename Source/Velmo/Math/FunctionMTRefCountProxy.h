#pragma once

#include "Velmo/Core/RefCountItem.h"
#include "Velmo/Math/Function.h"

namespace Velmo::Math
{

// A function shared between threads: copies and clones share one holder of the target,
// counted with interlocked operations, and the last one released destroys the target.
// The target itself is never modified through the proxy: reading new content builds a new
// target in a new holder, so other proxies keep evaluating the old one undisturbed.
// One proxy object belongs to one thread at a time.
class CFunctionMTRefCountProxy : public IFunction
{
public:
    static constexpr char ClassId[] = "{3E3CADA2-B8CD-4360-AF31-5DD582AC4DF4}";
    using Holder = Core::IRefCountItem<IFunction*>;

    // Takes ownership of `function` (null: no target).
    explicit CFunctionMTRefCountProxy(IFunction* function = nullptr);
    CFunctionMTRefCountProxy(const CFunctionMTRefCountProxy& source);
    CFunctionMTRefCountProxy& operator=(const CFunctionMTRefCountProxy&) = delete;
    ~CFunctionMTRefCountProxy() override;

    // The target's value at x; 0 without a target.
    double Evaluate(double x) const override;
    IFunction* Clone() const override { return new CFunctionMTRefCountProxy(*this); }
    const char* GetTypeId() const override { return ClassId; }

    // The target as a typed object under "value" (a null object without one).
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Reads the typed object under "value" into a new holder; a stored target of the current
    // target's class starts from a copy of it, so a partial record changes only what it
    // holds. On failure the current target is kept. A partial stream without "value" keeps
    // the current target and succeeds.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // The current target, or null; valid while this proxy holds it.
    IFunction* GetFunction() const;

private:
    void Hold(IFunction* function);

    Holder* holder = nullptr;
};

} // namespace Velmo::Math
