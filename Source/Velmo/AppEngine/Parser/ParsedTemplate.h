#pragma once

#include <cstdint>

namespace Velmo::Containers
{
class IConstNamedAttributes;
}

namespace Velmo::AppEngine
{

class IParserElementHandler;
class IParsedTemplate;

// One replay of a recorded piece of skin into an element handler. The replay stops at the
// template's inner-content point and goes on at the next Resume. Destroying an instance
// emits nothing more. The template must outlive its instances.
class IParsedTemplateInstance
{
public:
    // True when the whole template has been replayed; false when it stopped at the
    // inner-content point.
    virtual bool Resume() = 0;
    // `text` with the instance's parameter references ("$name$") replaced; `out` receives an
    // array-new text that the caller frees.
    virtual void ExpandText(const char* text, char** out) const = 0;
    virtual IParsedTemplate* GetTemplate() const = 0;
    virtual ~IParsedTemplateInstance() = default;
};

// A recorded piece of skin (a TEMPLATE body, a REPEAT body or recorded content).
class IParsedTemplate
{
public:
    // A new instance owned by the caller, with the template's default parameters overridden
    // by `parameters`; nothing is emitted until Resume.
    virtual IParsedTemplateInstance* CreateInstance(const Containers::IConstNamedAttributes& parameters,
                                                    IParserElementHandler& handler) = 0;
    // Instances of this template that exist now.
    virtual std::uint32_t GetInstancesCount() const = 0;
    virtual ~IParsedTemplate() = default;
};

// The templates of a recorder by id.
class IParsedTemplatesMap
{
public:
    // The template of that id (owned by the map), or null.
    virtual IParsedTemplate* Find(const char* id) const = 0;
    // Takes the template out of the map: the caller owns it. Null when there is none.
    virtual IParsedTemplate* Remove(const char* id) = 0;
    virtual ~IParsedTemplatesMap() = default;
};

} // namespace Velmo::AppEngine
