#pragma once

#include <memory>

#include "Velmo/Core/Ownership.h"
#include "Velmo/DataModel/ObjectInfo.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/LinearPositionMapper.h"
#include "Velmo/DataModel/Objects/ParamPositionMapper.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"

namespace Velmo::DataModel::Objects
{

// Write side of a param descriptor. Number setters store and notify only when
// the value is less or greater than the stored one (so NaN never gets in or
// out); the type setter when it differs; the others always notify.
class IParamInfo : public virtual IConstParamInfo, public virtual IObjectInfo
{
public:
    using IObjectInfo::CopyFrom;

    virtual void SetType(int type) = 0;
    // Replaces the unit by a copy (null clears); always notifies.
    virtual void SetUnit(const char* unit) = 0;
    virtual void SetMin(double min) = 0;
    // Not clamped to [min, max].
    virtual void SetDefault(double value) = 0;
    virtual void SetMax(double max) = 0;
    // Ownership 1: the descriptor destroys the converter. Always notifies.
    virtual void SetValueToText(IParamValueToText* converter, int ownership) = 0;
    virtual void SetPositionMapper(IParamPositionMapper* mapper, int ownership) = 0;
    // Everything of `source`, converters as owned clones; one notification.
    virtual void CopyFrom(const IConstParamInfo* source) = 0;
};

// Descriptor of a param. An embedded linear mapper follows type, min and max
// and serves as position mapper until another one is installed or copied in.
// Without a given converter it makes its own: "%.2f" for continuous types,
// "%.0f" for types 0, 1 and 3. Copies never take over listeners; a copy onto
// itself is harmless. Not thread-safe.
class CParamInfo : public CObjectInfo, public virtual IParamInfo
{
public:
    // Given converters are taken over (destroyed by the descriptor).
    CParamInfo(int type = 2, double min = 0, double max = 0, double defaultValue = 0, const char* name = nullptr,
               const char* unit = nullptr, const char* comment = nullptr, IParamValueToText* valueToText = nullptr,
               IParamPositionMapper* positionMapper = nullptr,
               const Runtime::IClonableNamedObjectsFactory* metadata = nullptr);
    // Converters are cloned, owned by the copy.
    CParamInfo(const CParamInfo& source);
    explicit CParamInfo(const IConstParamInfo& source);
    // Copies through CopyFrom: one notification.
    CParamInfo& operator=(const CParamInfo& source);
    ~CParamInfo() override;

    int GetType() const override { return m_type; }
    const char* GetUnit() const override { return DataModel::Detail::InfoText(m_unit); }
    IParamValueToText* GetValueToText() const override { return m_valueToText.object; }
    IParamPositionMapper* GetPositionMapper() const override { return m_positionMapper.object; }
    double GetMin() const override { return m_min; }
    double GetDefault() const override { return m_default; }
    double GetMax() const override { return m_max; }

    void SetType(int type) override;
    void SetUnit(const char* unit) override;
    void SetMin(double min) override;
    void SetDefault(double value) override;
    void SetMax(double max) override;
    void SetValueToText(IParamValueToText* converter, int ownership) override;
    void SetPositionMapper(IParamPositionMapper* mapper, int ownership) override;
    using CObjectInfo::CopyFrom;
    void CopyFrom(const IConstParamInfo* source) override;

    // CopyFrom without the metadata.
    virtual void AssignParam(const IConstParamInfo* source);

    using CObjectInfo::Assign;
    void Assign(const CParamInfo& source) { CopyFrom(static_cast<const IConstParamInfo*>(&source)); }
    void Set(const IConstParamInfo* source) { CopyFrom(source); }

private:
    void CopyParamFields(const IConstParamInfo& source, bool withMetadata);

    int m_type;
    std::unique_ptr<char[]> m_unit;
    double m_min;
    double m_max;
    double m_default;
    CLinearPositionMapper m_linearMapper;
    Core::TOwnership<IParamValueToText> m_valueToText;
    Core::TOwnership<IParamPositionMapper> m_positionMapper;
};

} // namespace Velmo::DataModel::Objects
