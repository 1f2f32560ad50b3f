// GROUP: a model object gathering other objects under member names, filled when the model
// is built; a member id with "*" keeps every matching object of the model in the group.

#include <string>
#include <vector>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/ConnectCommands.h"
#include "Velmo/AppEngine/ModelFactory/ModelConnectors.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/DataModel/ObjectsGroup.h"

namespace Velmo::AppEngine
{

namespace
{

// The group as connect commands see it: a member arrives by reference under a name.
class CSkinObjectsGroup : public DataModel::CObjectsGroup
{
public:
    bool AddMember(const char* name, Runtime::IDynamicObject& object) { return AddObject(name, &object); }
};

} // namespace

bool CSkinModelFactory::StartGroup(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    if (ModelAttributes::IsEmptyText(id))
    {
        LogError("Cannot create group, id field is empty.");
        return false;
    }
    if (!BuildsElementObject(id) || skinModel == nullptr)
        return true;
    auto* group = new CSkinObjectsGroup();
    bool result = ReadObjectInfoAttributes(group->GetWritableInfo(), attributes, nullptr);
    const std::vector<std::string> ids =
        ModelAttributes::SplitList(ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kObjectIds));
    const std::vector<std::string> aliases =
        ModelAttributes::SplitList(ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kObjectAliases));
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        const char* alias = nullptr;
        if (i < aliases.size())
        {
            if (aliases[i].empty())
            {
                LogError("Cannot create group with empty alias.");
                result = false;
            }
            else
                alias = aliases[i].c_str();
        }
        if (ids[i].find('*') != std::string::npos)
        {
            // Members by pattern follow the model's dictionary from the link phase on.
            auto* listener = new CGroupModelListener(objects, group, ids[i].c_str(), alias);
            skinModel->AddDisconnect(listener, 1);
            AddLinkCommand(new Core::TReturnCommand<CGroupModelListener, bool>(listener, &CGroupModelListener::Connect));
            continue;
        }
        AddLinkCommand(new TConnectByRefWithIdCommand<CSkinObjectsGroup, Runtime::IDynamicObject, bool>(
            objects, group, &CSkinObjectsGroup::AddMember, ids[i].c_str(), alias));
    }
    // A refused registration (reported by the dictionary) fails the element.
    if (!skinModel->AddConnectedGroup(id, group, objectFilter, 1))
        return false;
    ProcessPersistentAndExposed(id, attributes);
    return result;
}

} // namespace Velmo::AppEngine
