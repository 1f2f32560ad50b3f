#pragma once

// Fixtures of the plug-in model tests: model files in a small text form that a stand-in
// loader reads into skin models, data paths into a temporary folder, and helpers to reach
// the models' params on the model thread.
//
// Model file lines: "id NAME" names the model; "param NAME DEFAULT" adds a persistent param
// (also a modification); "error" logs an error; "watch" keeps an object that counts the
// model's destruction.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/ModelFileLoader.h"
#include "Velmo/Audio/Plugin/AudioPluginDataPath.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

namespace Velmo::AppEngine
{
class ISkinModel;
}

namespace Velmo::Tests::PluginModel
{

// What the stand-in loaders saw.
struct SLoaderRecord
{
    std::atomic<int> modelFileLoads{0};
    std::atomic<int> pluginModelFileLoads{0};
    std::atomic<int> modelsDestroyed{0};
    std::thread::id lastThread;
    AppEngine::ISkinModel* lastShared = nullptr;
    AppEngine::ISkinModel* lastGlobal = nullptr;
    const Audio::Plugin::IPluginGUIConnections* lastConnections = nullptr;
    Core::ICommand* lastChanged = nullptr;
};

SLoaderRecord& LoaderRecord();
// Installs the stand-in loaders and clears the record; the destructor uninstalls them.
class CInstalledTestLoaders
{
public:
    CInstalledTestLoaders();
    ~CInstalledTestLoaders();
    CInstalledTestLoaders(const CInstalledTestLoaders&) = delete;
    CInstalledTestLoaders& operator=(const CInstalledTestLoaders&) = delete;
};

// Reads a model file of the form above into `model`; false when the file cannot be read.
bool ReadTestModelFile(const char* path, AppEngine::ISkinModel& model, Core::IMessageLog* log);

// A persistent param added the way the loader adds them (the model keeps it).
DataModel::Objects::CCaptureParam* AddTestParam(AppEngine::ISkinModel& model, const char* name, double defaultValue);
// The param registered under `name`, or null.
DataModel::ICaptureParam* FindParam(const AppEngine::ISkinModel* model, const char* name);

// Runs `work` on the model thread and waits.
void OnModelThread(const std::function<void()>& work);
double GetParamOnModelThread(const AppEngine::ISkinModel* model, const char* name);
void SetParamOnModelThread(const AppEngine::ISkinModel* model, const char* name, double value);

// Data paths of a plug-in: the model files in "<root>/data", the user data folder in the
// application data of the known-folder root, which the object redirects into "<root>/home"
// for its lifetime.
class CTestDataPaths : public Audio::Plugin::IAudioPluginDataPath
{
public:
    explicit CTestDataPaths(const CTemporaryFolder& root);
    ~CTestDataPaths() override;

    void WriteModelFile(const char* name, const std::string& content) const;

    const char* GetModelFilePath() const override { return modelFile.c_str(); }
    const char* GetSharedModelFilePath() const override { return sharedModelFile.c_str(); }
    const char* GetGlobalModelFilePath() const override { return globalModelFile.c_str(); }
    const char* GetManualFilePath() const override { return ""; }
    const char* GetAboutFilePath() const override { return ""; }
    const char* GetDefaultSkinFilePath() const override { return ""; }
    const char* GetDataPath() const override { return dataFolder.c_str(); }
    const char* GetFactoryPresetsPath() const override { return ""; }
    const char* GetFactorySkinsPath() const override { return ""; }
    const char* GetLegalPath() const override { return ""; }
    const char* GetGlobalSettingsFilePath() const override { return ""; }
    const char* GetUserDataPath() const override { return userDataFolder.c_str(); }
    const char* GetUserDocumentsPath() const override { return ""; }
    const char* GetUserPresetsPath() const override { return ""; }
    const char* GetUserSkinsPath() const override { return ""; }
    const char* GetPackageId() const override { return "test_package"; }

    std::string dataFolder;
    std::string modelFile;
    std::string sharedModelFile;
    std::string globalModelFile;
    std::string userDataFolder; // ends with '/'
};

} // namespace Velmo::Tests::PluginModel
