/*
 * Wraps native cursor handles so that several cursor objects can share one through a counted
 * record. The public constructor makes a record that destroys its handle, Clone adds a share to
 * it, and the destructor gives one share back. CreateSystemCursor instead marks its record as not
 * owned, because its handles come from the system or from the one open hand built here.
 */
#include "Velmo/GUI/Cursor.h"

#include "Velmo/Graphics/SharedHandleRecord.h"

#include <utility>

namespace Velmo::GUI
{

namespace
{

void DestroyCursorHandle(void* handle)
{
    Win32::DestroyCursor(static_cast<Win32::HCURSOR>(handle));
}

// An open hand, 16 x 16: '#' black, '.' white, ' ' transparent.
const char* const kOpenHand[16] = {
    "      ##        ", "   ## ..###     ", "  #..#..#..#    ", "  #..#..#..# #  ",
    "   #..#..#..#.# ", "   #..#..#..#..#", " ## #.......#..#", "#..##..........#",
    "#...#.........# ", " #............# ", "  #...........# ", "  #..........#  ",
    "   #.........#  ", "    #........#  ", "     #......#   ", "     #......#   ",
};

Win32::HCURSOR OpenHandCursor()
{
    // Built on the first call and kept for the process, so every open-hand cursor shares this
    // handle; a failed creation is kept too and later calls answer null.
    static Win32::HCURSOR cursor = [] {
        uint8_t andPlane[32] = {}, xorPlane[32] = {};
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                // Each row takes two bytes, leftmost pixel in the top bit: x = 10, y = 1 is bit
                // 0x20 of byte 3. AND alone leaves the screen as it is, XOR alone gives white,
                // neither gives black.
                const uint8_t bit = uint8_t(0x80 >> (x % 8));
                if (kOpenHand[y][x] == ' ')
                    andPlane[y * 2 + x / 8] |= bit;
                else if (kOpenHand[y][x] == '.')
                    xorPlane[y * 2 + x / 8] |= bit;
            }
        return Win32::CreateCursor(nullptr, 8, 8, 16, 16, andPlane, xorPlane);
    }();
    return cursor;
}

} // namespace

CCursor::CCursor(Win32::HCURSOR cursor) : m_record(Graphics::SharedHandleRecord::Create(cursor, DestroyCursorHandle))
{
}

CCursor::CCursor(Graphics::SharedHandleRecord* record) : m_record(record) {}

CCursor::~CCursor()
{
    if (m_record)
        m_record->Release();
}

Win32::HCURSOR CCursor::GetHandle() const
{
    return m_record ? static_cast<Win32::HCURSOR>(m_record->handle) : nullptr;
}

Win32::HCURSOR CCursor::GetHandle()
{
    return std::as_const(*this).GetHandle();
}

ICursor* CCursor::Clone() const
{
    // Without a record there is nothing to share, so the clone simply holds a null handle.
    if (!m_record)
        return new CCursor(static_cast<Win32::HCURSOR>(nullptr));
    // The share is added first because the private constructor takes over a share without counting
    // it.
    m_record->AddShare();
    return new CCursor(m_record);
}

ICursor* CCursor::Clone()
{
    return std::as_const(*this).Clone();
}

CCursor* CCursor::CreateSystemCursor(int index)
{
    // The order must follow ESystemCursor: index 1, kHand, loads 32649. The open hand comes right
    // after the table, at 13.
    static const int kIds[] = {32512, 32649, 32515, 32514, 32516, 32646, 32644, 32645, 32642, 32643, 32648, 32650,
                               32513};
    Win32::HCURSOR handle = nullptr;
    if (index >= 0 && index < int(sizeof(kIds) / sizeof(kIds[0])))
        handle = Win32::LoadCursorW(nullptr, Win32::MAKEINTRESOURCEW(kIds[index]));
    else if (index == kOpenHand)
        handle = OpenHandCursor();
    if (!handle)
        return nullptr;
    // Shared by the system (or built once here): never destroyed.
    auto* record = Graphics::SharedHandleRecord::Create(handle, DestroyCursorHandle);
    record->owned = false;
    return new CCursor(record);
}

} // namespace Velmo::GUI
