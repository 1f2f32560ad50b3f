#pragma once

#include <cstdint>

#include "Velmo/Core/EventProvider.h"

namespace Velmo::Layout
{

// The options a group keeps for each of its children: alignment, explicit position,
// fractional size and stretch weight. Every setter notifies the changed event on a real change.
class ILayoutOptions
{
public:
    virtual void SetVAlign(int align) = 0;
    virtual void SetHAlign(int align) = 0;
    virtual void SetX(int x) = 0;
    virtual void SetY(int y) = 0;
    virtual void SetRelativeWidth(float fraction) = 0;
    virtual void SetRelativeHeight(float fraction) = 0;
    virtual void SetStretch(float stretch) = 0;
    virtual int GetVAlign() const = 0;
    virtual int GetHAlign() const = 0;
    virtual int GetX() const = 0;
    virtual int GetY() const = 0;
    virtual float GetRelativeWidth() const = 0;
    virtual float GetRelativeHeight() const = 0;
    virtual float GetStretch() const = 0;
    virtual Core::IEventProvider& GetChangedEvent() = 0;
    virtual ~ILayoutOptions() = default;
};

// Options value with its own changed event. Copying takes every value but gives the copy a
// new, empty event provider; assignment is not offered since listeners belong to one object.
class CLayoutOptions : public ILayoutOptions
{
public:
    CLayoutOptions() = default;
    CLayoutOptions(const CLayoutOptions& other);
    CLayoutOptions& operator=(const CLayoutOptions&) = delete;

    void SetVAlign(int align) override;
    void SetHAlign(int align) override;
    void SetX(int x) override;
    void SetY(int y) override;
    void SetRelativeWidth(float fraction) override;
    void SetRelativeHeight(float fraction) override;
    void SetStretch(float stretch) override;
    int GetVAlign() const override { return m_vAlign; }
    int GetHAlign() const override { return m_hAlign; }
    int GetX() const override { return m_x; }
    int GetY() const override { return m_y; }
    float GetRelativeWidth() const override { return static_cast<float>(m_relativeWidth); }
    float GetRelativeHeight() const override { return static_cast<float>(m_relativeHeight); }
    float GetStretch() const override { return static_cast<float>(m_stretch); }
    Core::IEventProvider& GetChangedEvent() override { return m_changedEvent; }

    // Stored values at full precision, for the layout algorithms.
    bool IsXSet() const { return m_xSet; }
    bool IsYSet() const { return m_ySet; }
    double RelativeWidth() const { return m_relativeWidth; }
    double RelativeHeight() const { return m_relativeHeight; }
    double Stretch() const { return m_stretch; }

private:
    void SetInt(int32_t& field, int value);
    void SetReal(double& field, float value);

    int32_t m_hAlign = 1;
    int32_t m_vAlign = 1;
    int32_t m_x = 0;
    int32_t m_y = 0;
    bool m_xSet = false;
    bool m_ySet = false;
    double m_relativeWidth = -1.0;
    double m_relativeHeight = -1.0;
    double m_stretch = 0.0;
    Core::CEventProvider m_changedEvent;
};

} // namespace Velmo::Layout
