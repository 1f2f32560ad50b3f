/*
 * Checks the commands that connect objects by id once a model is complete. A command keeps the
 * dictionary, a target, a method of the target and an id; it looks the id up when it is executed
 * and hands the object found to the method. The first test queues commands in the factory and lets
 * BuildModel run them, the second executes them directly. The last test covers an earlier step,
 * where the pre-parse checks that links and connections have both their ids and records these as
 * required names.
 */
#include "Velmo/AppEngine/ModelFactory/ConnectCommands.h"

#include <gtest/gtest.h>

#include <string>

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CaptureString.h"

namespace
{

using namespace Velmo;
using AppEngine::CSkinModelFactory;

// Keeps the entries of one type and joins them with " | ", so that several messages would show up
// as a longer string and fail an exact comparison.
std::string ConnectLog(const CoreUtilities::CMemMessageLog& log, int type)
{
    std::string text;
    for (const auto& entry : log.GetEntries())
        if (entry.type == type)
            text += std::string(text.empty() ? "" : " | ") + entry.text.GetCString();
    return text;
}

// Has one method for each form a command can call: with a pointer, with a reference, and with a
// name and a reference. A param that is still null after the run means that nothing was connected.
struct STarget
{
    DataModel::IConstCaptureParam* param = nullptr;
    std::string name;
    void Connect(DataModel::IConstCaptureParam* found) { param = found; }
    void ConnectRef(DataModel::IConstCaptureParam& found) { param = &found; }
    void ConnectNamed(const char* alias, DataModel::IConstCaptureParam& found)
    {
        name = alias;
        param = &found;
    }
};

// The commands are queued while the dictionary is still empty, so they can only succeed if the
// lookup waits until BuildModel.
TEST(ConnectCommands, ResolveAtBuildTimeReportOnlyWhenMandatory)
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser(&log);
    AppEngine::CSkinModel model(nullptr, nullptr);
    // The texts about unknown ids come from the lookup in the model's dictionary, so the model
    // needs the log as well as the factory.
    model.SetMessageLog(&log);
    CSkinModelFactory factory(&log, &parser, &model, nullptr);
    using P = DataModel::IConstCaptureParam;
    STarget later, wrong, optional, byRef, named, unnamed;
    auto* objects = factory.GetObjectsDictionary();
    // The last argument says whether the object is mandatory. It decides if a failed lookup is
    // logged and fails the build.
    factory.AddLinkCommand(new AppEngine::TConnectCommand<STarget, P>(objects, &later, &STarget::Connect, "gain", true));
    factory.AddLinkCommand(new AppEngine::TConnectCommand<STarget, P>(objects, &wrong, &STarget::Connect, "title", true));
    // Nothing called "absent" is ever added. As the object is optional, the command neither logs
    // nor fails.
    factory.AddLinkCommand(
        new AppEngine::TConnectCommand<STarget, P>(objects, &optional, &STarget::Connect, "absent", false));
    factory.AddLinkCommand(
        new AppEngine::TConnectByRefCommand<STarget, P>(objects, &byRef, &STarget::ConnectRef, "gain"));
    // The target gets the alias "g" in place of the id that was looked up. Without an alias, as in
    // the next command, it gets the id "gain" itself.
    factory.AddLinkCommand(new AppEngine::TConnectByRefWithIdCommand<STarget, P>(objects, &named,
                                                                                 &STarget::ConnectNamed, "gain", "g"));
    factory.AddLinkCommand(new AppEngine::TConnectByRefWithIdCommand<STarget, P>(
        objects, &unnamed, &STarget::ConnectNamed, "gain", nullptr));

    // Defined after the commands, as a later element would be.
    ASSERT_TRUE(model.AddParam("gain", new DataModel::Objects::CCaptureParam(), nullptr, 1));
    // The id exists but belongs to a string, so a command that wants a param finds an object of
    // the wrong type.
    ASSERT_TRUE(model.AddString("title", new DataModel::Objects::CCaptureString(""), nullptr, 1));

    // One mandatory command fails and so does the build, but the rest still run: byRef, named and
    // unnamed were queued after the failing one and are connected all the same.
    EXPECT_FALSE(factory.BuildModel());
    EXPECT_NE(later.param, nullptr);
    EXPECT_EQ(wrong.param, nullptr);
    EXPECT_EQ(optional.param, nullptr);
    EXPECT_EQ(byRef.param, later.param);
    EXPECT_EQ(named.name, "g");
    EXPECT_EQ(unnamed.name, "gain");
    // A single message, from "title". The optional "absent" has left no trace.
    EXPECT_EQ(ConnectLog(log, 0), "title: Unknown read only parameter identifier (wrong object type).");
}

