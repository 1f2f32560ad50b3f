/*
 * Gathers an element's id, the factory and its object filter once, so that later calls can build
 * an object's name and learn from an empty result that nothing is to be published.
 */
#include "Velmo/AppEngine/ModelFactory/ElementExposure.h"

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"

namespace Velmo::AppEngine
{

bool SElementExposure::Wants(const std::string& name) const
{
    return filter == nullptr || filter->Accepts(name.c_str());
}

ISkinModel* SElementExposure::SkinModel() const
{
    return factory->GetSkinModel();
}

std::string SElementExposure::SkinObjectName(const std::string& suffix) const
{
    // The null test must come before std::string(id), which is undefined for null. With id "knob"
    // and suffix "count" the name tested is "knob.count".
    if (id == nullptr || SkinModel() == nullptr)
        return {};
    std::string name = std::string(id) + "." + suffix;
    return Wants(name) ? name : std::string();
}

SElementExposure OpenElementExposure(CSkinModelFactory& factory, const Containers::IConstNamedAttributes& attributes)
{
    SElementExposure exposure;
    exposure.factory = &factory;
    exposure.filter = factory.GetObjectFilter();
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    if (id != nullptr && *id != '\0')
        exposure.id = id;
    return exposure;
}

} // namespace Velmo::AppEngine
