/*
 * Checks that a list of IDestroy pointers destroys objects of an unrelated type wrapped in
 * TDestroyAdapter.
 */
#include "Velmo/CoreUtilities/DestroyAdapter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

struct Plain
{
    explicit Plain(int& destroyed) : destroyed(destroyed) {}
    ~Plain() { ++destroyed; }
    int& destroyed;
};

TEST(DestroyAdapter, KeepAliveListDestroysItsObjects)
{
    // Declared outside the inner scope because each Plain writes to it by reference while the list
    // is being destroyed.
    int destroyed = 0;
    {
        std::vector<std::unique_ptr<Velmo::Core::IDestroy>> keepAlive;
        keepAlive.emplace_back(new Velmo::CoreUtilities::TDestroyAdapter<Plain>(new Plain(destroyed)));
        keepAlive.emplace_back(new Velmo::CoreUtilities::TDestroyAdapter<Plain>(new Plain(destroyed)));
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 2);
}

} // namespace
