/*
 * Records elements as trees of nodes filed under a template id, deep-copies those trees, and
 * writes them to and reads them from data streams. BeginTemplate or AddTemplate files a root in
 * the map and pushes it on the stack. RecordStartElement then hangs each element under the node on
 * top of the stack and pushes it, RecordEndElement pops it, and EndTemplate pops the root. The map
 * owns the trees while the stack holds raw pointers into them, so starts and ends have to pair up,
 * and a template must stay in the map while it records.
 */
#include "Velmo/AppEngine/Parser/TemplateParser.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/Parser/AttributeWalk.h"
#include "Velmo/AppEngine/Parser/DefineParser.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Serialization/NamedAttributesSerializer.h"
#include "Velmo/Serialization/NamedValues.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::AppEngine
{

// --- CTemplateNode -------------------------------------------------------------------------

CTemplateNode::CTemplateNode(const char* name, const Containers::IConstNamedAttributes* source, bool contentNode)
    : name(name), contentNode(contentNode)
{
    // A null source leaves the attributes empty; nodes about to be read from a stream start that
    // way.
    if (source != nullptr)
        attributes.CopyFrom(*source);
}

// The returned reference stays valid when siblings are added, because the list holds pointers to
// separately allocated nodes. RecordStartElement relies on this when it puts the node's address on
// the stack.
CTemplateNode& CTemplateNode::AddChild(std::unique_ptr<CTemplateNode> child)
{
    children.push_back(std::move(child));
    return *children.back();
}

// Recurses once per level of the tree. Each copy is completed with its own children before it is
// appended, and the order of siblings is kept.
void CTemplateNode::CopyChildrenFrom(const CTemplateNode& source)
{
    for (const auto& child : source.children)
    {
        auto copy = std::make_unique<CTemplateNode>(child->GetName(), &child->attributes, child->contentNode);
        copy->CopyChildrenFrom(*child);
        children.push_back(std::move(copy));
    }
}

// --- CTemplateRootNode ---------------------------------------------------------------------

CTemplateRootNode::CTemplateRootNode(const char* id, const Containers::IConstNamedAttributes* defaults)
    : CTemplateNode(id, defaults, false)
{
    // The id already serves as the node's name. Left among the attributes, it would count as a
    // default parameter.
    GetAttributes().Remove("id");
}

// The clone takes its id from the name, as the attributes no longer hold it. Its instance count
// starts at 0 whatever the source's count is.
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

// Ownership passes to the caller: release() empties the map's pointer first, so that erasing the
// entry does not destroy the root.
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

// An id already present keeps its template. The result is then false and the root passed in is
// destroyed, so the caller must not use a pointer to it.
bool CTemplateParser::CTemplatesMap::Insert(const char* id, std::unique_ptr<CTemplateRootNode> root)
{
    return templates.emplace(id, std::move(root)).second;
}

// --- CTemplateParser -----------------------------------------------------------------------

CTemplateParser::CTemplateParser(const char* templateTag, const char* innerContentTag, Core::IMessageLog* log)
    : log(log), templateTag(templateTag), innerContentTag(innerContentTag)
{
}

// Without a log, a missing or taken id still gives true, although nothing was filed and the stack
// is unchanged. A caller that needs to know whether recording began has to ask IsRecording.
bool CTemplateParser::BeginTemplate(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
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
    // The stack is empty here when the matching BeginTemplate filed nothing.
    if (!stack.empty())
        stack.pop_back();
    // Lets the next template have an inner-content point of its own.
    innerContentSeen = false;
    return true;
}

void CTemplateParser::RecordStartElement(const char* name, const Containers::IConstNamedAttributes& attributes)
{
    // Counted before the check for an active recording, because RecordEndElement lowers the count
    // whether or not anything is recorded; both sides have to see the same tags.
    if (templateTag.GetLength() > 0 && std::strcmp(name, templateTag.GetCString()) == 0)
        ++nesting;
    if (stack.empty())
        return;
    CTemplateNode* parent = stack.back();
    bool content = false;
    // The inner-content tag counts only at nesting 0. Between the start and end of a nested
    // template tag the nesting is 1, so an inner-content tag there belongs to the nested template
    // and is recorded as an ordinary element. After that end the nesting is 0 again and the tag
    // can mark this template's own point.
    if (innerContentTag.GetLength() > 0 && nesting == 0 && std::strcmp(name, innerContentTag.GetCString()) == 0)
    {
        // A repeated tag is still recorded, but as an ordinary node, so recording marks one
        // content node at most until EndTemplate resets the flag.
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

// The pop comes before the tag is looked at, since RecordStartElement pushed a node for a nested
// template tag just as for other elements.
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
    // Taken before the move, which leaves root empty. The pointer is used only if Insert
    // succeeded, as a refused root is already destroyed.
    CTemplateRootNode* node = root.get();
    if (!templates.Insert(id, std::move(root)))
        return false;
    stack.push_back(node);
    return true;
}

void CTemplateParser::Clear()
{
    // The stack points into the trees that the next line destroys, so it may not outlive them.
    stack.clear();
    templates.Clear();
    nesting = 0;
    innerContentSeen = false;
}

// The source has to be a different parser, because Clear runs before it is read. Tags, log and
// recording state are not copied.
void CTemplateParser::CopyFrom(const CTemplateParser& source)
{
    Clear();
    for (const auto& [id, root] : source.templates.GetItems())
        templates.Insert(id.c_str(), root->Clone());
}

namespace
{
// Nesting of a template read back: as deep as the parser lets expanded content nest.
constexpr int kMaxReadDepth = 400;

// Builds the keys of numbered entries: "child" and 2 give "child2". Writer and reader both count
// from 0.
std::string Numbered(const char* prefix, int index)
{
    return prefix + std::to_string(index);
}
} // namespace

bool CTemplateNode::Serialize(Serialization::IWriteDataStream& stream) const
{
    // Each write stands to the left of "&& result", so a failed field does not keep the later
    // fields from being written.
    bool result = stream.WriteString("name", name.GetCString());
    const bool content = contentNode;
    result = stream.WriteBool("contentNode", content) && result;
    const Serialization::CNamedAttributesSerializer attributesForm(attributes);
    result = stream.WriteObject("attributes", attributesForm) && result;
    const std::int32_t count = static_cast<std::int32_t>(children.size());
    result = stream.WriteInt("childrenCount", count) && result;
    int index = 0;
    for (const auto& child : children)
        stream.WriteObject(Numbered("child", index++).c_str(), *child);
    return result;
}

bool CTemplateNode::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return ReadNode(stream, 0);
}

namespace
{
// Reads one child node with the depth it sits at.
class CChildReader : public virtual Serialization::IDeSerialize
{
public:
    CChildReader(CTemplateNode& node, int depth, bool (*read)(CTemplateNode&, const Serialization::IReadDataStream&, int))
        : node(node), depth(depth), read(read)
    {
    }
    bool DeSerialize(const Serialization::IReadDataStream& stream) override { return read(node, stream, depth); }

private:
    CTemplateNode& node;
    int depth;
    bool (*read)(CTemplateNode&, const Serialization::IReadDataStream&, int);
};
} // namespace

// Reads in the order Serialize writes. The node's own fields are all tried even after one fails,
// but a failure among them ends the read before the children.
bool CTemplateNode::ReadNode(const Serialization::IReadDataStream& stream, int depth)
{
    bool result = Serialization::Detail::ReadText(stream, "name", name);
    bool content = false;
    const bool contentRead = stream.ReadBool("contentNode", &content);
    if (contentRead)
        contentNode = content;
    result = contentRead && result;
    Serialization::CNamedAttributesDeSerializer attributesForm(attributes);
    result = stream.ReadObject("attributes", attributesForm) && result;
    std::int32_t count = 0;
    result = stream.ReadInt("childrenCount", &count) && result;
    if (!result || count <= 0)
        return result;
    // The root is read at depth 0 and its children at depth 1. A node at depth 400 that has
    // children is refused here, while one without children has already returned above. This bounds
    // the recursion whatever the stream contains.
    if (depth >= kMaxReadDepth)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "template '%s': recorded content nests too deep; its children are dropped",
                                     name.GetCString() != nullptr ? name.GetCString() : "");
        return false;
    }
    // ReadNode is private and CChildReader is no member of the class. A lambda written inside this
    // member function may call it, and having no captures it converts to the plain function
    // pointer the reader takes.
    auto readChild = [](CTemplateNode& node, const Serialization::IReadDataStream& from, int at) {
        return node.ReadNode(from, at);
    };
    // MaxSerializedItems bounds the loop when the stream states a larger count. A child that fails
    // is dropped and makes the result false, but the ones after it are still read.
    for (std::int32_t index = 0; index < count && index < MaxSerializedItems; ++index)
    {
        auto child = std::make_unique<CTemplateNode>("", nullptr, false);
        CChildReader reader(*child, depth + 1, readChild);
        if (stream.ReadObject(Numbered("child", index).c_str(), reader))
            children.push_back(std::move(child));
        else
            result = false;
    }
    return result;
}

