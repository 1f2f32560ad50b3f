/*
 * Exercises a process-wide registry that maps a pair of class id and interface id to a factory,
 * from registration through lookup and creation to removal. The fixture tests register their own
 * pairs, and TearDown removes them because the registry outlives a single test. The
 * ObjectsFactoryStatic tests register nothing and depend on entries that exist before they start.
 * Objects come back as void* and must be cast to the interface whose id was passed.
 */
#include "Velmo/Runtime/ObjectsFactory.h"

#include <gtest/gtest.h>

#include <string>

#include "Velmo/Runtime/ObjectFactory.h"
#include "Velmo/Runtime/PrimitiveTypeIds.h"
#include "Velmo/Runtime/TypeInfo.h"
#include "Probe.h"

using namespace Velmo::Runtime;

namespace {

// The third group is in lower case and the first in upper case, so an all-upper or all-lower
// spelling is a different text. IdsAreComparedExactly depends on this.
constexpr char ShapeId[] = "{A1B2C3D4-0001-4e5f-8A9B-0C1D2E3F4A5B}";
constexpr char PaintableId[] = "{A1B2C3D4-0002-4e5f-8A9B-0C1D2E3F4A5B}";
constexpr char SquareId[] = "{A1B2C3D4-0003-4e5f-8A9B-0C1D2E3F4A5B}";

class IShape
{
public:
    static constexpr const char* InterfaceId = ShapeId;
    static constexpr char InterfaceName[] = "IShape";
    virtual int Sides() const = 0;
    virtual ~IShape() = default;
};

class IPaintable
{
public:
    static constexpr const char* InterfaceId = PaintableId;
    virtual ~IPaintable() = default;
};

// IShape is the second base, so its part of the object normally has another address than the
// object itself. A factory must convert to the interface before returning void*; otherwise the
// cast to IShape* in the tests would yield a wrong pointer.
class CSquare : public IPaintable, public IShape
{
public:
    static constexpr const char* ClassId = SquareId;
    CSquare() { ++alive; }
    ~CSquare() override { --alive; }
    int Sides() const override { return 4; }
    // Counts live instances through the constructor and destructor. Tests compare it with absolute
    // values such as 0 and 1, so each must delete what it creates.
    static inline int alive = 0;
};

// A heap factory that records its destruction.
class CCountingFactory : public IObjectFactory
{
public:
    // The flag must outlive the factory, because the destructor writes to it.
    explicit CCountingFactory(bool* destroyed) : m_destroyed(destroyed) {}
    ~CCountingFactory() override { *m_destroyed = true; }
    void* CreateObject(const char*, const char*) override { return nullptr; }

private:
    bool* m_destroyed;
};

// Each test leaves the process-wide registry as it found it.
class ObjectsFactoryTest : public ::testing::Test
{
protected:
    // Runs even when an ASSERT ends a test early. Removing a pair that is not registered changes
    // nothing, so the three pairs can be removed whichever of them the test used.
    void TearDown() override
    {
        UnregisterFactory(SquareId, ShapeId);
        UnregisterFactory(SquareId, PaintableId);
        UnregisterFactory(nullptr, ShapeId);
    }
};

} // namespace

TEST_F(ObjectsFactoryTest, SecondRegistrationKeepsTheFirst)
{
    IObjectFactory* first = TObjectFactory<CSquare, IShape>::GetFactory();
    bool destroyed = false;
    CCountingFactory second(&destroyed);
    EXPECT_TRUE(RegisterFactory(SquareId, ShapeId, first));
    EXPECT_FALSE(RegisterFactory(SquareId, ShapeId, &second));
    EXPECT_EQ(FindFactory(SquareId, ShapeId), first);
    // Read while second is still in scope, so a true flag could come only from the registry having
    // destroyed it.
    EXPECT_FALSE(destroyed) << "a refused factory is left to its owner";
}

