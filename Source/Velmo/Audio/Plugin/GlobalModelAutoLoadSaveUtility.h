#pragma once

#include "Velmo/Core/CharString.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Destroy.h"

namespace Velmo::AppEngine
{
class ISkinModel;
}

namespace Velmo::Audio::Plugin
{

// Keeps a global model's values in a state file across processes: restores them from the
// file when built, and rewrites the file on every change of the model. The file is XML with
// the root "Global" holding one child element named after the model (or, for a model
// without a name, after the state file name without its last extension).
// A missing or unreadable file leaves the model as it is; a failed save is retried at the
// next change.
//
// Thread rules: runs on the thread that fires the model's change event (the model thread).
// The model is not owned; the model keeps this object and destroys it with itself.
class CGlobalModelAutoLoadSaveUtility : public virtual Core::IDestroy
{
public:
    CGlobalModelAutoLoadSaveUtility(AppEngine::ISkinModel* model, const char* statePath);
    CGlobalModelAutoLoadSaveUtility(const CGlobalModelAutoLoadSaveUtility&) = delete;
    CGlobalModelAutoLoadSaveUtility& operator=(const CGlobalModelAutoLoadSaveUtility&) = delete;
    ~CGlobalModelAutoLoadSaveUtility() override;


private:
    void OnModelChanged();
    void Save();

    AppEngine::ISkinModel* model;
    bool dirty = false;
    Core::CCharString statePath;
    Core::CCharString objectName;
    Core::TCommand<CGlobalModelAutoLoadSaveUtility> listener;
};

} // namespace Velmo::Audio::Plugin
