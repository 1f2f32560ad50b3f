/*
 * Keeps a param's range, unit and converters together and announces changes to them. The setters
 * store first, pass type, min and max on to the embedded linear mapper, and notify last, so that a
 * listener already reads the new state. Later copies run through CopyParamFields, which clones
 * both converters and leaves the notification to its caller. Ownership flags decide which
 * converters the descriptor destroys: its clones and its default converter yes, the embedded
 * mapper no. PositionOfValue and ValueOfPosition work on any descriptor through its position
 * mapper.
 */
#include "Velmo/DataModel/Objects/ParamInfo.h"

namespace Velmo::DataModel::Objects
{

namespace
{

// Less-or-greater: false for equal values and whenever a NaN takes part.
bool Differs(double a, double b)
{
    return a < b || a > b;
}

// Makes a new converter for the constructor, which passes it on with ownership 1. Types 0, 1 and 3
// print without decimals, so 2.6 shows as "3"; other types show "2.60".
IParamValueToText* CreateDefaultValueToText(int type)
{
    const bool whole = type == 0 || type == 1 || type == 3;
    return new CParamValueToText(whole ? "%.0f" : "%.2f", false, "{value}");
}

IParamValueToText* CloneValueToText(const IParamValueToText* converter)
{
    return converter ? converter->Clone() : nullptr;
}

IParamPositionMapper* ClonePositionMapper(const IParamPositionMapper* mapper)
{
    return mapper ? mapper->Clone() : nullptr;
}

} // namespace

// Without a mapper the value is its own position, and ValueOfPosition mirrors this, so the pair
// stays inverse: 0.3 gives 0.3 both ways.
double PositionOfValue(const IConstParamInfo& info, double value)
{
    const IParamPositionMapper* mapper = info.GetPositionMapper();
    return mapper ? mapper->ValueToPosition(value) : value;
}

double ValueOfPosition(const IConstParamInfo& info, double position)
{
    const IParamPositionMapper* mapper = info.GetPositionMapper();
    return mapper ? mapper->PositionToValue(position) : position;
}

CParamInfo::CParamInfo(int type, double min, double max, double defaultValue, const char* name, const char* unit,
                       const char* comment, IParamValueToText* valueToText, IParamPositionMapper* positionMapper,
                       const Runtime::IClonableNamedObjectsFactory* metadata)
    : CObjectInfo(name, comment, metadata),
      m_type(type),
      m_unit(DataModel::Detail::CopyInfoText(unit)),
      m_min(min),
      m_max(max),
      m_default(defaultValue),
      m_linearMapper(type, min, max),
      m_valueToText(valueToText ? valueToText : CreateDefaultValueToText(type), 1)
{
    // The linear mapper is a member, so it goes in with ownership 0; with 1 it would be deleted
    // although it was never allocated on its own.
    if (positionMapper)
        m_positionMapper.Set(positionMapper, 1);
    else
        m_positionMapper.Set(&m_linearMapper, 0);
}

// Sharing the source's pointers would leave the copy dangling once the source dies, above all when
// its mapper is the one embedded in it; hence the clones.
CParamInfo::CParamInfo(const CParamInfo& source)
    : IConstObjectInfo(),
      IObjectInfo(),
      IConstParamInfo(),
      IParamInfo(),
      CObjectInfo(source),
      m_type(source.m_type),
      m_unit(DataModel::Detail::CopyInfoText(source.m_unit.get())),
      m_min(source.m_min),
      m_max(source.m_max),
      m_default(source.m_default),
      m_linearMapper(source.m_type, source.m_min, source.m_max),
      m_valueToText(CloneValueToText(source.GetValueToText()), 1),
      m_positionMapper(ClonePositionMapper(source.GetPositionMapper()), 1)
{
}

// m_type, m_min and m_max are declared before m_linearMapper and so are already set when it reads
// them; keep that member order.
CParamInfo::CParamInfo(const IConstParamInfo& source)
    : CObjectInfo(static_cast<const IConstObjectInfo&>(source)),
      m_type(source.GetType()),
      m_unit(DataModel::Detail::CopyInfoText(source.GetUnit())),
      m_min(source.GetMin()),
      m_max(source.GetMax()),
      m_default(source.GetDefault()),
      m_linearMapper(m_type, m_min, m_max),
      m_valueToText(CloneValueToText(source.GetValueToText()), 1),
      m_positionMapper(ClonePositionMapper(source.GetPositionMapper()), 1)
{
}

CParamInfo& CParamInfo::operator=(const CParamInfo& source)
{
    Assign(source);
    return *this;
}

CParamInfo::~CParamInfo() = default;

void CParamInfo::SetType(int type)
{
    if (type == m_type)
        return;
    m_type = type;
    m_linearMapper.SetType(type);
    NotifyInfoChanged();
}

void CParamInfo::SetUnit(const char* unit)
{
    // The copy is made before the old unit goes: `unit` may be GetUnit().
    m_unit = DataModel::Detail::CopyInfoText(unit);
    NotifyInfoChanged();
}

// Not checked against m_max, and each end notifies alone: moving 0..1 to 5..10 by SetMin first
// shows listeners 5..1.
void CParamInfo::SetMin(double min)
{
    if (!Differs(min, m_min))
        return;
    m_min = min;
    m_linearMapper.SetMin(min);
    NotifyInfoChanged();
}

void CParamInfo::SetDefault(double value)
{
    if (!Differs(value, m_default))
        return;
    m_default = value;
    NotifyInfoChanged();
}

void CParamInfo::SetMax(double max)
{
    if (!Differs(max, m_max))
        return;
    m_max = max;
    m_linearMapper.SetMax(max);
    NotifyInfoChanged();
}

void CParamInfo::SetValueToText(IParamValueToText* converter, int ownership)
{
    m_valueToText.Set(converter, ownership);
    NotifyInfoChanged();
}

void CParamInfo::SetPositionMapper(IParamPositionMapper* mapper, int ownership)
{
    m_positionMapper.Set(mapper, ownership);
    NotifyInfoChanged();
}

// `source` must not be null.
void CParamInfo::CopyFrom(const IConstParamInfo* source)
{
    CopyParamFields(*source, true);
    NotifyInfoChanged();
}

void CParamInfo::AssignParam(const IConstParamInfo* source)
{
    CopyParamFields(*source, false);
    NotifyInfoChanged();
}

void CParamInfo::CopyParamFields(const IConstParamInfo& source, bool withMetadata)
{
    // Texts and converters are copied out before ours are released: the
    // source may be this very descriptor.
    std::unique_ptr<char[]> unit = DataModel::Detail::CopyInfoText(source.GetUnit());
    IParamValueToText* valueToText = CloneValueToText(source.GetValueToText());
    IParamPositionMapper* positionMapper = ClonePositionMapper(source.GetPositionMapper());

    CopyObjectFields(source, withMetadata);
    // Written directly, since the setters would notify for each field and Differs would turn away
    // a NaN that the source holds.
    m_default = source.GetDefault();
    m_max = source.GetMax();
    m_linearMapper.SetMax(m_max);
    m_min = source.GetMin();
    m_linearMapper.SetMin(m_min);
    m_type = source.GetType();
    m_linearMapper.SetType(m_type);
    m_unit = std::move(unit);
    m_valueToText.Set(valueToText, 1);
    m_positionMapper.Set(positionMapper, 1);
}

} // namespace Velmo::DataModel::Objects
