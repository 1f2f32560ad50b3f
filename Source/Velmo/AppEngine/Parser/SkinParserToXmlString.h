#pragma once

#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/Core/CharString.h"

namespace Velmo::AppEngine
{

// A skin parser that writes every element without a handler as XML text, after all the
// skin language's processing: directives act and disappear, variables, definitions and
// templates are applied. One start-tag line and one end-tag line per element.
class CSkinParserToXmlString : public CSkinParser
{
public:
    explicit CSkinParserToXmlString(Core::IMessageLog* log) : CSkinParser(log) {}

    const char* GetOutput() const { return output.GetCString(); }
    void ClearOutput() { output = ""; }

protected:
    bool DispatchStartElement(const char* name, const Containers::IConstNamedAttributes& attributes,
                              bool& handled) override;
    bool DispatchEndElement(const char* name, bool& handled) override;

private:
    Core::CCharString output;
};

} // namespace Velmo::AppEngine
