/*
 * Checks that the current draw surface behaves as a stack of nested calls whose observers are told
 * when their own call ends. The test opens a call on one surface and a second inside it, restores
 * the first, then sets null. The counters in CObserver show who was told at each step. It expects
 * no surface to be current at the start and leaves none behind.
 */
#include <gtest/gtest.h>

#include "Velmo/AppEngine/Scripting/CurrentDrawSurface.h"

namespace
{

using namespace Velmo;

struct CObserver : Graphics::IDrawCallObserver
{
    void OnDrawCallEnded() override { ++ended; }
    int ended = 0;
};

TEST(CurrentDrawSurface, NestedDrawingCallsEndInTurn)
{
    auto* a = reinterpret_cast<Graphics::IDrawSurface*>(0x10);
    auto* b = reinterpret_cast<Graphics::IDrawSurface*>(0x20);
    CObserver outer, inner, dropped;
    EXPECT_EQ(Graphics::GetCurrentDrawSurface(), nullptr);
    EXPECT_FALSE(Graphics::WatchCurrentDrawCall(&outer)); // no call runs

    EXPECT_EQ(Graphics::SetCurrentDrawSurface(a), nullptr);
    EXPECT_TRUE(Graphics::WatchCurrentDrawCall(&outer));
    EXPECT_EQ(Graphics::SetCurrentDrawSurface(b), a);
    EXPECT_TRUE(Graphics::WatchCurrentDrawCall(&inner));
    EXPECT_TRUE(Graphics::WatchCurrentDrawCall(&dropped));
    Graphics::UnwatchDrawCall(&dropped);
    EXPECT_EQ(Graphics::SetCurrentDrawSurface(a), b); // the inner call ends
    EXPECT_EQ(inner.ended, 1);
    EXPECT_EQ(outer.ended, 0);
    EXPECT_EQ(Graphics::GetCurrentDrawSurface(), a);
    EXPECT_EQ(Graphics::SetCurrentDrawSurface(nullptr), a);
    EXPECT_EQ(outer.ended, 1);
    EXPECT_EQ(dropped.ended, 0);

    // Null ends every call, even unbalanced ones.
    Graphics::SetCurrentDrawSurface(a);
    // Both observers sign up anew, since their earlier calls have ended; one null then raises each
    // count to 2.
    Graphics::WatchCurrentDrawCall(&outer);
    Graphics::SetCurrentDrawSurface(b);
    Graphics::WatchCurrentDrawCall(&inner);
    Graphics::SetCurrentDrawSurface(nullptr);
    EXPECT_EQ(outer.ended, 2);
    EXPECT_EQ(inner.ended, 2);
}

} // namespace
