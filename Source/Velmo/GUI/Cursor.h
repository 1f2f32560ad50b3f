#pragma once

#include "Platform/Win32/Win32.h"

namespace Velmo::Graphics
{
struct SharedHandleRecord;
}

namespace Velmo::GUI
{

// A mouse cursor shared by handle: clones share one record, the last one frees
// the handle (cursors loaded from files are destroyed, system ones are not).
class ICursor
{
public:
    virtual Win32::HCURSOR GetHandle() const = 0;
    virtual Win32::HCURSOR GetHandle() = 0;
    // A new cursor on the same handle; the caller owns it.
    virtual ICursor* Clone() const = 0;
    virtual ICursor* Clone() = 0;
    virtual ~ICursor() = default;
};

class CCursor : public virtual ICursor
{
public:
    enum ESystemCursor
    {
        kArrow = 0,
        kHand,
        kCross,
        kWait,
        kUpArrow,
        kSizeAll,
        kSizeWE,
        kSizeNS,
        kSizeNWSE,
        kSizeNESW,
        kNo,
        kAppStarting,
        kIBeam,
        kOpenHand,
    };

    // Takes the handle: it is destroyed with DestroyCursor after the last clone.
    explicit CCursor(Win32::HCURSOR cursor);
    ~CCursor() override;
    CCursor(const CCursor&) = delete;
    CCursor& operator=(const CCursor&) = delete;

    Win32::HCURSOR GetHandle() const override;
    Win32::HCURSOR GetHandle() override;
    ICursor* Clone() const override;
    ICursor* Clone() override;

    // A shared system cursor by index (the enumeration above); null for others.
    static CCursor* CreateSystemCursor(int index);

private:
    explicit CCursor(Graphics::SharedHandleRecord* record);

    Graphics::SharedHandleRecord* m_record;
};

} // namespace Velmo::GUI