// The numbering follows the iteration order of the unordered map, so an item's number says nothing
// about its template; the id stored with it does.
bool CTemplateParser::CTemplatesMap::Serialize(Serialization::IWriteDataStream& stream) const
{
    const std::int32_t count = static_cast<std::int32_t>(templates.size());
    const bool result = stream.WriteInt("itemsCount", count);
    int index = 0;
    for (const auto& [id, root] : templates)
    {
        const Serialization::TSerializableNamedPointer<CTemplateNode> item(id.c_str(), root.get());
        if (!stream.WriteObject(Numbered("item", index++).c_str(), item))
            return false;
    }
    return result;
}

// A failing item ends the read with false, but templates filed before it stay in the map. An id
// already in the map keeps its present template, because Insert refuses the one just read.
bool CTemplateParser::CTemplatesMap::DeSerialize(const Serialization::IReadDataStream& stream)
{
    std::int32_t count = 0;
    if (!stream.ReadInt("itemsCount", &count))
        return false;
    for (std::int32_t index = 0; index < count && index < MaxSerializedItems; ++index)
    {
        auto root = std::make_unique<CTemplateRootNode>("", nullptr);
        Serialization::TSerializableNamedPointer<CTemplateNode> item("", root.get());
        if (!stream.ReadObject(Numbered("item", index).c_str(), item))
            return false;
        // An item a partial stream left without an id files nothing.
        const char* id = item.name.GetCString();
        if (id != nullptr && *id != '\0')
            Insert(id, std::move(root));
    }
    return true;
}

} // namespace Velmo::AppEngine
