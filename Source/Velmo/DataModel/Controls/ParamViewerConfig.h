#pragma once

// Maps a param's value to a 0..1 position on a widget and back, on top of the param's own
// range and position mapper: log scale, response curve, reversal, discrete positions, zoom
// and offset. Holds the param's descriptor, never its value. UI thread only.

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Reverse.h"

namespace Velmo::Math
{
class IBaseFunction;
}
namespace Velmo::DataModel::Objects
{
class IConstParamInfo;
}

namespace Velmo::DataModel::Controls
{

class IParamViewerConfig : public virtual IReverse
{
public:
    virtual const Objects::IConstParamInfo* GetParamInfo() const = 0;
    // Curves are borrowed; null stands for the identity.
    virtual void SetResponseCurveFunctions(const Math::IBaseFunction* positionToValue,
                                           const Math::IBaseFunction* valueToPosition) = 0;
    // Codes of the skin's "response_curve" names (see ResponseCurveCode); others are linear.
    virtual void SetResponseCurve(int code) = 0;
    virtual void SetLogScale(bool logScale) = 0;
    virtual void SetUseParamPositionMapper(bool use) = 0;
    virtual void SetZoom(double zoom) = 0;
    virtual double GetZoom() const = 0;
    virtual void SetOffset(double offset) = 0;
    virtual double GetOffset() const = 0;
    virtual void SetPositionsZoomEnabled(bool enabled) = 0;
    virtual bool IsPositionsZoomEnabled() const = 0;
    virtual void SetPositionsZoomBaseFactor(int factor) = 0;
    virtual void SetMaxPositionsZoom(int maxZoom) = 0;
    // -1 continuous; limited to the param's own positions for stepped params.
    virtual void SetPositionsCount(int count) = 0;
    virtual int GetPositionsCount() const = 0;
    virtual int GetZoomedPositionsCount() const = 0;
    // 0 or less when the param moves continuously.
    virtual double GetVisiblePositionsCount() const = 0;
    virtual void ResetPositionsCount() = 0;
    virtual double GetDefaultPosition(bool clamp) const = 0;
    virtual double GetMinPosition(bool clamp) const = 0;
    virtual double GetMaxPosition(bool clamp) const = 0;
    virtual double ValueToPosition(double value, bool clamp) const = 0;
    virtual double PositionToValue(double position) const = 0;
    virtual Core::IEventProvider& GetConfigChangedEvent() = 0;
    virtual Core::IEventProvider& GetZoomChangedEvent() = 0;
    virtual Core::IEventProvider& GetOffsetChangedEvent() = 0;
    virtual Core::IEventProvider& GetParamInfoChangedEvent() = 0;
};

// The code of a "response_curve" attribute value; 6 (linear) for anything unknown.
int ResponseCurveCode(const char* name);

class CParamViewerConfig : public virtual IParamViewerConfig, public virtual Core::IDisconnect
{
public:
    explicit CParamViewerConfig(const Objects::IConstParamInfo* info = nullptr);
    ~CParamViewerConfig() override;
    CParamViewerConfig(const CParamViewerConfig&) = delete;
    CParamViewerConfig& operator=(const CParamViewerConfig&) = delete;

    // Follows a new descriptor (borrowed); null keeps the last range and raises nothing.
    void SetParamInfo(const Objects::IConstParamInfo* info);
    // -1 continuous, max - min + 1 for integers, 2 for two-state params.
    int GetNaturalPositionsCount() const;
    double GetEffectivePositionsZoom() const;

    // IParamViewerConfig
    const Objects::IConstParamInfo* GetParamInfo() const override { return info; }
    void SetResponseCurveFunctions(const Math::IBaseFunction* positionToValue,
                                   const Math::IBaseFunction* valueToPosition) override;
    void SetResponseCurve(int code) override;
    void SetLogScale(bool logScale) override;
    void SetUseParamPositionMapper(bool use) override;
    void SetZoom(double zoom) override;
    double GetZoom() const override { return zoom; }
    void SetOffset(double offset) override;
    double GetOffset() const override { return offset; }
    void SetPositionsZoomEnabled(bool enabled) override;
    bool IsPositionsZoomEnabled() const override { return positionsZoomEnabled; }
    void SetPositionsZoomBaseFactor(int factor) override;
    void SetMaxPositionsZoom(int maxZoom) override;
    void SetPositionsCount(int count) override;
    int GetPositionsCount() const override { return positionsCount; }
    int GetZoomedPositionsCount() const override;
    double GetVisiblePositionsCount() const override;
    void ResetPositionsCount() override { SetPositionsCount(GetNaturalPositionsCount()); }
    double GetDefaultPosition(bool clamp) const override;
    double GetMinPosition(bool clamp) const override;
    double GetMaxPosition(bool clamp) const override;
    double ValueToPosition(double value, bool clamp) const override;
    double PositionToValue(double position) const override;
    Core::IEventProvider& GetConfigChangedEvent() override { return configChangedEvent; }
    Core::IEventProvider& GetZoomChangedEvent() override { return zoomChangedEvent; }
    Core::IEventProvider& GetOffsetChangedEvent() override { return offsetChangedEvent; }
    Core::IEventProvider& GetParamInfoChangedEvent() override { return paramInfoChangedEvent; }

    // IReverse
    void SetReverse(bool reverse) override;
    bool IsReverse() const override { return reverse; }
    Core::IEventProvider& GetReverseChangedEvent() override { return reverseChangedEvent; }

    // IDisconnect: forgets the descriptor without raising anything.
    void Disconnect() override;

protected:
    // Stores the requested count, limited to the param's own positions.
    virtual void ApplyPositionsCount(int count);

private:
    void UpdateRange();
    double NormalizedPosition(double value) const;
    double NormalizedValue(double position) const;

    int positionsCount = -1;
    bool reverse = false;
    bool logScale = false;
    const Objects::IConstParamInfo* info = nullptr;
    Core::CEventProvider reverseChangedEvent;
    Core::CEventProvider zoomChangedEvent;
    Core::CEventProvider offsetChangedEvent;
    Core::CEventProvider configChangedEvent;
    Core::CEventProvider paramInfoChangedEvent;
    const Math::IBaseFunction* positionToValueCurve = nullptr;
    const Math::IBaseFunction* valueToPositionCurve = nullptr;
    double (*positionToValueFunction)(double) = nullptr;
    double (*valueToPositionFunction)(double) = nullptr;
    double zoom = 1.0;
    double offset = 0.0;
    double positionsZoomBaseFactor = 1.0;
    double maxPositionsZoom = -1.0;
    double min = 0.0, max = 0.0;
    double inverseRange = 0.0;
    double inverseLogRange = 0.0;
    double maxToMinRatio = 0.0;
    double zoomShift = 0.0;
    double inverseZoom = 1.0;
    Core::TCommand<CParamViewerConfig> infoCommand{this, &CParamViewerConfig::UpdateRange};
    bool positionsZoomEnabled = false;
    bool useParamPositionMapper = true;
};

} // namespace Velmo::DataModel::Controls