TEST_F(ObjectsFactoryTest, CreatesThroughTheRegisteredInterfaceOnly)
{
    ASSERT_TRUE(RegisterFactory(SquareId, ShapeId, TObjectFactory<CSquare, IShape>::GetFactory()));

    void* created = CreateObject(SquareId, ShapeId);
    ASSERT_NE(created, nullptr);
    auto* shape = static_cast<IShape*>(created);
    EXPECT_EQ(shape->Sides(), 4);
    auto* factory = dynamic_cast<TObjectFactory<CSquare, IShape>*>(FindFactory(SquareId, ShapeId));
    ASSERT_NE(factory, nullptr);
    // A foreign interface id is refused and the object stays alive, so the count is still 1. The
    // call with ShapeId then brings it to 0.
    EXPECT_FALSE(factory->DestroyObject(PaintableId, shape));
    EXPECT_EQ(CSquare::alive, 1);
    EXPECT_TRUE(factory->DestroyObject(ShapeId, shape));
    EXPECT_EQ(CSquare::alive, 0);

    // CSquare does implement IPaintable, but lookup goes by registered pairs and not by what the
    // class could offer.
    EXPECT_EQ(CreateObject(SquareId, PaintableId), nullptr);
    // The factory itself refuses pairs other than its own.
    EXPECT_EQ(factory->CreateObject(SquareId, PaintableId), nullptr);
    EXPECT_EQ(factory->CreateObject(nullptr, ShapeId), nullptr);
}

TEST_F(ObjectsFactoryTest, IdsAreComparedExactly)
{
    ASSERT_TRUE(RegisterFactory(SquareId, ShapeId, TObjectFactory<CSquare, IShape>::GetFactory()));
    const std::string square = SquareId;
    const std::string shape = ShapeId;
    struct Case
    {
        std::string classId;
        std::string interfaceId;
    };
    // Each row is a near miss of the registered pair. For the second one, substr(1, size - 2)
    // turns the 38 characters of the id into the 36 between the braces. Ids are therefore plain
    // texts to the registry, with no GUID parsing that would make two spellings equal.
    const Case misses[] = {
        {"{A1B2C3D4-0003-4E5F-8A9B-0C1D2E3F4A5B}", shape}, // letter case
        {square.substr(1, square.size() - 2), shape},      // without braces
        {square + " ", shape},                             // trailing blank
        {square, "{a1b2c3d4-0001-4e5f-8a9b-0c1d2e3f4a5b}"},
        {square + "-" + shape, ""}, // the same key text split elsewhere
    };
    for (const Case& c : misses)
    {
        EXPECT_FALSE(IsRegistered(c.classId.c_str(), c.interfaceId.c_str())) << c.classId << " " << c.interfaceId;
        EXPECT_EQ(CreateObject(c.classId.c_str(), c.interfaceId.c_str()), nullptr);
    }
    // Shows that the misses come from the ids and not from a lost registration.
    EXPECT_TRUE(IsRegistered(SquareId, ShapeId));
}

TEST_F(ObjectsFactoryTest, OneClassUnderSeveralInterfaces)
{
    ASSERT_TRUE(RegisterFactory(SquareId, ShapeId, TObjectFactory<CSquare, IShape>::GetFactory()));
    ASSERT_TRUE(RegisterFactory(SquareId, PaintableId, TObjectFactory<CSquare, IPaintable>::GetFactory()));
    // Removing one pair must leave the other pair of the same class in place.
    UnregisterFactory(SquareId, ShapeId);
    EXPECT_FALSE(IsRegistered(SquareId, ShapeId));
    void* created = CreateObject(SquareId, PaintableId);
    ASSERT_NE(created, nullptr);
    // Deleting through the interface reaches ~CSquare because the destructor of IPaintable is
    // virtual.
    delete static_cast<IPaintable*>(created);
    EXPECT_EQ(CSquare::alive, 0);
}

