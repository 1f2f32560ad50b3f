#pragma once

namespace Velmo::Audio::Plugin
{

// The files and folders a plug-in reads and writes, fixed when the object is built. Folder
// paths end with one separator, except the data folder; file paths and the package id do
// not. Every text stays valid for the object's life; getters may be called from any thread.
class IAudioPluginDataPath
{
public:
    virtual const char* GetModelFilePath() const = 0;
    virtual const char* GetSharedModelFilePath() const = 0;
    virtual const char* GetGlobalModelFilePath() const = 0;
    virtual const char* GetManualFilePath() const = 0;
    virtual const char* GetAboutFilePath() const = 0;
    virtual const char* GetDefaultSkinFilePath() const = 0;
    // The factory data folder (resources).
    virtual const char* GetDataPath() const = 0;
    virtual const char* GetFactoryPresetsPath() const = 0;
    virtual const char* GetFactorySkinsPath() const = 0;
    virtual const char* GetLegalPath() const = 0;
    virtual const char* GetGlobalSettingsFilePath() const = 0;
    // The settings folder below the user's application data.
    virtual const char* GetUserDataPath() const = 0;
    // The user's own files below the documents folder.
    virtual const char* GetUserDocumentsPath() const = 0;
    virtual const char* GetUserPresetsPath() const = 0;
    virtual const char* GetUserSkinsPath() const = 0;
    // A name unique to the package, used to name shared data.
    virtual const char* GetPackageId() const = 0;
    virtual ~IAudioPluginDataPath() = default;
};

} // namespace Velmo::Audio::Plugin
