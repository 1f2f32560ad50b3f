#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "Velmo/AppEngine/Parser/ParsedTemplate.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Serialization/Serializable.h"

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::AppEngine
{

class CParsedTemplateNodeInstance;

// One recorded element: its name, its attributes exactly as written and its children.
// The content node marks the inner-content point of a template. Not copyable (CopyTree
// makes deep copies). Serialized as "name", "contentNode", "attributes", "childrenCount" and
// "child0", "child1" ... in the same form; the instance count is not written.
class CTemplateNode : public virtual Serialization::ISerializable
{
public:
    CTemplateNode(const char* name, const Containers::IConstNamedAttributes* attributes, bool contentNode);
    CTemplateNode(const CTemplateNode&) = delete;
    CTemplateNode& operator=(const CTemplateNode&) = delete;
    virtual ~CTemplateNode() = default;

    // Replays this element into `handler`: null when it was replayed completely, otherwise
    // the suspended instance (owned by the caller).
    virtual CParsedTemplateNodeInstance* Instantiate(const Containers::IConstNamedAttributes& parameters,
                                                     IParserElementHandler& handler);

    const char* GetName() const { return name.GetCString(); }
    const Containers::CNamedAttributes& GetAttributes() const { return attributes; }
    Containers::CNamedAttributes& GetAttributes() { return attributes; }
    bool IsContentNode() const { return contentNode; }
    const std::list<std::unique_ptr<CTemplateNode>>& GetChildren() const { return children; }
    CTemplateNode& AddChild(std::unique_ptr<CTemplateNode> child);
    // Deep copies of the children of `source` appended to this node.
    void CopyChildrenFrom(const CTemplateNode& source);

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    bool ReadNode(const Serialization::IReadDataStream& stream, int depth);

    Core::CCharString name;
    Containers::CNamedAttributes attributes;
    std::list<std::unique_ptr<CTemplateNode>> children;
    bool contentNode;
};

// The root of a recorded template: its name is the template id, its attributes the default
// parameters (never "id"). Counts its live instances.
class CTemplateRootNode : public CTemplateNode, public IParsedTemplate
{
public:
    CTemplateRootNode(const char* id, const Containers::IConstNamedAttributes* defaults);

    IParsedTemplateInstance* CreateInstance(const Containers::IConstNamedAttributes& parameters,
                                            IParserElementHandler& handler) override;
    std::uint32_t GetInstancesCount() const override { return instances; }

    // Kept by the root instances.
    void InstanceCreated() { ++instances; }
    void InstanceDestroyed() { --instances; }
    std::unique_ptr<CTemplateRootNode> Clone() const;

private:
    std::uint32_t instances = 0;
};

// The recorder of templates: records the elements handed to it under the root that
// BeginTemplate (or AddTemplate) files under an id. Used by the TEMPLATE directive, by
// REPEAT and by content recording, each with its own tags. One thread; not copyable.
class CTemplateParser
{
public:
    // Serialized as "itemsCount" and "item0", "item1" ... each with the template id as
    // "name" and the template as "value"; reading adds the templates whose ids it lacks.
    class CTemplatesMap : public IParsedTemplatesMap, public virtual Serialization::ISerializable
    {
    public:
        bool Serialize(Serialization::IWriteDataStream& stream) const override;
        bool DeSerialize(const Serialization::IReadDataStream& stream) override;
        IParsedTemplate* Find(const char* id) const override;
        IParsedTemplate* Remove(const char* id) override;
        CTemplateRootNode* FindRoot(const char* id) const;
        bool Insert(const char* id, std::unique_ptr<CTemplateRootNode> root);
        void Clear() { templates.clear(); }
        std::size_t GetCount() const { return templates.size(); }
        const std::unordered_map<std::string, std::unique_ptr<CTemplateRootNode>>& GetItems() const
        {
            return templates;
        }

    private:
        std::unordered_map<std::string, std::unique_ptr<CTemplateRootNode>> templates;
    };

    // `innerContentTag` null means none; the log may be null.
    CTemplateParser(const char* templateTag, const char* innerContentTag, Core::IMessageLog* log);
    CTemplateParser(const CTemplateParser&) = delete;
    CTemplateParser& operator=(const CTemplateParser&) = delete;
    virtual ~CTemplateParser() = default;

    // Reads "id" and files a new template, which then records; false (with a log) when the
    // id is missing or taken, and nothing is recorded.
    virtual bool BeginTemplate(const Containers::IConstNamedAttributes& attributes);
    virtual bool EndTemplate();
    virtual void RecordStartElement(const char* name, const Containers::IConstNamedAttributes& attributes);
    // Whether `name` is the template tag.
    virtual bool RecordEndElement(const char* name);
    virtual bool AddTemplate(const char* id, const Containers::IConstNamedAttributes& attributes);

    CTemplatesMap& GetTemplates() { return templates; }
    const CTemplatesMap& GetTemplates() const { return templates; }
    void Clear();
    // Clear, then deep copies of every template of `source`.
    void CopyFrom(const CTemplateParser& source);

    std::size_t GetRecordingStackSize() const { return stack.size(); }
    int GetNesting() const { return nesting; }
    bool IsRecording() const { return !stack.empty(); }

private:
    CTemplatesMap templates;
    Core::IMessageLog* log;
    std::deque<CTemplateNode*> stack;
    Core::CCharString templateTag;
    Core::CCharString innerContentTag;
    bool innerContentSeen = false;
    std::int32_t nesting = 0;
};

} // namespace Velmo::AppEngine
