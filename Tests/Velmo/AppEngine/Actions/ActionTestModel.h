/*
 * Offers two settings for testing actions. SActionTestModel sends a model text through the parser
 * and the model factory and then looks the built objects up by id, while SFakeModelConnect skips
 * both and serves objects that the test adds by hand. In the first, a test builds, fetches an
 * action, executes it and reads `marks` and Messages; in the second, it adds objects and passes
 * the connection to the code under test. Both give out bare pointers or references into objects
 * that they hold, which are good only while the fixture lives.
 */
#pragma once

// A skin model built from a model text by the model factory, with a manual model thread, a
// host action type "Mark" (records its "name" attribute each run) and access to the objects.

#include <string>
#include <vector>

#include "Support/FunctionCommand.h"
#include "Support/ManualThreadInvoker.h"
#include "Support/ManualTimerProvider.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::Tests
{

// Appends to a vector it does not own, so the vector must outlive each Execute. A null name is
// recorded as an empty string.
class CMarkAction : public AppEngine::CBaseCustomAction
{
public:
    CMarkAction(std::vector<std::string>& marks, const char* name) : marks(marks), name(name ? name : "") {}
    void Execute() override { marks.push_back(name); }
    bool Connect(AppEngine::IAppModelConnect&) override { return true; }
    void Disconnect() override {}

private:
    std::vector<std::string>& marks;
    std::string name;
};

class CMarkFactory : public AppEngine::CBaseCustomActionFactory
{
public:
    explicit CMarkFactory(std::vector<std::string>& marks) : marks(marks) {}
    // The clone refers to the same vector, so marks land in one list whichever factory made the
    // action.
    ICustomActionFactory* Clone() const override { return new CMarkFactory(marks); }
    AppEngine::ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override
    {
        return new CMarkAction(marks, attributes.GetValue("name"));
    }

private:
    std::vector<std::string>& marks;
};

// The order of the members matters: the parser, model and factory receive pointers to members
// declared above them. Destruction runs the other way, so the factory and the model go before the
// log, timers and invoker they point to.
struct SActionTestModel
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    CManualTimerProvider timers;
    CManualThreadInvoker invoker;
    AppEngine::CSkinModel model{&timers, &invoker};
    AppEngine::CSkinModelFactory factory{&log, &parser, &model, nullptr};
    CTemporaryFolder folder;
    std::vector<std::string> marks;
    bool ok = false;

    // "Mark" has to be registered before the first Build, or a model text could not use it.
    SActionTestModel() { model.SetMessageLog(&log); factory.RegisterActionFactory("Mark", new CMarkFactory(marks), true); }
    // Runs before any member is destroyed, so actions that are disconnected here still find the
    // timers, the invoker and `marks`.
    ~SActionTestModel() { model.Disconnect(); }

    // Parses and builds `body` inside a MODEL element; false when either step failed.
    bool Build(const std::string& body)
    {
        folder.WriteFile("m.model", "<MODEL>" + body + "</MODEL>");
        return BuildFile(folder / "m.model");
    }
    // Parses and builds the model file `path`.
    bool BuildFile(const std::string& path)
    {
        ok = factory.ParseModel(path.c_str(), false);
        // BuildModel stands on the left of && so that it runs even after a failed parse; with the
        // operands swapped, the build step and its messages would be skipped. `ok` is true only
        // when both steps succeeded.
        ok = factory.BuildModel() && ok;
        return ok;
    }
    // Joins the texts of one entry type with " | ", so two entries "x" and "y" give "x | y". The
    // general parsing failure line is dropped, which lets a test compare the specific cause alone.
    std::string Messages(int type = 0) const
    {
        std::string text;
        for (const auto& entry : log.GetEntries())
            if (entry.type == type && std::string(entry.text.GetCString()) != "Fatal error: model parsing failed")
                text += std::string(text.empty() ? "" : " | ") + entry.text.GetCString();
        return text;
    }
    template <class I>
    I* Find(const char* id)
    {
        // The result is null both for an unknown id and for an object that lacks the interface I.
        Runtime::IDynamicObject* object = model.GetObjects().Find(id);
        return object ? static_cast<I*>(object->GetInterface(Runtime::TInterfaceId<I>::Get())) : nullptr;
    }
    DataModel::Objects::IAction* Action(const char* id)
    {
        // The object is looked up by its const interface and then cast to the executable one; null
        // when either step fails.
        return dynamic_cast<DataModel::Objects::IAction*>(Find<DataModel::Objects::IConstAction>(id));
    }
    DataModel::ICaptureString* String(const char* id) { return Find<DataModel::ICaptureString>(id); }
    DataModel::ICaptureParam* Param(const char* id) { return Find<DataModel::ICaptureParam>(id); }
};

} // namespace Velmo::Tests

