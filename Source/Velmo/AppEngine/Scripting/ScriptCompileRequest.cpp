/*
 * Turns one script compile into a flat string and back, and runs the decoded compile on an engine.
 * Encode writes the kind, the fresh-module flag, the module name, the sections and the recorded
 * includes in a fixed order, and Decode reads them in that same order, so the two must change
 * together. Compile then either feeds the sections to a script builder, whose includes are
 * answered from the record instead of the disk, or compiles the single section as a function. It
 * reports nothing back: script errors are discarded and its early returns are silent.
 */
#include "Velmo/AppEngine/Scripting/ScriptCompileRequest.h"

#include <angelscript.h>
#include <angelscript/scriptbuilder.h>

#include <cstdint>
#include <cstring>

namespace Velmo::AngelScriptEngine
{

namespace
{
namespace AS = AngelScript;

void DiscardMessage(const AS::asSMessageInfo*, void*) {}

void PutNumber(std::string& out, uint32_t value)
{
    // Raw bytes in the machine's own order, which CReader::Number copies back the same way; the
    // encoding suits only a reader of the same byte order.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutText(std::string& out, const std::string& text)
{
    PutNumber(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// Reads what PutNumber and PutText wrote. `at` never passes the end of the text, so the
// subtraction in the bounds checks cannot wrap. It keeps a reference, so the string must outlive
// the reader.
class CReader
{
public:
    explicit CReader(const std::string& text) : text(text) {}
    bool Number(uint32_t& value)
    {
        if (text.size() - at < sizeof value)
            return false;
        std::memcpy(&value, text.data() + at, sizeof value);
        at += sizeof value;
        return true;
    }
    bool Text(std::string& value)
    {
        uint32_t size = 0;
        // The length is checked against what is left before anything is copied: a length of 5 with
        // 3 bytes remaining fails.
        if (!Number(size) || text.size() - at < size)
            return false;
        value.assign(text, at, size);
        at += size;
        return true;
    }
    bool AtEnd() const { return at == text.size(); }

private:
    const std::string& text;
    std::size_t at = 0;
};

// The builder's includes as the host's callback answered them, in the same order.
struct SReplay
{
    const CScriptCompileRequest* request;
    std::size_t next;
};

int ReplayInclude(const char* include, const char* from, AS::CScriptBuilder* builder, void* state)
{
    auto* replay = static_cast<SReplay*>(state);
    if (replay->next >= replay->request->includes.size())
        return -1;
    // The position moves on before the section is added, because an include inside the added text
    // calls this function again and must find the next record.
    const CScriptCompileRequest::SInclude& found = replay->request->includes[replay->next++];
    if (found.include != (include != nullptr ? include : "") || found.from != (from != nullptr ? from : ""))
        return -1;
    if (!found.added)
        return -1;
    if (found.skipped)
        return 0;
    return builder->AddSectionFromMemory(found.resolved.c_str(), found.text.c_str(),
                                         static_cast<unsigned>(found.text.size()), 0);
}
} // namespace

void CScriptCompileRequest::Clear()
{
    kind = EKind::Build;
    module.clear();
    freshModule = false;
    sections.clear();
    includes.clear();
}

std::string CScriptCompileRequest::Encode() const
{
    std::string out;
    out += static_cast<char>(kind);
    out += freshModule ? '1' : '0';
    PutText(out, module);
    PutNumber(out, static_cast<uint32_t>(sections.size()));
    for (const SSection& section : sections)
    {
        PutText(out, section.name);
        PutText(out, section.text);
        // A negative offset survives the trip: -1 is written as 4294967295 and cast back to -1 by
        // Decode.
        PutNumber(out, static_cast<uint32_t>(section.lineOffset));
    }
    PutNumber(out, static_cast<uint32_t>(includes.size()));
    for (const SInclude& include : includes)
    {
        PutText(out, include.include);
        PutText(out, include.from);
        // Bit 0 is `added`, bit 1 is `skipped`: an include that was both is written as 3.
        PutNumber(out, (include.added ? 1u : 0u) | (include.skipped ? 2u : 0u));
        PutText(out, include.resolved);
        PutText(out, include.text);
    }
    return out;
}

// On false the fields read so far stay filled in, so the request must not be used.
bool CScriptCompileRequest::Decode(const std::string& encoded)
{
    Clear();
    if (encoded.size() < 2 || (encoded[0] != 'B' && encoded[0] != 'F'))
        return false;
    kind = static_cast<EKind>(encoded[0]);
    freshModule = encoded[1] == '1';
    const std::string rest = encoded.substr(2);
    CReader reader(rest);
    uint32_t count = 0;
    if (!reader.Text(module) || !reader.Number(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        SSection section;
        uint32_t offset = 0;
        if (!reader.Text(section.name) || !reader.Text(section.text) || !reader.Number(offset))
            return false;
        section.lineOffset = static_cast<int>(offset);
        sections.push_back(std::move(section));
    }
    if (!reader.Number(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        SInclude include;
        uint32_t added = 0;
        if (!reader.Text(include.include) || !reader.Text(include.from) || !reader.Number(added) ||
            !reader.Text(include.resolved) || !reader.Text(include.text))
            return false;
        include.added = (added & 1u) != 0;
        include.skipped = (added & 2u) != 0;
        includes.push_back(std::move(include));
    }
    // Leftover bytes are refused, and a function needs exactly one section, since Compile takes
    // the front one without looking.
    return reader.AtEnd() && (kind == EKind::Build || sections.size() == 1);
}

void CScriptCompileRequest::Compile(AS::asIScriptEngine* engine, const std::vector<std::string>& hostModules) const
{
    engine->SetMessageCallback(AS::asFUNCTION(DiscardMessage), nullptr, AS::asCALL_CDECL);
    engine->SetEngineProperty(AS::asEP_INIT_GLOBAL_VARS_AFTER_BUILD, 0);
    // The request's own module is kept, because a function may be compiled into it as it stands.
    for (const std::string& name : hostModules)
        if (name != module)
            engine->DiscardModule(name.c_str());
    if (kind == EKind::Build)
    {
        AS::CScriptBuilder builder;
        SReplay replay{this, 0};
        builder.SetIncludeCallback(ReplayInclude, &replay);
        if (builder.StartNewModule(engine, module.c_str()) < 0)
            return;
        for (const SSection& section : sections)
            builder.AddSectionFromMemory(section.name.c_str(), section.text.c_str(),
                                         static_cast<unsigned>(section.text.size()), section.lineOffset);
        builder.BuildModule();
        return;
    }
    AS::asIScriptModule* target =
        engine->GetModule(module.c_str(), freshModule ? AS::asGM_ALWAYS_CREATE : AS::asGM_ONLY_IF_EXISTS);
    if (target == nullptr)
        return;
    AS::asIScriptFunction* function = nullptr;
    const SSection& section = sections.front();
    // The zero flags leave the function out of the module, so the reference returned here is the
    // caller's to release.
    if (target->CompileFunction(section.name.c_str(), section.text.c_str(), section.lineOffset, 0, &function) >= 0 &&
        function != nullptr)
        function->Release();
}

} // namespace Velmo::AngelScriptEngine
