/*
 * Replays a recorded template into an element handler and can pause in the middle. The root
 * instance holds the parameters, and Resume runs its children; a node instance sends its start
 * tag, runs its children and sends its end tag. An unfinished child stays in currentChild and
 * makes each ancestor return false, so the next Resume continues down the same chain. Instances
 * refer to the template's nodes, so the template must outlive them.
 */
#include "Velmo/AppEngine/Parser/TemplateInstance.h"

#include <cstring>
#include <memory>

#include "Velmo/AppEngine/Parser/AttributeWalk.h"
#include "Velmo/AppEngine/Parser/ParserElementHandler.h"
#include "Velmo/AppEngine/Parser/TemplateParser.h"

namespace Velmo::AppEngine
{

CParsedTemplateNodeInstance::CParsedTemplateNodeInstance(IParserElementHandler& handler, const CTemplateNode& node)
    : handler(handler), node(node), nextChild(node.GetChildren().begin())
{
}

bool CParsedTemplateNodeInstance::RunChildren(const Containers::IConstNamedAttributes& parameters)
{
    // A child left suspended continues first; its later siblings wait until it has finished.
    if (currentChild && currentChild->Run(parameters))
        currentChild.reset();
    const auto end = node.GetChildren().end();
    while (nextChild != end && !currentChild)
    {
        CTemplateNode& child = **nextChild;
        // Advanced before the child runs, so that a resumed parent goes on with the next sibling.
        ++nextChild;
        currentChild.reset(child.Instantiate(parameters, handler));
    }
    return !currentChild;
}

bool CParsedTemplateNodeInstance::Run(const Containers::IConstNamedAttributes& parameters)
{
    // Keeps a resumed node from sending its start tag again.
    if (!started)
    {
        started = true;
        // Values are expanded into a copy, which leaves the recorded node unchanged for later
        // instances.
        Containers::CNamedAttributes attributes;
        Core::CCharString text;
        ForEachAttribute(node.GetAttributes(), [&](const char* name, const char* value) {
            text = value;
            parameters.ReplaceVariables(text, '$');
            attributes.SetValue(name, value == nullptr ? nullptr : text.GetCString());
        });
        handler.StartElement(node.GetName(), attributes);
    }
    if (!RunChildren(parameters))
        return false;
    handler.EndElement(node.GetName());
    return true;
}

CParsedTemplateRootNodeInstance::CParsedTemplateRootNodeInstance(IParserElementHandler& handler,
                                                                 CTemplateRootNode& root,
                                                                 const Containers::IConstNamedAttributes& given)
    : CParsedTemplateNodeInstance(handler, root), root(root), parameters(root.GetAttributes())
{
    // Given values are laid over the template's own attributes, which serve as defaults: size="10"
    // with a given 20 becomes 20.
    parameters.CopyFrom(given);
    root.InstanceCreated();
}

CParsedTemplateRootNodeInstance::~CParsedTemplateRootNodeInstance()
{
    // The suspended chain goes first: it still points into the template's nodes.
    currentChild.reset();
    root.InstanceDestroyed();
}

bool CParsedTemplateRootNodeInstance::Resume()
{
    return RunChildren(parameters);
}

void CParsedTemplateRootNodeInstance::ExpandText(const char* text, char** out) const
{
    Core::CCharString expanded(text);
    parameters.ReplaceVariables(expanded, '$');
    const std::size_t length = std::strlen(expanded.GetCString());
    *out = new char[length + 1];
    std::memcpy(*out, expanded.GetCString(), length + 1);
}

IParsedTemplate* CParsedTemplateRootNodeInstance::GetTemplate() const
{
    return &root;
}

// The nodes make the instances that run them.

CParsedTemplateNodeInstance* CTemplateNode::Instantiate(const Containers::IConstNamedAttributes& parameters,
                                                         IParserElementHandler& handler)
{
    // A content node suspends every ancestor until the next Resume.
    if (contentNode)
        return new CParsedTemplateContentNodeInstance(handler, *this);
    // Runs the node at once. Null means it has finished; an instance is returned only when it is
    // suspended, and the caller then owns it.
    auto instance = std::make_unique<CParsedTemplateNodeInstance>(handler, *this);
    if (instance->Run(parameters))
        return nullptr;
    return instance.release();
}

// Sends nothing to the handler until Resume is called.
IParsedTemplateInstance* CTemplateRootNode::CreateInstance(const Containers::IConstNamedAttributes& parameters,
                                                           IParserElementHandler& handler)
{
    return new CParsedTemplateRootNodeInstance(handler, *this, parameters);
}

} // namespace Velmo::AppEngine
