/*
 * Scans a template once from left to right, copying literal stretches and offering each braced
 * token to the handler. Replacements go straight to the output and are not scanned again.
 */
#include "Velmo/DataModel/Objects/TextTemplate.h"

namespace Velmo::DataModel::Objects
{

void ExpandTextTemplate(const char* textTemplate, const TemplateTokenHandler& handler, Core::CCharString& out)
{
    const std::string_view text(textTemplate ? textTemplate : "");
    // Clears the output before the template is read, so the template must not point into it.
    out.Assign("");
    size_t literalStart = 0;
    size_t position = 0;
    for (;;)
    {
        const size_t open = text.find('{', position);
        if (open == std::string_view::npos)
            break;
        out.Append(text.data() + literalStart, int(open - literalStart));
        // "{{x}" gives "{x}": the scan resumes after both braces, and "x}" is plain text.
        if (open + 1 < text.size() && text[open + 1] == '{')
        {
            out.Append("{");
            literalStart = position = open + 2;
            continue;
        }
        // The first "}" ends the token, so "{a{b}" is one token.
        const size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos)
        {
            literalStart = open;
            break;
        }
        const std::string_view token = text.substr(open, close - open + 1);
        if (!handler || !handler(token, out))
            out.Append(token.data(), int(token.size()));
        literalStart = position = close + 1;
    }
    out.Append(text.data() + literalStart, int(text.size() - literalStart));
}

} // namespace Velmo::DataModel::Objects
