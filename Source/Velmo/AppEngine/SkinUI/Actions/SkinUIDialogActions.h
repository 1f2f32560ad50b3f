#pragma once

// GUI actions that let the user pick a file or a folder through the window layer's dialogs and
// write the choice into model strings, with their factories. Paths read from model strings
// and paths chosen by the user both have to lie inside the action's root folders when it
// declares some; opening a dialog creates nothing on disk. GUI thread only.

#include <string>
#include <vector>

#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/AppEngine/SkinUI/Actions/SkinUIActions.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::AppEngine
{
class CSkinModelFactory;
}

namespace Velmo::AppEngine::GUIActions
{

// Common part of the dialog actions: the file path string, the root folders and their index
// param, and the result param (1 chosen, 0 cancelled or refused).
class CLaunchPathDialogActionBase : public CBaseCustomAction
{
public:
    explicit CLaunchPathDialogActionBase(const Containers::IConstNamedAttributes& attributes);
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;

protected:
    // Runs the dialog proposing `file` in `folder` (either may be empty); true with `chosen`
    // set when the user chose a path.
    virtual bool RunDialog(const std::string& file, const std::string& folder, std::string& chosen) = 0;
    // Whether a name from the file name string is proposed when the path gives none.
    virtual bool ProposesName() const { return false; }
    void LogError(const std::string& text) const;
    std::string Text(const UIAttributeTables::SAttributeRule& rule) const;

    Containers::CNamedAttributes attributes;
    std::vector<std::string> roots;
    DataModel::ICaptureString* pathString = nullptr;
    DataModel::ICaptureString* nameString = nullptr;
    DataModel::ICaptureParam* rootIndex = nullptr;
    DataModel::ICaptureParam* result = nullptr;
};

// Open and save dialogs: "file_types" (';' list of patterns, "*" when absent, shown as one
// filter; the save dialog's default extension is its first pattern), "title", "default_path"
// and "file_name_string_id" (the chosen file's name without extension). The chosen path is
// written relative to the root that holds it, with that root's index.
class CLaunchFileDialogAction : public CLaunchPathDialogActionBase
{
public:
    CLaunchFileDialogAction(const Containers::IConstNamedAttributes& attributes, bool save,
                            const std::string& filePathStringId, const std::string& fileTypes);

protected:
    bool RunDialog(const std::string& file, const std::string& folder, std::string& chosen) override;
    bool ProposesName() const override { return save; }

private:
    bool save;
    std::string fileTypes;
};

class CLaunchFileOpenDialogAction : public CLaunchFileDialogAction
{
public:
    CLaunchFileOpenDialogAction(const Containers::IConstNamedAttributes& attributes,
                                const std::string& filePathStringId, const std::string& fileTypes)
        : CLaunchFileDialogAction(attributes, false, filePathStringId, fileTypes)
    {
    }
};

class CLaunchFileSaveDialogAction : public CLaunchFileDialogAction
{
public:
    CLaunchFileSaveDialogAction(const Containers::IConstNamedAttributes& attributes,
                                const std::string& filePathStringId, const std::string& fileTypes)
        : CLaunchFileDialogAction(attributes, true, filePathStringId, fileTypes)
    {
    }
};

// The open and save factories: CreateAction reads the file path string id and the file types
// ("*" when absent) and hands them to DoCreateAction, which makes the factory's own action.
class CLaunchFileDialogActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;

protected:
    virtual CLaunchFileDialogAction* DoCreateAction(const Containers::IConstNamedAttributes& attributes,
                                                    const std::string& filePathStringId,
                                                    const std::string& fileTypes) = 0;
};

template <class Action>
class TLaunchFileDialogActionFactory : public CLaunchFileDialogActionFactory
{
public:
    ICustomActionFactory* Clone() const override { return new TLaunchFileDialogActionFactory; }

protected:
    CLaunchFileDialogAction* DoCreateAction(const Containers::IConstNamedAttributes& attributes,
                                            const std::string& filePathStringId, const std::string& fileTypes) override
    {
        return new Action(attributes, filePathStringId, fileTypes);
    }
};

class CLaunchFolderSelectDialogAction : public CLaunchPathDialogActionBase
{
public:
    explicit CLaunchFolderSelectDialogAction(const Containers::IConstNamedAttributes& attributes)
        : CLaunchPathDialogActionBase(attributes)
    {
    }

protected:
    bool RunDialog(const std::string& file, const std::string& folder, std::string& chosen) override;
};

// Loads or saves a model object through a file the user picks ("file_types", "title",
// "default_path"). The result param, when named, receives 1 only when the load or the save
// really succeeded (0 on cancel or failure); a failure is logged.
class CLaunchObjectFileDialogAction : public CObjectActionBase
{
public:
    CLaunchObjectFileDialogAction(const Containers::IConstNamedAttributes& attributes, bool save);
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;

private:
    bool save;
    DataModel::ICaptureParam* result = nullptr;
};

class CLaunchObjectLoadDialogAction : public CLaunchObjectFileDialogAction
{
public:
    explicit CLaunchObjectLoadDialogAction(const Containers::IConstNamedAttributes& attributes)
        : CLaunchObjectFileDialogAction(attributes, false)
    {
    }
};

class CLaunchObjectSaveDialogAction : public CLaunchObjectFileDialogAction
{
public:
    explicit CLaunchObjectSaveDialogAction(const Containers::IConstNamedAttributes& attributes)
        : CLaunchObjectFileDialogAction(attributes, true)
    {
    }
};

template <class Action>
class TDialogActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomActionFactory* Clone() const override { return new TDialogActionFactory; }
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override
    {
        return new Action(attributes);
    }
};

using CLaunchFileOpenDialogActionFactory = TLaunchFileDialogActionFactory<CLaunchFileOpenDialogAction>;
using CLaunchFileSaveDialogActionFactory = TLaunchFileDialogActionFactory<CLaunchFileSaveDialogAction>;
using CLaunchFolderSelectDialogActionFactory = TDialogActionFactory<CLaunchFolderSelectDialogAction>;
using CLaunchObjectLoadDialogActionFactory = TDialogActionFactory<CLaunchObjectLoadDialogAction>;
using CLaunchObjectSaveDialogActionFactory = TDialogActionFactory<CLaunchObjectSaveDialogAction>;

// Registers the dialog action factories, owned, under their type names.
void RegisterDialogActionFactories(CSkinModelFactory& factory);

} // namespace Velmo::AppEngine::GUIActions
