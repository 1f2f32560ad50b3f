#include "Velmo/AppEngine/Parser/TemplateParser.h"

#include <cstring>

#include "Velmo/AppEngine/Parser/AttributeWalk.h"
#include "Velmo/AppEngine/Parser/TemplateInstance.h"
#include "Velmo/Core/MessageLog.h"

namespace Velmo::AppEngine
{

// --- CTemplateNode -------------------------------------------------------------------------

CTemplateNode::CTemplateNode(const char* name, const Containers::IConstNamedAttributes* source, bool contentNode)
    : name(name), contentNode(contentNode)
{
    if (source != nullptr)
        attributes.CopyFrom(*source);
}

CTemplateNode& CTemplateNode::AddChild(std::unique_ptr<CTemplateNode> child)
{
    children.push_back(std::move(child));
    return *children.back();
}

void CTemplateNode::CopyChildrenFrom(const CTemplateNode& source)
{
    for (const auto& child : source.children)
    {
        auto copy = std::make_unique<CTemplateNode>(child->GetName(), &child->attributes, child->contentNode);
        copy->CopyChildrenFrom(*child);
        children.push_back(std::move(copy));
    }
}

CParsedTemplateNodeInstance* CTemplateNode::Instantiate(const Containers::IConstNamedAttributes& parameters,
                                                         IParserElementHandler& handler)
{
    // A content node suspends every ancestor until the next Resume.
    if (contentNode)
        return new CParsedTemplateContentNodeInstance(handler, *this);
    auto instance = std::make_unique<CParsedTemplateNodeInstance>(handler, *this);
    if (instance->Run(parameters))
        return nullptr;
    return instance.release();
}

// --- CTemplateRootNode ---------------------------------------------------------------------

CTemplateRootNode::CTemplateRootNode(const char* id, const Containers::IConstNamedAttributes* defaults)
    : CTemplateNode(id, defaults, false)
{
    GetAttributes().Remove("id");
}

IParsedTemplateInstance* CTemplateRootNode::CreateInstance(const Containers::IConstNamedAttributes& parameters,
                                                           IParserElementHandler& handler)
{
    return new CParsedTemplateRootNodeInstance(handler, *this, parameters);
}

std::unique_ptr<CTemplateRootNode> CTemplateRootNode::Clone() const
{
    auto copy = std::make_unique<CTemplateRootNode>(GetName(), &GetAttributes());
    copy->CopyChildrenFrom(*this);
    return copy;
}

// --- CTemplatesMap -------------------------------------------------------------------------

IParsedTemplate* CTemplateParser::CTemplatesMap::Find(const char* id) const
{
    return FindRoot(id);
}

CTemplateRootNode* CTemplateParser::CTemplatesMap::FindRoot(const char* id) const
{
    if (id == nullptr)
        return nullptr;
    const auto found = templates.find(id);
    return found == templates.end() ? nullptr : found->second.get();
}

IParsedTemplate* CTemplateParser::CTemplatesMap::Remove(const char* id)
{
    if (id == nullptr)
        return nullptr;
    const auto found = templates.find(id);
    if (found == templates.end())
        return nullptr;
    CTemplateRootNode* root = found->second.release();
    templates.erase(found);
    return root;
}

bool CTemplateParser::CTemplatesMap::Insert(const char* id, std::unique_ptr<CTemplateRootNode> root)
{
    return templates.emplace(id, std::move(root)).second;
}

// --- CTemplateParser -----------------------------------------------------------------------

CTemplateParser::CTemplateParser(const char* templateTag, const char* innerContentTag, Core::IMessageLog* log)
    : log(log), templateTag(templateTag), innerContentTag(innerContentTag)
{
}

bool CTemplateParser::BeginTemplate(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = attributes.GetValue("id");
    if (id == nullptr)
    {
        if (log == nullptr)
            return true;
        log->LogMessage(Core::IMessageLog::MessageError, "id attribute missing in template definition.", 0);
        return false;
    }
    if (AddTemplate(id, attributes))
        return true;
    if (log == nullptr)
        return true;
    std::string text = "'";
    text.append(id).append("': template already defined.");
    log->LogMessage(Core::IMessageLog::MessageError, text.c_str(), 0);
    return false;
}

bool CTemplateParser::EndTemplate()
{
    if (!stack.empty())
        stack.pop_back();
    innerContentSeen = false;
    return true;
}

void CTemplateParser::RecordStartElement(const char* name, const Containers::IConstNamedAttributes& attributes)
{
    if (templateTag.GetLength() > 0 && std::strcmp(name, templateTag.GetCString()) == 0)
        ++nesting;
    if (stack.empty())
        return;
    CTemplateNode* parent = stack.back();
    bool content = false;
    if (innerContentTag.GetLength() > 0 && nesting == 0 && std::strcmp(name, innerContentTag.GetCString()) == 0)
    {
        if (innerContentSeen)
        {
            if (log != nullptr)
            {
                std::string text = innerContentTag.GetCString();
                text.append(": cannot be used multiple times within a TEMPLATE");
                log->LogMessage(Core::IMessageLog::MessageWarning, text.c_str(), 0);
            }
        }
        else
        {
            content = true;
            innerContentSeen = true;
        }
    }
    CTemplateNode& node = parent->AddChild(std::make_unique<CTemplateNode>(name, &attributes, content));
    stack.push_back(&node);
}

bool CTemplateParser::RecordEndElement(const char* name)
{
    if (!stack.empty())
        stack.pop_back();
    if (templateTag.GetLength() > 0 && std::strcmp(name, templateTag.GetCString()) == 0)
    {
        --nesting;
        return true;
    }
    return false;
}

bool CTemplateParser::AddTemplate(const char* id, const Containers::IConstNamedAttributes& attributes)
{
    auto root = std::make_unique<CTemplateRootNode>(id, &attributes);
    CTemplateRootNode* node = root.get();
    if (!templates.Insert(id, std::move(root)))
        return false;
    stack.push_back(node);
    return true;
}

void CTemplateParser::Clear()
{
    stack.clear();
    templates.Clear();
    nesting = 0;
    innerContentSeen = false;
}

void CTemplateParser::CopyFrom(const CTemplateParser& source)
{
    Clear();
    for (const auto& [id, root] : source.templates.GetItems())
        templates.Insert(id.c_str(), root->Clone());
}

} // namespace Velmo::AppEngine
