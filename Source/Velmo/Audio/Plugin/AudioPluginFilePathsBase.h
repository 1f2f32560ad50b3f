#pragma once

#include <initializer_list>

#include "Velmo/Audio/Plugin/AudioPluginDataPath.h"
#include "Velmo/Core/CharString.h"

namespace Velmo::Audio::Plugin
{

class IPackageInfo;

// IAudioPluginDataPath over sixteen texts, all empty until a derived class fills them in
// its constructor. Read-only afterwards.
class CAudioPluginFilePathsBase : public IAudioPluginDataPath
{
public:
    CAudioPluginFilePathsBase() = default;
    CAudioPluginFilePathsBase(const CAudioPluginFilePathsBase&) = delete;
    CAudioPluginFilePathsBase& operator=(const CAudioPluginFilePathsBase&) = delete;

    const char* GetModelFilePath() const override { return modelFile.GetCString(); }
    const char* GetSharedModelFilePath() const override { return sharedModelFile.GetCString(); }
    const char* GetGlobalModelFilePath() const override { return globalModelFile.GetCString(); }
    const char* GetManualFilePath() const override { return manualFile.GetCString(); }
    const char* GetAboutFilePath() const override { return aboutFile.GetCString(); }
    const char* GetDefaultSkinFilePath() const override { return defaultSkinFile.GetCString(); }
    const char* GetDataPath() const override { return dataFolder.GetCString(); }
    const char* GetFactoryPresetsPath() const override { return factoryPresetsFolder.GetCString(); }
    const char* GetFactorySkinsPath() const override { return factorySkinsFolder.GetCString(); }
    const char* GetLegalPath() const override { return legalFolder.GetCString(); }
    const char* GetGlobalSettingsFilePath() const override { return globalSettingsFile.GetCString(); }
    const char* GetUserDataPath() const override { return userDataFolder.GetCString(); }
    const char* GetUserDocumentsPath() const override { return userDocumentsFolder.GetCString(); }
    const char* GetUserPresetsPath() const override { return userPresetsFolder.GetCString(); }
    const char* GetUserSkinsPath() const override { return userSkinsFolder.GetCString(); }
    const char* GetPackageId() const override { return packageId.GetCString(); }

protected:
    // The package's vendor name; "Ostrand Audio" without a package or when it names none.
    static const char* VendorName(const IPackageInfo* package);
    // Takes over an array-new text handed out by the folder services (null gives "").
    static Core::CCharString AdoptText(char* text);
    // `base` with the non-empty `parts` appended as path components; the text is kept as built.
    static Core::CCharString JoinPath(const Core::CCharString& base, std::initializer_list<const char*> parts);
    // JoinPath, normalized and ending with one separator.
    static Core::CCharString FolderPath(const Core::CCharString& base, std::initializer_list<const char*> parts);
    // The factory paths below the data folder `data`, which is stored as given: the model,
    // manual and about files are appended to it as built; the legal, skins and presets
    // folders are normalized and end with one separator; the default skin file is appended
    // to the skins folder.
    void SetFactoryPaths(const Core::CCharString& data);

    Core::CCharString modelFile;
    Core::CCharString sharedModelFile;
    Core::CCharString globalModelFile;
    Core::CCharString manualFile;
    Core::CCharString aboutFile;
    Core::CCharString defaultSkinFile;
    Core::CCharString factorySkinsFolder;
    Core::CCharString factoryPresetsFolder;
    Core::CCharString dataFolder;
    Core::CCharString legalFolder;
    Core::CCharString globalSettingsFile;
    Core::CCharString userDataFolder;
    Core::CCharString userDocumentsFolder;
    Core::CCharString userPresetsFolder;
    Core::CCharString userSkinsFolder;
    Core::CCharString packageId;
};

} // namespace Velmo::Audio::Plugin
