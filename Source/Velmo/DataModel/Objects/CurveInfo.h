#pragma once

#include <memory>

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/ObjectInfo.h"
#include "Velmo/DataModel/Objects/ConstCurveInfo.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"

namespace Velmo::DataModel::Objects
{

class ICurveInfo : public virtual IConstCurveInfo, public virtual IObjectInfo
{
public:
    using IObjectInfo::CopyFrom;

    // Copies `source` into the axis through the axis's CopyFrom.
    virtual void SetXInfo(const IConstParamInfo* source) = 0;
    virtual void SetYInfo(const IConstParamInfo* source) = 0;
    // Keeps a clone; always notifies.
    virtual void SetDefaultFunction(const Math::IFunction& function) = 0;
    // Everything of `source`, its default function as a clone; one
    // notification.
    virtual void CopyFrom(const IConstCurveInfo* source) = 0;
};

// Descriptor of a curve: two param axes and an optional default function.
// Every change of an axis is announced as a change of the curve. Without a
// given default function, a constant at the y axis's default is made on
// demand and dropped whenever an axis changes. Not thread-safe.
class CCurveInfo : public CObjectInfo, public virtual ICurveInfo
{
public:
    CCurveInfo(const char* name = nullptr, const char* comment = nullptr);
    // `defaultFunction` is cloned when given.
    CCurveInfo(const char* name, const char* comment, const IConstParamInfo& x, const IConstParamInfo& y,
               const Math::IFunction* defaultFunction);
    // Clones the given default function only, not the one made on demand.
    CCurveInfo(const CCurveInfo& source);
    // Copies through CopyFrom: one notification.
    CCurveInfo& operator=(const CCurveInfo& source);
    ~CCurveInfo() override;

    const IConstParamInfo& GetXInfo() const override { return m_x; }
    // The axis itself, for its owner to configure.
    CParamInfo& GetXInfo() override { return m_x; }
    const IConstParamInfo& GetYInfo() const override { return m_y; }
    CParamInfo& GetYInfo() override { return m_y; }
    const Math::IFunction& GetDefaultFunction() const override;

    void SetXInfo(const IConstParamInfo* source) override;
    void SetYInfo(const IConstParamInfo* source) override;
    void SetDefaultFunction(const Math::IFunction& function) override;
    using CObjectInfo::CopyFrom;
    void CopyFrom(const IConstCurveInfo* source) override;

    using CObjectInfo::Assign;
    void Assign(const CCurveInfo& source) { CopyFrom(static_cast<const IConstCurveInfo*>(&source)); }
    void Set(const IConstCurveInfo* source) { CopyFrom(source); }

private:
    void ListenToAxes(bool listen);
    void OnAxisChanged();

    CParamInfo m_x;
    CParamInfo m_y;
    Core::TCommand<CCurveInfo> m_axisListener;
    std::unique_ptr<Math::IFunction> m_defaultFunction;
    mutable std::unique_ptr<Math::IFunction> m_cachedDefault;
};

} // namespace Velmo::DataModel::Objects
