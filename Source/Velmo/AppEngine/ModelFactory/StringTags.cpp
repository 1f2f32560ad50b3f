// STRING, PROPERTY and the object-list tags (PERSISTENT_PARAMS, PERSISTENT_OBJECTS,
// EXPOSED_OBJECTS).

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/DataModel/Objects/CaptureCustomProperty.h"
#include "Velmo/DataModel/Objects/CaptureString.h"

namespace Velmo::AppEngine
{

// Turns string and property elements into objects registered in the skin model, and gathers the id
// lists of the persistent and exposed tags. The two creating handlers share one order: check the
// id, decide whether to build, read the attributes, register under the id, then apply the
// persistent and exposed settings. The list handlers create nothing; they add names to
// persistentNames or scriptFilter and return true.
bool CSkinModelFactory::StartString(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    if (ModelAttributes::IsEmptyText(id))
    {
        LogError("Cannot create string, id field is empty.");
        return false;
    }
    // Skipping counts as success, so an element that is not built here does not fail the load.
    if (!BuildsElementObject(id) || skinModel == nullptr)
        return true;
    auto* text = new DataModel::Objects::CCaptureString(nullptr);
    const bool result = ReadStringInfoAttributes(text->GetInfo(), attributes, nullptr);
    // Must follow the attribute read, which fills the info that the default comes from.
    text->SetValue(text->GetInfo().GetDefaultValue());
    // A refused registration (the dictionary reports it) fails the element.
    if (!skinModel->AddString(id, text, objectFilter, 1))
        return false;
    ProcessPersistentAndExposed(id, attributes);
    // False attributes fail the element, yet the string stays registered by then.
    return result;
}

bool CSkinModelFactory::StartProperty(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    if (ModelAttributes::IsEmptyText(id))
    {
        LogError("Cannot create property, id field is empty.");
        return false;
    }
    if (!BuildsElementObject(id) || skinModel == nullptr)
        return true;
    // Dereferences skinModel, so the null test above has to come first.
    auto* property = new DataModel::Objects::CCaptureCustomProperty(skinModel->GetPropertyInitializer());
    const bool result = ReadObjectInfoAttributes(property->GetInfo(), attributes, nullptr);
    if (!skinModel->AddCustomProperty(id, property, objectFilter, 1))
        return false;
    ProcessPersistentAndExposed(id, attributes);
    return result;
}

bool CSkinModelFactory::StartPersistentObjects(const Containers::IConstNamedAttributes& attributes)
{
    // "param_ids" (the older name) wins over "object_ids" when both are given.
    const char* params = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kParamIds);
    const char* objects = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kObjectIds);
    // The test is for null, not emptiness: param_ids="" with object_ids="a" still passes the empty
    // text.
    AddIdList(params != nullptr ? params : objects, &persistentNames);
    return true;
}

bool CSkinModelFactory::StartExposedObjects(const Containers::IConstNamedAttributes& attributes)
{
    // With preParsed set or no filter to fill, the list is ignored and the element still succeeds.
    if (!preParsed && scriptFilter != nullptr)
        AddIdList(ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kObjectIds), scriptFilter);
    return true;
}

} // namespace Velmo::AppEngine
