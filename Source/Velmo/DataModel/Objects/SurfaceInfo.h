#pragma once

#include <memory>

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/ObjectInfo.h"
#include "Velmo/DataModel/Objects/ConstSurfaceInfo.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"

namespace Velmo::DataModel::Objects
{

class ISurfaceInfo : public virtual IConstSurfaceInfo, public virtual IObjectInfo
{
public:
    using IObjectInfo::CopyFrom;

    // Copies `source` into the axis through the axis's CopyFrom.
    virtual void SetXInfo(const IConstParamInfo* source) = 0;
    virtual void SetYInfo(const IConstParamInfo* source) = 0;
    virtual void SetZInfo(const IConstParamInfo* source) = 0;
    // Keeps a clone; always notifies.
    virtual void SetDefaultFunction(const Math::IBinaryFunction& function) = 0;
    // Everything of `source`, its default function as a clone; one
    // notification.
    virtual void CopyFrom(const IConstSurfaceInfo* source) = 0;
};

// Descriptor of a surface: three param axes and an optional default function.
// Every change of an axis is announced as a change of the surface. Without a
// given default function, a constant at the y axis's default is made on
// demand and dropped whenever an axis changes. Not thread-safe.
class CSurfaceInfo : public CObjectInfo, public virtual ISurfaceInfo
{
public:
    CSurfaceInfo(const char* name = nullptr, const char* comment = nullptr);
    // Axes copied; the source's current default function cloned as given.
    explicit CSurfaceInfo(const IConstSurfaceInfo& source);
    CSurfaceInfo(const CSurfaceInfo& source);
    // Copies through CopyFrom: one notification.
    CSurfaceInfo& operator=(const CSurfaceInfo& source);
    ~CSurfaceInfo() override;

    const IConstParamInfo& GetXInfo() const override { return m_x; }
    // The axis itself, for its owner to configure.
    CParamInfo& GetXInfo() override { return m_x; }
    const IConstParamInfo& GetYInfo() const override { return m_y; }
    CParamInfo& GetYInfo() override { return m_y; }
    const IConstParamInfo& GetZInfo() const override { return m_z; }
    CParamInfo& GetZInfo() override { return m_z; }
    const Math::IBinaryFunction& GetDefaultFunction() const override;

    void SetXInfo(const IConstParamInfo* source) override;
    void SetYInfo(const IConstParamInfo* source) override;
    void SetZInfo(const IConstParamInfo* source) override;
    void SetDefaultFunction(const Math::IBinaryFunction& function) override;
    using CObjectInfo::CopyFrom;
    void CopyFrom(const IConstSurfaceInfo* source) override;

    using CObjectInfo::Assign;
    void Assign(const CSurfaceInfo& source) { CopyFrom(static_cast<const IConstSurfaceInfo*>(&source)); }

private:
    void ListenToAxes(bool listen);
    void OnAxisChanged();

    CParamInfo m_x;
    CParamInfo m_y;
    CParamInfo m_z;
    Core::TCommand<CSurfaceInfo> m_axisListener;
    std::unique_ptr<Math::IBinaryFunction> m_defaultFunction;
    mutable std::unique_ptr<Math::IBinaryFunction> m_cachedDefault;
};

} // namespace Velmo::DataModel::Objects
