#pragma once

#include <list>
#include <memory>

#include "Velmo/AppEngine/Parser/ParsedTemplate.h"
#include "Velmo/Containers/NamedAttributes.h"

namespace Velmo::AppEngine
{

class CTemplateNode;
class CTemplateRootNode;

// The replay state of one recorded element: emits its start, replays its children depth
// first and emits its end, unless a child suspends at the inner-content point; then it waits
// for the next Run. Owns the chain of suspended children below it.
class CParsedTemplateNodeInstance
{
public:
    CParsedTemplateNodeInstance(IParserElementHandler& handler, const CTemplateNode& node);
    CParsedTemplateNodeInstance(const CParsedTemplateNodeInstance&) = delete;
    CParsedTemplateNodeInstance& operator=(const CParsedTemplateNodeInstance&) = delete;
    virtual ~CParsedTemplateNodeInstance() = default;
    // True when the element has been replayed completely.
    virtual bool Run(const Containers::IConstNamedAttributes& parameters);

protected:
    // Replays the remaining children until one suspends; true when none is suspended.
    bool RunChildren(const Containers::IConstNamedAttributes& parameters);

    IParserElementHandler& handler;
    const CTemplateNode& node;
    std::list<std::unique_ptr<CTemplateNode>>::const_iterator nextChild;
    std::unique_ptr<CParsedTemplateNodeInstance> currentChild;
    bool started = false;
};

// The inner-content point: emits nothing and finishes at the next Run.
class CParsedTemplateContentNodeInstance : public CParsedTemplateNodeInstance
{
public:
    using CParsedTemplateNodeInstance::CParsedTemplateNodeInstance;
    bool Run(const Containers::IConstNamedAttributes&) override { return true; }
};

// One use of a template: the root element itself is never emitted, only its content.
class CParsedTemplateRootNodeInstance : public CParsedTemplateNodeInstance, public IParsedTemplateInstance
{
public:
    CParsedTemplateRootNodeInstance(IParserElementHandler& handler, CTemplateRootNode& root,
                                    const Containers::IConstNamedAttributes& parameters);
    ~CParsedTemplateRootNodeInstance() override;

    bool Resume() override;
    void ExpandText(const char* text, char** out) const override;
    IParsedTemplate* GetTemplate() const override;

private:
    CTemplateRootNode& root;
    Containers::CNamedAttributes parameters;
};

} // namespace Velmo::AppEngine
