#pragma once

#include "Velmo/Graphics/Bitmap.h"

namespace Velmo::Graphics
{
// A bitmap whose GDI handle is shared, without copying pixels, with the
// bitmaps made by Share; the handle lives as long as any share. Shares may be
// taken and released on any thread.
class ISharedBitmap : public virtual IBitmap
{
public:
    // A new bitmap sharing this one's handle (one more share); the caller owns it.
    virtual ISharedBitmap* Share() = 0;
    virtual ISharedBitmap* Share() const = 0;
    virtual int GetShareCount() const = 0;
};
} // namespace Velmo::Graphics
