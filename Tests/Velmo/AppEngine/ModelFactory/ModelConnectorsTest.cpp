// The run-time binders of model objects: the event mux, the event connector, the group
// listener behind GROUP members by pattern, and the OpenUrl command.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ModelFromText.h"
#include "Support/FunctionCommand.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/ModelFactory/ModelConnectors.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/CoreUtilities/EventProviderMux.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/DataModel/ObjectsGroup.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

using namespace Velmo;
using Tests::CFunctionCommand;

// One mux stands for two events: a notification from either source runs the listener once, giving
// 1 and then 2.
TEST(EventProviderMux, RelaysEitherSourceUntilDestroyed)
{
    Core::CEventProvider first, second;
    CFunctionCommand listener;
    {
        CoreUtilities::CEventProviderMux mux(first, second);
        mux.AddListener(listener);
        first.Notify();
        EXPECT_EQ(listener.runs, 1);
        second.Notify();
        EXPECT_EQ(listener.runs, 2);
    }
    // The mux is gone but both sources live on, so its destructor must have left them; otherwise
    // these calls would reach a dead object.
    first.Notify();
    second.Notify();
    EXPECT_EQ(listener.runs, 2);
}

// Disconnected, the mux relays nothing more and its sources may go before it (a widget's
// capture events, with the mux kept by the skin's model).
TEST(EventProviderMux, LeavesItsSourcesWhenDisconnected)
{
    CFunctionCommand listener;
    auto first = std::make_unique<Core::CEventProvider>();
    auto second = std::make_unique<Core::CEventProvider>();
    CoreUtilities::CEventProviderMux mux(*first, *second);
    mux.AddListener(listener);
    mux.Disconnect();
    first->Notify();
    second->Notify();
    EXPECT_EQ(listener.runs, 0);
    // The sources go before the mux, which is declared after them and still exists. That is
    // allowed only because Disconnect has already run.
    first.reset();
    second.reset();
    mux.Disconnect(); // again: nothing to leave
}

// The constructor itself connects, so there is no separate call to start listening. After
// Disconnect the count stays at 1 although the event fires again.
TEST(EventConnector, ListensFromConstructionUntilDisconnect)
{
    Core::CEventProvider event;
    CFunctionCommand listener;
    AppEngine::CEventConnector connector(&event, &listener);
    event.Notify();
    EXPECT_EQ(listener.runs, 1);
    connector.Disconnect();
    event.Notify();
    EXPECT_EQ(listener.runs, 1);
    AppEngine::CEventConnector nothing(nullptr, &listener); // not connected, no crash
    nothing.Disconnect();
}

// Dynamic objects holding a param each, as the model's dictionary keeps them.
Runtime::IDynamicObject* NewObject(std::vector<std::unique_ptr<DataModel::Objects::CCaptureParam>>& keep)
{
    // The vector owns the param and the dynamic object only gets its raw pointer, so the vector
    // has to outlive every object made here.
    keep.push_back(std::make_unique<DataModel::Objects::CCaptureParam>());
    auto* object = new Runtime::CDynamicObject(1);
    object->AddInterface<DataModel::IConstCaptureParam>(keep.back().get(), 0);
    return object;
}

