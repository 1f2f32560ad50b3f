#include "Velmo/Graphics/Bitmap.h"

namespace Velmo::Graphics
{
// Images over a bitmap's handle belong to the image files code; until it
// offers them a bitmap makes none.
ISharedImage* CBitmap::CreateImage()
{
    return nullptr;
}
} // namespace Velmo::Graphics
