#pragma once

namespace Velmo::Core
{

class IDirty
{
public:
    virtual bool IsDirty() const = 0;
    virtual void ClearDirty() = 0;
    virtual void SetDirty() = 0;
    virtual ~IDirty() = default;
};

// A plain flag without events; copyable, so it can be an element of vectors. Final, so that
// code holding the concrete flags reads them without a virtual call.
class CDirty final : public virtual IDirty
{
public:
    explicit CDirty(bool dirty = false) : m_dirty(dirty) {}

    bool IsDirty() const override { return m_dirty; }
    void ClearDirty() override { m_dirty = false; }
    void SetDirty() override { m_dirty = true; }

private:
    bool m_dirty;
};

} // namespace Velmo::Core