// Connect takes in the matching objects already present, and later additions and removals are
// followed until Disconnect.
TEST(GroupModelListener, FollowsTheDictionaryUntilDisconnected)
{
    // Declared before the dictionary and the group, so it is destroyed after them and the params
    // outlive the objects that point to them.
    std::vector<std::unique_ptr<DataModel::Objects::CCaptureParam>> params;
    AppEngine::CAppObjectsDictionary dictionary(nullptr);
    for (const char* id : {"knob1", "knob2", "slider1", "Knob4"})
        dictionary.Add(id, NewObject(params), 1);
    DataModel::CObjectsGroup group;
    AppEngine::CGroupModelListener listener(&dictionary, &group, "knob*", nullptr);
    EXPECT_EQ(group.GetContent().Find("knob1"), nullptr) << "inert until connected";
    ASSERT_TRUE(listener.Connect());
    EXPECT_NE(group.GetContent().Find("knob1"), nullptr);
    EXPECT_NE(group.GetContent().Find("knob2"), nullptr);
    EXPECT_EQ(group.GetContent().Find("slider1"), nullptr);
    // The pattern is matched with regard to case: "knob*" takes knob1 and knob2 but leaves out
    // Knob4.
    EXPECT_EQ(group.GetContent().Find("Knob4"), nullptr);

    dictionary.Add("knob3", NewObject(params), 1);
    EXPECT_NE(group.GetContent().Find("knob3"), nullptr);
    dictionary.Remove("knob3");
    EXPECT_EQ(group.GetContent().Find("knob3"), nullptr);

    // The listener is called directly here, past the dictionary. The name fits the pattern but the
    // entry carries no object, so nothing may be added.
    Runtime::IConstDynamicObjectsDictionary::Entry empty{"knob9", nullptr};
    listener.OnObjectAdded(empty);
    EXPECT_EQ(group.GetContent().Find("knob9"), nullptr);

    // Only the following ends here: knob5 is added to the dictionary and stays out of the group,
    // while the earlier members remain.
    listener.Disconnect();
    dictionary.Add("knob5", NewObject(params), 1);
    EXPECT_EQ(group.GetContent().Find("knob5"), nullptr);
    EXPECT_NE(group.GetContent().Find("knob1"), nullptr) << "members stay after disconnecting";
    group.Disconnect();

    // Without a dictionary there is nothing to follow. Connect says so by returning false, and
    // Disconnect may still be called afterwards.
    AppEngine::CGroupModelListener unbound(nullptr, &group, "knob*", nullptr);
    EXPECT_FALSE(unbound.Connect());
    unbound.Disconnect();
}

TEST(GroupModelListener, PatternMembersOfAGroupTagFollowTheModel)
{
    // The part matched by the star is carried into the alias: knob1 against 'knob*' leaves "1",
    // which 'k*' turns into k1. In the same way knob7 becomes k7.
    Tests::SModelFromText skin("<PARAM id='knob1'/><GROUP id='g' object_ids='knob*' object_aliases='k*'/>");
    AppEngine::CSkinModel& model = skin.model;
    ASSERT_TRUE(skin.ok) << skin.Errors();
    auto* group = static_cast<DataModel::IConstObjectsGroup*>(
        model.GetObjects().Find("g")->GetInterface(DataModel::InterfaceIds::ConstObjectsGroup));
    EXPECT_NE(group->GetContent().Find("k1"), nullptr);
    // Added after the parse, so the group can only learn of it through the listener that the model
    // keeps.
    ASSERT_TRUE(model.AddParam("knob7", new DataModel::Objects::CCaptureParam(), nullptr, 1));
    EXPECT_NE(group->GetContent().Find("k7"), nullptr);
    ASSERT_TRUE(model.RemoveObject("knob7"));
    EXPECT_EQ(group->GetContent().Find("k7"), nullptr);
    // Disconnecting the model stops its listeners but not the model itself: knob8 can still be
    // added, only the group no longer takes it in as k8.
    model.Disconnect();
    ASSERT_TRUE(model.AddParam("knob8", new DataModel::Objects::CCaptureParam(), nullptr, 1));
    EXPECT_EQ(group->GetContent().Find("k8"), nullptr);
}

// The pattern '*' lets g and h take each other in, so a change of a could travel between them
// without end.
TEST(GroupModelListener, GroupsHoldingEachOtherRelayWithoutLooping)
{
    Tests::SModelFromText skin("<PARAM id='a' max='1'/><GROUP id='g' object_ids='*'/><GROUP id='h' object_ids='*'/>");
    AppEngine::CSkinModel& model = skin.model;
    ASSERT_TRUE(skin.ok) << skin.Errors();
    auto* g = static_cast<DataModel::IConstObjectsGroup*>(
        model.GetObjects().Find("g")->GetInterface(DataModel::InterfaceIds::ConstObjectsGroup));
    // h is declared after g and is still a member of it, so the order of the two tags doesn't
    // decide the membership.
    ASSERT_NE(g->GetContent().Find("h"), nullptr);
    CFunctionCommand changed;
    g->GetValueChangedEvent().AddListener(changed);
    auto* a = static_cast<DataModel::ICaptureParam*>(
        model.GetObjects().Find("a")->GetInterface(DataModel::InterfaceIds::CaptureParam));
    a->SetValue(0.5);
    // The exact count is left open, since the change may reach g from a directly and again by way
    // of h. The bounds only demand that it arrives and that the relaying ends.
    EXPECT_GE(changed.runs, 1);
    EXPECT_LT(changed.runs, 50) << "each member relays once, the cycle ends";
    // The command is declared after skin and so is destroyed first; left in place, it would be a
    // dangling listener of the group.
    g->GetValueChangedEvent().RemoveListener(changed);
}

} // namespace
