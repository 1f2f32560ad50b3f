#pragma once

#include <string>
#include <vector>

#include "Velmo/AppEngine/Actions/PCADataPropertyValue.h"
#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::DataModel
{
class ICollection;
}

namespace Velmo::AppEngine::ModelActions
{

// "PCAnalyze": reads one number per variable from each item file (XML attributes named by
// "param_paths"), turns them into the positions of the params of "param_ids", analyses the
// items and publishes the model into a custom property, with the accuracy, the items' map
// coordinates and the accepted files. The files come from a collection of paths or from a walk
// of the root folders, which follows no links to folders and goes at most 32 levels deep.
// Runs within Execute on the model's thread. Not copyable.
class CPCAnalyzeAction : public CBaseCustomAction
{
public:
    struct SConfig
    {
        std::string wildcardsStringId, wildcards, ioFilesCollectionId, paramPaths, paramIds;
        std::vector<std::string> roots;
        std::string resultsCollectionId, propertyId, resultsStringId, accuracyParamId, currentFilePathStringId;
    };
    static constexpr int MaxFolderDepth = 32;

    explicit CPCAnalyzeAction(SConfig config) : config(std::move(config)) {}
    CPCAnalyzeAction(const CPCAnalyzeAction&) = delete;
    CPCAnalyzeAction& operator=(const CPCAnalyzeAction&) = delete;

    // True when the property was found.
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;

    const CPCADataPropertyValue& GetModel() const { return model; }

private:
    void ReadItemFile(const char* folder, const std::string& path);
    void ScanFolder(const std::string& folder, const std::string& relative, int depth);

    SConfig config;
    std::string wildcards;
    DataModel::IConstCaptureString* wildcardsString = nullptr;
    std::vector<DataModel::IConstCaptureParam*> params;
    DataModel::ICollection* ioFiles = nullptr;
    DataModel::ICaptureCustomProperty* property = nullptr;
    DataModel::ICaptureString* resultsString = nullptr;
    DataModel::ICaptureString* currentFilePath = nullptr;
    DataModel::ICaptureParam* accuracy = nullptr;
    DataModel::ICollection* resultsCollection = nullptr;
    std::vector<std::string> names, paths, fullPaths;
    CPCADataPropertyValue model;
};

class CPCAnalyzeActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomActionFactory* Clone() const override { return new CPCAnalyzeActionFactory(); }
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

} // namespace Velmo::AppEngine::ModelActions
