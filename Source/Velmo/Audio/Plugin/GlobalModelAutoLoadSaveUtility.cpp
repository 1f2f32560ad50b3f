/*
 * Ties a model to one XML state file: the constructor loads the model and then listens for its
 * persistent changes, and each change marks the state dirty and saves at once. The model must
 * outlive this object, whose destructor detaches the listener from it.
 */
#include "Velmo/Audio/Plugin/GlobalModelAutoLoadSaveUtility.h"

#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Serialization/XmlDataObject.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::Audio::Plugin
{

namespace
{
constexpr char kGlobalModelRootName[] = "Global";
}

CGlobalModelAutoLoadSaveUtility::CGlobalModelAutoLoadSaveUtility(AppEngine::ISkinModel* model, const char* path)
    : model(model), statePath(path != nullptr ? path : ""), listener(this, &CGlobalModelAutoLoadSaveUtility::OnModelChanged)
{
    const char* name = model != nullptr ? model->GetId() : nullptr;
    if (name != nullptr && name[0] != '\0')
        objectName = name;
    else if (char* fileName = System::GetFileNameWithoutExtension(statePath.GetCString()))
        objectName = Core::CCharString(fileName, true);
    if (model == nullptr)
        return;

    Serialization::CXmlDataObject document(kGlobalModelRootName, Serialization::CXmlBaseDataObject::ModeAttributes);
    if (document.LoadFile(statePath.GetCString()))
        document.ReadObject(objectName.GetCString(), *model);
    // Attached after loading, so values restored from the file do not trigger a save through this
    // listener.
    model->GetPersistentChangeEvent().AddListener(listener);
}

CGlobalModelAutoLoadSaveUtility::~CGlobalModelAutoLoadSaveUtility()
{
    if (model != nullptr)
        model->GetPersistentChangeEvent().RemoveListener(listener);
}

void CGlobalModelAutoLoadSaveUtility::OnModelChanged()
{
    dirty = true;
    Save();
}

void CGlobalModelAutoLoadSaveUtility::Save()
{
    if (!dirty)
        return;
    dirty = false;
    Serialization::CXmlDataObject document(kGlobalModelRootName, Serialization::CXmlBaseDataObject::ModeAttributes);
    // The file is touched only once the model has been written into the document, so a failed
    // write leaves the previous file in place.
    if (document.WriteObject(objectName.GetCString(), *model))
        document.SaveFile(statePath.GetCString());
}

} // namespace Velmo::Audio::Plugin