TEST_F(ObjectsFactoryTest, HeapFactoryLifecycle)
{
    bool destroyed = false;
    auto* factory = new CCountingFactory(&destroyed);
    ASSERT_TRUE(RegisterFactory(SquareId, ShapeId, factory));

    UnregisterFactory(SquareId, PaintableId); // not registered: changes nothing
    EXPECT_EQ(FindFactory(SquareId, ShapeId), factory);

    // The pointer has to be fetched before unregistering. Afterwards the registry no longer
    // returns it, and deleting the factory is up to its owner.
    IObjectFactory* found = FindFactory(SquareId, ShapeId);
    UnregisterFactory(SquareId, ShapeId);
    EXPECT_FALSE(destroyed) << "the registry never destroys a factory";
    EXPECT_EQ(CreateObject(SquareId, ShapeId), nullptr);
    delete found;
    EXPECT_TRUE(destroyed);
}

TEST_F(ObjectsFactoryTest, NullClassIdContributesNothingToTheKey)
{
    // A null class id and an empty one lead to the same entry. Creation still fails, since the
    // factory for SquareId is handed null as the class id.
    ASSERT_TRUE(RegisterFactory(nullptr, ShapeId, TObjectFactory<CSquare, IShape>::GetFactory()));
    EXPECT_TRUE(IsRegistered("", ShapeId));
    EXPECT_FALSE(IsRegistered(SquareId, ShapeId));
    // The factory still checks its own ids.
    EXPECT_EQ(CreateObject(nullptr, ShapeId), nullptr);
}

TEST(ObjectsFactoryStatic, PrimitiveTypesAreCreatedZeroed)
{
    {
        // The same id is passed twice because a primitive type acts as its own interface.
        void* created = CreateObject("{78341601-E4A6-4c98-88F4-79B2619C9AE1}", "{78341601-E4A6-4c98-88F4-79B2619C9AE1}");
        ASSERT_NE(created, nullptr);
        // Holds only if the factory value-initializes the object; a plain new double would leave
        // its value indeterminate.
        EXPECT_EQ(*static_cast<double*>(created), 0.0);
        using CDoubleFactory = TObjectFactory<double, double>;
        auto* factory = dynamic_cast<CDoubleFactory*>(FindFactory(TClassId<double>::Get(), TClassId<double>::Get()));
        ASSERT_NE(factory, nullptr);
        EXPECT_TRUE(factory->DestroyObject(TClassId<double>::Get(), created));
    }
    {
        void* created = CreateObject("{D7393EC0-18C1-4733-B0B0-26C5E5CBFBE9}", "{D7393EC0-18C1-4733-B0B0-26C5E5CBFBE9}");
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(*static_cast<float*>(created), 0.0f);
        delete static_cast<float*>(created);
    }
    {
        void* created = CreateObject("{48317915-FFB3-43b3-BE98-21A9441D79C3}", "{48317915-FFB3-43b3-BE98-21A9441D79C3}");
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(*static_cast<char*>(created), 0);
        delete static_cast<char*>(created);
    }
    // Both ids are registered, but each one paired with itself, so double mixed with float finds
    // no factory.
    EXPECT_EQ(CreateObject("{78341601-E4A6-4c98-88F4-79B2619C9AE1}", "{D7393EC0-18C1-4733-B0B0-26C5E5CBFBE9}"), nullptr);
}

TEST(ObjectsFactoryStatic, RegistrationInAnUnreferencedSourceFileSurvivesLinking)
{
    const char* classId = "{5B0C8A61-0F0E-4B8E-9D55-7C1E2F3A4B02}";
    // Checked first, so that a registration dropped by the linker shows up here and not as a
    // failed creation.
    ASSERT_TRUE(IsRegistered(classId, VelmoTests::IProbe::InterfaceId));
    auto* probe = static_cast<VelmoTests::IProbe*>(CreateObject(classId, VelmoTests::IProbe::InterfaceId));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->Answer(), 42);
    delete probe;
}

TEST(TypeInfoTest, NameAndIdOfAnInterface)
{
    const IRTTypeInfo& info = TTypeInfo<IShape>::GetInstance();
    EXPECT_STREQ(info.GetName(), "IShape");
    EXPECT_STREQ(info.GetId(), ShapeId);
    // Comparing addresses shows that repeated calls return one shared instance.
    EXPECT_EQ(&info, &TTypeInfo<IShape>::GetInstance());
}
