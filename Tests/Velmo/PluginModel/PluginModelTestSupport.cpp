/*
 * Supplies the fake loading and the cross-thread access that the plug-in model tests build on.
 * Both loaders note their call in one static record and then hand the file to the same line
 * reader, which fills the model with params and kept objects. The param getters and setters run
 * their work on the model thread and block until it is done, so locals captured by reference stay
 * valid. Loaders and known-folder root are global settings: the two fixture classes set them on
 * construction and reset them on destruction.
 */
#include "PluginModelTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Platform/Shell/KnownFolders.h"
#include "Support/FunctionCommand.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Audio/Plugin/AudioPluginModel.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/DataModel/Objects/ModelObjectWrapper.h"

namespace Velmo::Tests::PluginModel
{

namespace
{

// Reports the end of its owner through a counter it only refers to, so the counter must outlive
// the model. The static loader record meets that.
class CDestroyCounter : public Core::IDestroy
{
public:
    explicit CDestroyCounter(std::atomic<int>& counter) : counter(counter) {}
    ~CDestroyCounter() override { ++counter; }

private:
    std::atomic<int>& counter;
};

// Counts before reading, so a load that fails on a missing file is counted as well.
bool LoadModel(const char* path, AppEngine::ISkinModel& model, Core::IMessageLog* log, AppEngine::ModelTagsCallback)
{
    SLoaderRecord& record = LoaderRecord();
    ++record.modelFileLoads;
    record.lastThread = std::this_thread::get_id();
    return ReadTestModelFile(path, model, log);
}

// Stores its pointer arguments without owning them, so a test can compare them with the objects it
// passed in but must not rely on them after those are gone.
bool LoadPluginModel(const char* path, AppEngine::ISkinModel& model,
                     const Audio::Plugin::IPluginGUIConnections* connections, Core::IMessageLog* log,
                     Core::ICommand* changed, Core::ICommand*, AppEngine::ISkinModel* sharedModel,
                     AppEngine::ISkinModel* globalModel, AppEngine::ModelTagsCallback)
{
    SLoaderRecord& record = LoaderRecord();
    ++record.pluginModelFileLoads;
    record.lastThread = std::this_thread::get_id();
    record.lastShared = sharedModel;
    record.lastGlobal = globalModel;
    record.lastConnections = connections;
    record.lastChanged = changed;
    return ReadTestModelFile(path, model, log);
}

} // namespace

SLoaderRecord& LoaderRecord()
{
    // Created on the first call and kept until the process ends, which lets counters inside it be
    // used by objects that die late.
    static SLoaderRecord record;
    return record;
}

CInstalledTestLoaders::CInstalledTestLoaders()
{
    // Cleared field by field, since the atomic members make the struct non-assignable, and before
    // the loaders go in, so no load is counted and then wiped.
    SLoaderRecord& record = LoaderRecord();
    record.modelFileLoads = 0;
    record.pluginModelFileLoads = 0;
    record.modelsDestroyed = 0;
    record.lastThread = {};
    record.lastShared = nullptr;
    record.lastGlobal = nullptr;
    record.lastConnections = nullptr;
    record.lastChanged = nullptr;
    AppEngine::SetModelFileLoaders(&LoadModel, &LoadPluginModel);
}

CInstalledTestLoaders::~CInstalledTestLoaders()
{
    AppEngine::SetModelFileLoaders(nullptr, nullptr);
}

// Takes one keyword per line and skips lines it does not know, blank ones included. An error line
// only writes to the log: the result is still true.
bool ReadTestModelFile(const char* path, AppEngine::ISkinModel& model, Core::IMessageLog* log)
{
    std::ifstream file(path);
    if (!file)
        return false;
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "id")
        {
            std::string id;
            words >> id;
            model.SetId(id.c_str());
        }
        else if (keyword == "param")
        {
            std::string name;
            // Stays 0 when the line has no number, as in "param gain".
            double defaultValue = 0;
            words >> name >> defaultValue;
            AddTestParam(model, name.c_str(), defaultValue);
        }
        else if (keyword == "error" && log != nullptr)
        {
            log->LogMessage(Core::IMessageLog::MessageError, "test model error", 0);
        }
        else if (keyword == "watch")
        {
            model.KeepObject(new CDestroyCounter(LoaderRecord().modelsDestroyed));
        }
    }
    return true;
}

