#pragma once

#include "Velmo/AppEngine/Parser/DefineParser.h"
#include "Velmo/AppEngine/Parser/TemplateParser.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/CharString.h"

namespace Velmo::AppEngine
{

// What a skin parser carries from element to element and, copied out with CreateContext,
// into a later parse: definitions (the base), templates, variables, the base directory
// (ending with '/') and the current file.
class CSkinParserContext : public CDefineParser
{
public:
    // Bits of CSkinParser::CreateContext.
    enum EContextFlags : int
    {
        ContextPaths = 1,
        ContextVariables = 2,
        ContextTemplates = 4,
        ContextDefines = 8,
        ContextAll = 15,
    };

    explicit CSkinParserContext(Core::IMessageLog* log)
        : CDefineParser(log), templates("TEMPLATE", "TEMPLATE_INNER_CONTENT", log)
    {
    }

    CTemplateParser templates;
    Containers::CNamedAttributes variables;
    Core::CCharString baseDirectory;
    Core::CCharString currentFile;
};

} // namespace Velmo::AppEngine
