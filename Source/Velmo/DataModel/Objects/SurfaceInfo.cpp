/*
 * Ties three axis descriptors and a default function into one descriptor. A single listener sits
 * on all three axes, and its callback drops the cached fallback function and passes the change on
 * as the surface's own. CopyFrom detaches that listener while it works, so the copy is announced
 * once.
 */
#include "Velmo/DataModel/Objects/SurfaceInfo.h"

#include "Velmo/Math/ConstantBinaryFunction.h"

namespace Velmo::DataModel::Objects
{

CSurfaceInfo::CSurfaceInfo(const char* name, const char* comment)
    : CObjectInfo(name, comment), m_axisListener(this, &CSurfaceInfo::OnAxisChanged)
{
    ListenToAxes(true);
}

// The source's fallback constant is cloned as if it had been given. A copy taken while the y
// default is 0.5 keeps returning 0.5 after its y default moves to 0.8.
CSurfaceInfo::CSurfaceInfo(const IConstSurfaceInfo& source)
    : CObjectInfo(static_cast<const IConstObjectInfo&>(source)),
      m_x(source.GetXInfo()),
      m_y(source.GetYInfo()),
      m_z(source.GetZInfo()),
      m_axisListener(this, &CSurfaceInfo::OnAxisChanged),
      m_defaultFunction(source.GetDefaultFunction().Clone())
{
    ListenToAxes(true);
}

// Delegates so that the listener is bound to the new surface and not to the source.
CSurfaceInfo::CSurfaceInfo(const CSurfaceInfo& source)
    : CSurfaceInfo(static_cast<const IConstSurfaceInfo&>(source))
{
}

CSurfaceInfo& CSurfaceInfo::operator=(const CSurfaceInfo& source)
{
    Assign(source);
    return *this;
}

CSurfaceInfo::~CSurfaceInfo()
{
    // The listener is declared after the axes and so destroyed before them; they must let go of it
    // first.
    ListenToAxes(false);
}

const Math::IBinaryFunction& CSurfaceInfo::GetDefaultFunction() const
{
    // A fallback reference is good only until the next axis change or CopyFrom, which delete the
    // cached function.
    if (m_defaultFunction)
        return *m_defaultFunction;
    // At the y axis's default, not the z axis's, as for curves.
    if (!m_cachedDefault)
        m_cachedDefault.reset(new Math::CConstantBinaryFunction(m_y.GetDefault()));
    return *m_cachedDefault;
}

void CSurfaceInfo::SetXInfo(const IConstParamInfo* source)
{
    // No notification here: the axis's own event arrives in OnAxisChanged.
    m_x.CopyFrom(source);
}

void CSurfaceInfo::SetYInfo(const IConstParamInfo* source)
{
    m_y.CopyFrom(source);
}

void CSurfaceInfo::SetZInfo(const IConstParamInfo* source)
{
    m_z.CopyFrom(source);
}

void CSurfaceInfo::SetDefaultFunction(const Math::IBinaryFunction& function)
{
    // The clone is made before the old function is deleted, so `function` may be the one held now.
    m_defaultFunction.reset(function.Clone());
    NotifyInfoChanged();
}

void CSurfaceInfo::CopyFrom(const IConstSurfaceInfo* source)
{
    ListenToAxes(false);
    CopyObjectFields(*source, true);
    m_x.CopyFrom(&source->GetXInfo());
    m_y.CopyFrom(&source->GetYInfo());
    m_z.CopyFrom(&source->GetZInfo());
    // The clone is made before our defaults go: the source may be this surface.
    std::unique_ptr<Math::IBinaryFunction> defaultFunction(source->GetDefaultFunction().Clone());
    // Needed by hand, since OnAxisChanged could not clear it while the listener was detached.
    m_cachedDefault.reset();
    m_defaultFunction = std::move(defaultFunction);
    ListenToAxes(true);
    NotifyInfoChanged();
}

void CSurfaceInfo::ListenToAxes(bool listen)
{
    for (CParamInfo* axis : {&m_x, &m_y, &m_z})
    {
        if (listen)
            axis->GetInfoChangedEvent().AddListener(m_axisListener);
        else
            axis->GetInfoChangedEvent().RemoveListener(m_axisListener);
    }
}

void CSurfaceInfo::OnAxisChanged()
{
    m_cachedDefault.reset();
    NotifyInfoChanged();
}

} // namespace Velmo::DataModel::Objects