// The object has to be in the model's collection before AddPersistentObject, which looks it up by
// name and refuses unknown ones. The last argument, true, makes changes raise the modification
// event too. The returned pointer is for use while the model lives.
DataModel::Objects::CCaptureParam* AddTestParam(AppEngine::ISkinModel& model, const char* name, double defaultValue)
{
    auto* param = new DataModel::Objects::CCaptureParam();
    param->GetInfo().SetName(name);
    param->GetInfo().SetMin(-100);
    param->GetInfo().SetMax(100);
    param->GetInfo().SetDefault(defaultValue);
    param->SetValue(defaultValue);
    DataModel::CModelObjectWrapper wrapper;
    EXPECT_TRUE(model.GetObjects().Add(name, wrapper.Wrap(static_cast<DataModel::ICaptureParam*>(param), 1), 1));
    EXPECT_TRUE(model.AddPersistentObject(name, nullptr, true));
    return param;
}

DataModel::ICaptureParam* FindParam(const AppEngine::ISkinModel* model, const char* name)
{
    if (model == nullptr)
        return nullptr;
    Runtime::IDynamicObject* object = model->GetObjects().Find(name);
    if (object == nullptr)
        return nullptr;
    return static_cast<DataModel::ICaptureParam*>(object->GetInterface(DataModel::InterfaceIds::CaptureParam));
}

// The local share keeps the model thread in existence for the call, and the command can live on
// the stack because the call waits for it. A failed assertion leaves only this function, so
// callers continue with the values they had.
void OnModelThread(const std::function<void()>& work)
{
    Audio::Plugin::CModelThreadShare share;
    CFunctionCommand command(work);
    ASSERT_TRUE(share.GetInstance()->InvokeAndWait(&command, 0));
}

double GetParamOnModelThread(const AppEngine::ISkinModel* model, const char* name)
{
    // Lies outside the -100 to 100 range of the test params, so a missing param cannot pass for a
    // real value.
    double value = -12345;
    OnModelThread([&] {
        if (DataModel::ICaptureParam* param = FindParam(model, name))
            value = param->GetValue();
    });
    return value;
}

void SetParamOnModelThread(const AppEngine::ISkinModel* model, const char* name, double value)
{
    OnModelThread([&] {
        DataModel::ICaptureParam* param = FindParam(model, name);
        // Leaves only the lambda on failure; the calling test goes on with the failure recorded.
        ASSERT_NE(param, nullptr) << name;
        param->SetValue(value);
    });
}

CTestDataPaths::CTestDataPaths(const CTemporaryFolder& root)
    : dataFolder(root / "data"),
      modelFile(root / "data/model.model"),
      sharedModelFile(root / "data/shared.model"),
      globalModelFile(root / "data/global.model")
{
    std::filesystem::create_directories(dataFolder);
    // Has to precede the folder query below, which would otherwise give the user's real
    // application data folder.
    Platform::SetKnownFoldersRoot((root / "home").c_str());
    std::string appData;
    EXPECT_TRUE(Platform::GetKnownFolderPath(Platform::EKnownFolder::AppData, true, appData));
    userDataFolder = appData + "/Test Vendor/Test Plugin/";
}

CTestDataPaths::~CTestDataPaths()
{
    Platform::SetKnownFoldersRoot(nullptr);
}

// Replaces the content of an existing file, so a test can write a model again under the same name.
void CTestDataPaths::WriteModelFile(const char* name, const std::string& content) const
{
    std::ofstream file(dataFolder + "/" + name);
    file << content;
}

} // namespace Velmo::Tests::PluginModel