// A command by reference has no optional form, as it could not pass a missing object on. It fails
// and leaves the message to the lookup.
TEST(ConnectCommands, MissingByRefFailsWithTheLookupsMessage)
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinModel model(nullptr, nullptr);
    model.SetMessageLog(&log);
    STarget target;
    AppEngine::TConnectByRefCommand<STarget, DataModel::IConstCaptureParam> command(&model.GetObjects(), &target,
                                                                                   &STarget::ConnectRef, "x");
    EXPECT_FALSE(command.Execute());
    AppEngine::TConnectCommand<STarget, DataModel::IConstCaptureParam> noId(&model.GetObjects(), &target,
                                                                           &STarget::Connect, nullptr, true);
    // Without an id there is nothing to look up: the command fails even before a message is
    // written, and the log below still holds only the line about "x".
    EXPECT_FALSE(noId.Execute());
    EXPECT_EQ(ConnectLog(log, 0), "x: Unknown identifier (object does not exist).");
}

// A row expects either an error or two recorded ids. A null first marks the error rows.
struct SCheckCase
{
    const char* element;
    const char* error; // "" when the ids are recorded
    const char* first;
    const char* second;
};

// An attribute that is there but empty counts as missing. When both are missing, only "to" is
// reported.
TEST(ConnectCommands, LinkAndConnectionChecksNameTheMissingAttribute)
{
    // The last row shows that a multi link's list is split: "a;c" records "c" as a name of its
    // own.
    const SCheckCase cases[] = {
        {"<PARAM_LINK/>", "PARAM_LINK: invalid link, missing to attribute.", nullptr, nullptr},
        {"<CURVE_LINK from=\"a\"/>", "CURVE_LINK: invalid link, missing to attribute.", nullptr, nullptr},
        {"<STRING_LINK to=\"b\"/>", "STRING_LINK: invalid link, missing from attribute.", nullptr, nullptr},
        {"<PARAM_LINK from=\"a\" to=\"\"/>", "PARAM_LINK: invalid link, missing to attribute.", nullptr, nullptr},
        {"<PARAM_CONNECTION id1=\"a\"/>", "PARAM_CONNECTION: invalid connection, missing id2 attribute.", nullptr,
         nullptr},
        {"<PARAM_CONNECTION id2=\"b\"/>", "PARAM_CONNECTION: invalid connection, missing id1 attribute.", nullptr,
         nullptr},
        {"<PARAM_LINK from=\"a\" to=\"b\"/>", "", "a", "b"},
        {"<PARAM_CONNECTION id1=\"a\" id2=\"b\"/>", "", "a", "b"},
        {"<PARAM_MULTI_LINK from=\"a;c\" to=\"b\"/>", "", "c", "b"},
    };
    for (const SCheckCase& c : cases)
    {
        // Each row gets its own log and model, since messages and recorded names would otherwise
        // carry over to the next row.
        CoreUtilities::CMemMessageLog log;
        AppEngine::CSkinParser parser(&log);
        AppEngine::CSkinModel model(nullptr, nullptr);
        CSkinModelFactory factory(&log, &parser, &model, nullptr);
        Tests::CTemporaryFolder folder;
        folder.WriteFile("m.model", std::string("<MODEL>") + c.element + "</MODEL>");
        // The pre-parse pass reports but does not fail.
        EXPECT_TRUE(factory.PreParseModel((folder / "m.model").c_str())) << c.element;
        EXPECT_EQ(ConnectLog(log, 0), c.error) << c.element;
        if (c.first != nullptr)
        {
            EXPECT_TRUE(model.GetRequiredNames().IsExposed(c.first)) << c.element;
            EXPECT_TRUE(model.GetRequiredNames().IsExposed(c.second)) << c.element;
        }
        else
        {
            // Several of these rows do name "a". An incomplete link must not record the one id it
            // has, or it would cause an object to be made for nothing.
            EXPECT_FALSE(model.GetRequiredNames().IsExposed("a")) << c.element;
        }
    }
}

} // namespace