#include <map>
#include <memory>

#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CaptureString.h"

namespace Velmo::Tests
{

// A model connection over objects the test owns: strings, params, events, actions by id.
struct SFakeModelConnect : AppEngine::IAppModelConnect
{
    // Stays null until a test sets it, and is not owned.
    System::IThreadInvoker* invoker = nullptr;
    std::string skinPath; // the skin whose quota downloads and saved files charge
    std::map<std::string, std::unique_ptr<Runtime::CDynamicObject>> objects;
    std::vector<std::unique_ptr<Core::IVoid>> owned;
    // Held by pointer, so the references that the Add methods return stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<DataModel::Objects::CCaptureString>> strings;
    std::vector<std::unique_ptr<DataModel::Objects::CCaptureParam>> params;
    std::vector<std::unique_ptr<Core::CEventProvider>> events;

    Runtime::IDynamicObject* GetObject(const char* id) override
    {
        // A null id is looked up as the empty string, since std::string cannot be built from null.
        auto it = objects.find(id != nullptr ? id : "");
        return it != objects.end() ? it->second.get() : nullptr;
    }
    System::IThreadInvoker* GetThreadInvoker() override { return invoker; }
    System::ITimerProvider* GetTimerProvider() override { return nullptr; }
    // An empty path is reported as null, not as "".
    const char* GetSkinPath() override { return skinPath.empty() ? nullptr : skinPath.c_str(); }

    DataModel::Objects::CCaptureString& AddString(const std::string& id, const char* text = "")
    {
        strings.push_back(std::make_unique<DataModel::Objects::CCaptureString>(text));
        auto* object = new Runtime::CDynamicObject();
        object->AddInterface<DataModel::ICaptureString>(strings.back().get(), 0);
        object->AddInterface<DataModel::IConstCaptureString>(strings.back().get(), 0);
        // Adding the same id again replaces what GetObject finds, while the earlier string stays
        // in `strings` and its reference remains good.
        objects[id].reset(object);
        return *strings.back();
    }
    DataModel::Objects::CCaptureParam& AddParam(const std::string& id)
    {
        params.push_back(std::make_unique<DataModel::Objects::CCaptureParam>());
        // Set before the caller gets the param, so the limit already holds for its first value.
        params.back()->GetInfo().SetMax(1e15);
        auto* object = new Runtime::CDynamicObject();
        object->AddInterface<DataModel::ICaptureParam>(params.back().get(), 0);
        object->AddInterface<DataModel::IConstCaptureParam>(params.back().get(), 0);
        objects[id].reset(object);
        return *params.back();
    }
    Core::CEventProvider& AddEvent(const std::string& id)
    {
        events.push_back(std::make_unique<Core::CEventProvider>());
        auto* object = new Runtime::CDynamicObject();
        object->AddInterface<Core::IEventProvider>(events.back().get(), 0);
        objects[id].reset(object);
        return *events.back();
    }
    void AddAction(const std::string& id, DataModel::Objects::CAction& action)
    {
        auto* object = new Runtime::CDynamicObject();
        // The action stays the caller's and must live as long as it can be looked up here. It is
        // registered under its const interface, the same one SActionTestModel::Action asks for.
        object->AddInterface<DataModel::Objects::IConstAction>(&action, 0);
        objects[id].reset(object);
    }
};

} // namespace Velmo::Tests
