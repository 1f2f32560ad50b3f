#pragma once

// A skin parser that writes every element without a handler into a compact trace, with its
// attributes sorted, and a log that reads back as one line per message.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Shell/KnownFolders.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/Parser/AttributeWalk.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace Velmo::Tests
{

class CTracingSkinParser : public AppEngine::CSkinParser
{
public:
    using CSkinParser::CSkinParser;
    std::string trace;

protected:
    bool DispatchStartElement(const char* name, const Containers::IConstNamedAttributes& attributes,
                              bool& handled) override
    {
        const bool result = CSkinParser::DispatchStartElement(name, attributes, handled);
        if (handled)
            return result;
        std::vector<std::pair<std::string, std::string>> pairs;
        AppEngine::ForEachAttribute(attributes, [&](const char* n, const char* v) {
            pairs.emplace_back(n, v == nullptr ? "(null)" : v);
        });
        std::sort(pairs.begin(), pairs.end());
        Add(name);
        if (!pairs.empty())
        {
            trace += "(";
            for (std::size_t i = 0; i < pairs.size(); ++i)
                trace += (i > 0 ? "," : "") + pairs[i].first + "=" + pairs[i].second;
            trace += ")";
        }
        return result;
    }
    bool DispatchEndElement(const char* name, bool& handled) override
    {
        const bool result = CSkinParser::DispatchEndElement(name, handled);
        if (!handled)
            Add((std::string("/") + name).c_str());
        return result;
    }

private:
    void Add(const char* text)
    {
        if (!trace.empty())
            trace += " ";
        trace += text;
    }
};

// "E:", "W:" or "I:" and the text of every message, joined by " | ".
inline std::string LogText(const CoreUtilities::CMemMessageLog& log)
{
    std::string text;
    for (const auto& entry : log.GetEntries())
    {
        if (!text.empty())
            text += " | ";
        text += entry.type == 0 ? "E:" : entry.type == 1 ? "W:" : "I:";
        text += entry.text.GetCString();
    }
    return text;
}

// Known folders below a temporary home while it lives.
class CTemporaryKnownFolders
{
public:
    CTemporaryKnownFolders() { Platform::SetKnownFoldersRoot(home.Path().c_str()); }
    ~CTemporaryKnownFolders() { Platform::SetKnownFoldersRoot(nullptr); }
    CTemporaryKnownFolders(const CTemporaryKnownFolders&) = delete;
    CTemporaryKnownFolders& operator=(const CTemporaryKnownFolders&) = delete;
    CTemporaryFolder home;
};

} // namespace Velmo::Tests
