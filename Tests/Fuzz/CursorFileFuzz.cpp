// Feeds arbitrary bytes to the cursor file reader of skin cursors. Whatever it reads must
// have a size the window layer accepts, a hot spot inside it and whole planes.

#include <cstdint>

#include "Support/FuzzCheck.h"
#include "Velmo/GUI/CursorFile.h"

using Velmo::Tests::FuzzCheck;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Velmo::GUI::CursorPlanes cursor;
    std::string error;
    if (!Velmo::GUI::ReadCursorFile(data, size, cursor, &error))
    {
        FuzzCheck(!error.empty());
        return 0;
    }
    FuzzCheck(cursor.width > 0 && cursor.width <= 256 && cursor.height > 0 && cursor.height <= 256);
    FuzzCheck(cursor.xHotspot >= 0 && cursor.xHotspot < cursor.width);
    FuzzCheck(cursor.yHotspot >= 0 && cursor.yHotspot < cursor.height);
    const size_t plane = size_t(cursor.width + 15) / 16 * 2 * size_t(cursor.height);
    FuzzCheck(cursor.andPlane.size() == plane && cursor.xorPlane.size() == plane);
    return 0;
}
