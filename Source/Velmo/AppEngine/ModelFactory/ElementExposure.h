#pragma once

#include <string>

#include "Velmo/Containers/NamedAttributes.h"

namespace Velmo::AppEngine
{

class CSkinModelExposure;
class CSkinModelFactory;
class ISkinModel;

// Where an element's model objects go: its id, the object filter and the factory. `id` is
// null when the element has no id (or an empty one): it exposes nothing. It points into the
// element's attributes.
struct SElementExposure
{
    const char* id = nullptr;
    CSkinModelFactory* factory = nullptr;
    CSkinModelExposure* filter = nullptr;

    explicit operator bool() const { return id != nullptr; }
    // id + suffix.
    std::string Name(const char* suffix) const { return std::string(id) + suffix; }
    // True when no filter is set or the filter accepts `name`.
    bool Wants(const std::string& name) const;
    // The model of the skin that owns the element's widgets: an exposure holds on to them, so
    // it goes with them (a collection item's own model, whose names join its owner's).
    ISkinModel* SkinModel() const;
    // id + "." + suffix when there is an id, the skin model is set and the filter accepts
    // the name; "" otherwise.
    std::string SkinObjectName(const std::string& suffix) const;
};

// The opening of every exposure of an element: its id when not empty, with the filter of
// `factory`.
SElementExposure OpenElementExposure(CSkinModelFactory& factory, const Containers::IConstNamedAttributes& attributes);

} // namespace Velmo::AppEngine
