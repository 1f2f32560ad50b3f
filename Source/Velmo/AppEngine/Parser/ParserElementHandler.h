#pragma once

namespace Velmo::Containers
{
class INamedAttributes;
}

namespace Velmo::AppEngine
{

// Receives element events: from the XML reader and from replays of recorded skin content.
// The attributes may be rewritten in place by the receiver.
class IParserElementHandler
{
public:
    virtual bool StartElement(const char* name, Containers::INamedAttributes& attributes) = 0;
    virtual bool EndElement(const char* name) = 0;
    virtual ~IParserElementHandler() = default;
};

} // namespace Velmo::AppEngine
