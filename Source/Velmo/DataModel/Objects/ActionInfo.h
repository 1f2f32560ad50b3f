#pragma once

#include "Velmo/Core/Ownership.h"
#include "Velmo/DataModel/ObjectInfo.h"
#include "Velmo/Graphics/2DGraphics.h"

namespace Velmo::DataModel::Objects
{

// Read side of an action descriptor.
class IConstActionInfo : public virtual IConstObjectInfo
{
public:
    // Null when the action has no icon.
    virtual const Graphics::I2DGraphics* GetIcon() const = 0;
};

class IActionInfo : public virtual IConstActionInfo, public virtual IObjectInfo
{
public:
    // Ownership 1: the descriptor destroys the icon. Does not notify.
    virtual void SetIcon(const Graphics::I2DGraphics* icon, int ownership) = 0;
};

// Descriptor of an action: the common part and an icon. Owns the icon only
// when given with ownership 1, so it is not copyable. Not thread-safe.
class CActionInfo : public CObjectInfo, public virtual IActionInfo
{
public:
    CActionInfo(const char* name = nullptr, const char* comment = nullptr,
                const Graphics::I2DGraphics* icon = nullptr, int ownership = 0)
        : CObjectInfo(name, comment), m_icon(icon, ownership)
    {
    }
    CActionInfo(const CActionInfo&) = delete;
    CActionInfo& operator=(const CActionInfo&) = delete;

    const Graphics::I2DGraphics* GetIcon() const override { return m_icon.object; }
    void SetIcon(const Graphics::I2DGraphics* icon, int ownership) override { m_icon.Set(icon, ownership); }

private:
    Core::TOwnership<const Graphics::I2DGraphics> m_icon;
};

} // namespace Velmo::DataModel::Objects
