/*
 * Checks how a dynamic object files interfaces under string ids, hands them out again and deals
 * with ownership. A tracked class that implements two interfaces counts its own destructions, and
 * the tests compare these counts after an interface is accepted or refused, or the container ends.
 * An ownership of 1 passes the object to the container, while 0 leaves it with the caller.
 */
#include "Velmo/Runtime/DynamicObject.h"

#include <gtest/gtest.h>

#include <string>

using Velmo::Core::TOwnership;
using Velmo::Runtime::CDynamicObject;

namespace {

// The typed AddInterface files an object under this id when none is passed. The virtual destructor
// lets a deletion through the interface pointer reach the tracked class.
class IAlpha
{
public:
    static constexpr char InterfaceId[] = "{A1A1A1A1-0000-4000-8000-00000000000A}";
    virtual ~IAlpha() = default;
};

class IBeta
{
public:
    static constexpr char InterfaceId[] = "{B2B2B2B2-0000-4000-8000-00000000000B}";
    virtual ~IBeta() = default;
};

// Counts its own destruction.
class CTracked : public IAlpha, public IBeta
{
public:
    // The counter is only pointed to, so it must be declared before the object and outlive it.
    explicit CTracked(int* destroyed) : m_destroyed(destroyed) {}
    ~CTracked() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

} // namespace

TEST(DynamicObject, HandsOutEachInterfaceByItsId)
{
    int destroyed = 0;
    CTracked object(&destroyed);
    CDynamicObject dynamic(2);
    ASSERT_TRUE(dynamic.AddInterface<IAlpha>(&object, 0));
    // Both interfaces come from one object but sit at different addresses inside it, so a pointer
    // filed or cast as the wrong base fails the comparisons below.
    ASSERT_TRUE(dynamic.AddInterface<IBeta>(&object, 0));

    // The pointer handed out is the one filed, seen through its own interface.
    EXPECT_EQ(static_cast<IAlpha*>(dynamic.GetInterface(IAlpha::InterfaceId)), static_cast<IAlpha*>(&object));
    EXPECT_EQ(static_cast<IBeta*>(dynamic.GetInterface(IBeta::InterfaceId)), static_cast<IBeta*>(&object));
    const CDynamicObject& constDynamic = dynamic;
    EXPECT_EQ(static_cast<const IBeta*>(constDynamic.GetInterface(IBeta::InterfaceId)), static_cast<IBeta*>(&object));

    EXPECT_EQ(dynamic.GetInterface("{A1A1A1A1-0000-4000-8000-00000000000a}"), nullptr) << "ids are case-sensitive";
    EXPECT_EQ(dynamic.GetInterface("{C3C3C3C3-0000-4000-8000-00000000000C}"), nullptr);
    EXPECT_EQ(dynamic.GetInterface(nullptr), nullptr);
    EXPECT_EQ(constDynamic.GetInterface(nullptr), nullptr);
}

TEST(DynamicObject, RefusedInterfaceIsDestroyedWhenOwned)
{
    struct Case
    {
        const char* label;
        const char* id;
        int ownership;
        int destroyed;
    };
    const Case cases[] = {
        {"null id, owned", nullptr, 1, 1},
        {"empty id, owned", "", 1, 1},
        {"id already present, owned", IAlpha::InterfaceId, 1, 1},
        {"id already present, borrowed", IAlpha::InterfaceId, 0, 0},
    };
    for (const Case& c : cases)
    {
        int firstDestroyed = 0;
        int destroyed = 0;
        CTracked first(&firstDestroyed);
        CDynamicObject dynamic;
        // Filed as borrowed, so the id is taken before the refused object arrives and the stack
        // object is not deleted.
        ASSERT_TRUE(dynamic.AddInterface<IAlpha>(&first, 0));

        CTracked* refused = new CTracked(&destroyed);
        // The ownership wrapper is given up to the call even when the interface is refused.
        // Whether the object inside dies with it depends on the ownership flag.
        EXPECT_FALSE(dynamic.AddInterface(new TOwnership<IAlpha>(refused, c.ownership), c.id)) << c.label;
        EXPECT_EQ(destroyed, c.destroyed) << c.label;
        EXPECT_EQ(static_cast<IAlpha*>(dynamic.GetInterface(IAlpha::InterfaceId)), static_cast<IAlpha*>(&first))
            << c.label << ": the first entry stays";
        // A borrowed object that was refused still belongs to the test, which has to delete it. In
        // the owned cases it is already gone, and a second delete would be an error.
        if (c.destroyed == 0)
            delete refused;
    }
}

TEST(DynamicObject, SecondInterfaceOfAKindGoesAndAPassingIdIsKeptByCopy)
{
    int firstDestroyed = 0;
    int secondDestroyed = 0;
    CTracked first(&firstDestroyed);
    CDynamicObject dynamic;
    ASSERT_TRUE(dynamic.AddInterface<IAlpha>(&first, 0));
    EXPECT_FALSE(dynamic.AddInterface<IAlpha>(new CTracked(&secondDestroyed), 1));
    EXPECT_EQ(secondDestroyed, 1) << "an owned interface refused by its kind's id is destroyed";
    EXPECT_EQ(static_cast<IAlpha*>(dynamic.GetInterface(IAlpha::InterfaceId)), static_cast<IAlpha*>(&first));

    // An id in storage that goes away after the call still finds its interface.
    {
        std::string id = IBeta::InterfaceId;
        ASSERT_TRUE(dynamic.AddInterface(new TOwnership<IBeta>(&first, 0), id.c_str()));
        // Overwrites the characters before the string goes away, so that a container that kept the
        // pointer would not find an intact id there by luck.
        id.assign(id.size(), 'x');
    }
    EXPECT_EQ(static_cast<IBeta*>(dynamic.GetInterface(IBeta::InterfaceId)), static_cast<IBeta*>(&first));
    EXPECT_EQ(firstDestroyed, 0);
}

TEST(DynamicObject, DestroysOnlyTheInterfacesItOwns)
{
    int ownedDestroyed = 0;
    int borrowedDestroyed = 0;
    // Declared outside the block so that it outlives the container, which only borrows it.
    CTracked borrowed(&borrowedDestroyed);
    {
        CDynamicObject dynamic;
        dynamic.AddInterface<IAlpha>(new CTracked(&ownedDestroyed), 1);
        dynamic.AddInterface<IBeta>(&borrowed, 0);
        EXPECT_EQ(ownedDestroyed, 0);
    }
    EXPECT_EQ(ownedDestroyed, 1);
    EXPECT_EQ(borrowedDestroyed, 0);
}
