/*
 * Keeps two param axes and a default function together as one descriptor. A single listener on
 * both axes turns each change of an axis into a change of the curve and drops the constant derived
 * from the y default. Operations that replace several parts at once detach that listener first and
 * attach it again before they notify.
 */
#include "Velmo/DataModel/Objects/CurveInfo.h"

#include "Velmo/Math/ConstantFunction.h"

namespace Velmo::DataModel::Objects
{

CCurveInfo::CCurveInfo(const char* name, const char* comment)
    : CObjectInfo(name, comment), m_axisListener(this, &CCurveInfo::OnAxisChanged)
{
    ListenToAxes(true);
}

CCurveInfo::CCurveInfo(const char* name, const char* comment, const IConstParamInfo& x, const IConstParamInfo& y,
                       const Math::IFunction* defaultFunction)
    : CObjectInfo(name, comment),
      m_x(x),
      m_y(y),
      m_axisListener(this, &CCurveInfo::OnAxisChanged),
      m_defaultFunction(defaultFunction ? defaultFunction->Clone() : nullptr)
{
    ListenToAxes(true);
}

CCurveInfo::CCurveInfo(const CCurveInfo& source)
    : IConstObjectInfo(),
      IObjectInfo(),
      IConstCurveInfo(),
      ICurveInfo(),
      CObjectInfo(source),
      m_x(source.m_x),
      m_y(source.m_y),
      m_axisListener(this, &CCurveInfo::OnAxisChanged),
      m_defaultFunction(source.m_defaultFunction ? source.m_defaultFunction->Clone() : nullptr)
{
    // The listener is bound to this object, so it is attached to the new axes here rather than
    // copied from the source.
    ListenToAxes(true);
}

CCurveInfo& CCurveInfo::operator=(const CCurveInfo& source)
{
    Assign(source);
    return *this;
}

CCurveInfo::~CCurveInfo()
{
    // Members go in reverse order, so the listener is destroyed before the axes; it must be off
    // their events by then.
    ListenToAxes(false);
}

const Math::IFunction& CCurveInfo::GetDefaultFunction() const
{
    if (m_defaultFunction)
        return *m_defaultFunction;
    // Built from the y default on first use. The returned reference ends with the next axis
    // change, which resets this cache.
    if (!m_cachedDefault)
        m_cachedDefault.reset(new Math::CConstantFunction(m_y.GetDefault()));
    return *m_cachedDefault;
}

void CCurveInfo::SetXInfo(const IConstParamInfo* source)
{
    m_x.CopyFrom(source);
}

void CCurveInfo::SetYInfo(const IConstParamInfo* source)
{
    m_y.CopyFrom(source);
}

void CCurveInfo::SetDefaultFunction(const Math::IFunction& function)
{
    // Cloned before the old one goes: `function` may be our own default.
    m_defaultFunction.reset(function.Clone());
    NotifyInfoChanged();
}

void CCurveInfo::CopyFrom(const IConstCurveInfo* source)
{
    // With the listener attached, a change reported by either axis would announce a half-copied
    // curve.
    ListenToAxes(false);
    CopyObjectFields(*source, true);
    m_x.CopyFrom(&source->GetXInfo());
    m_y.CopyFrom(&source->GetYInfo());
    // The clone is made before our defaults go: the source may be this curve.
    std::unique_ptr<Math::IFunction> defaultFunction(source->GetDefaultFunction().Clone());
    // The detached listener could not drop the old constant, so it is dropped by hand.
    m_cachedDefault.reset();
    m_defaultFunction = std::move(defaultFunction);
    ListenToAxes(true);
    NotifyInfoChanged();
}

void CCurveInfo::ListenToAxes(bool listen)
{
    for (CParamInfo* axis : {&m_x, &m_y})
    {
        if (listen)
            axis->GetInfoChangedEvent().AddListener(m_axisListener);
        else
            axis->GetInfoChangedEvent().RemoveListener(m_axisListener);
    }
}

void CCurveInfo::OnAxisChanged()
{
    m_cachedDefault.reset();
    NotifyInfoChanged();
}

} // namespace Velmo::DataModel::Objects
