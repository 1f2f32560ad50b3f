// Feeds arbitrary text to CXmlDataObject::Parse, the reader of presets, settings files,
// state chunks and clipboard data. The first byte picks the layout mode. Whatever parses
// is then read through every reader under every name it holds (found with a parse of its
// own), copied, printed and parsed again, and written to.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <tinyxml2.h>

#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/Serialize.h"
#include "Velmo/Serialization/XmlDataObject.h"

using namespace Velmo::Serialization;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The names a stream over `element` may answer to: attributes, child element names and
// the children's "name" attributes.
std::vector<const char*> NamesOf(const tinyxml2::XMLElement* element)
{
    std::vector<const char*> names;
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
        names.push_back(a->Name());
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
    {
        names.push_back(child->Name());
        if (const char* name = child->Attribute("name"))
            names.push_back(name);
    }
    return names;
}

// Reads every value of the stream, and every nested object, walking a twin element.
class CReadEverything : public IDeSerialize
{
public:
    explicit CReadEverything(const tinyxml2::XMLElement* twin) : m_twin(twin) {}

    bool DeSerialize(const IReadDataStream& stream) override
    {
        for (const char* name : NamesOf(m_twin))
        {
            double d;
            float f;
            std::int64_t l;
            std::int32_t i;
            bool b;
            stream.ReadDouble(name, &d);
            stream.ReadFloat(name, &f);
            stream.ReadInt64(name, &l);
            stream.ReadInt(name, &i);
            stream.ReadBool(name, &b);
            char* text = nullptr;
            if (stream.ReadString(name, &text))
                delete[] text;
            void* data = nullptr;
            std::uint64_t size = 0;
            if (stream.ReadBinary(name, &data, &size))
                delete[] static_cast<char*>(data);
            std::int32_t size32 = 0;
            if (stream.ReadBinary(name, &data, &size32))
                delete[] static_cast<char*>(data);
            size = 0;
            if (stream.CopyBinary(name, nullptr, &size))
            {
                std::vector<char> buffer(size);
                Check(stream.CopyBinary(name, buffer.data(), &size));
            }
        }
        for (const tinyxml2::XMLElement* child = m_twin->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement())
        {
            CReadEverything nested(child);
            stream.ReadObject(child->Name(), nested);
            if (const char* name = child->Attribute("name"))
                stream.ReadObject(name, nested);
        }
        return true;
    }

private:
    const tinyxml2::XMLElement* m_twin;
};

std::unique_ptr<char[]> Print(const CXmlDataObject& object)
{
    char* text = nullptr;
    Check(object.ToString(&text));
    return std::unique_ptr<char[]>(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] % 4; // 3 stands for any mode outside 0..2
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    CXmlDataObject object("Dropped", mode);
    if (!object.Parse(text, length))
    {
        // A refused text leaves the document empty: nothing reads or writes.
        Check(Print(object)[0] == 0);
        Check(!object.HasValue("Dropped") && !object.WriteInt("velmo", 1));
        return 0;
    }

    tinyxml2::XMLDocument twin(true, tinyxml2::PRESERVE_WHITESPACE);
    twin.Parse(text, length);
    Check(!twin.Error() && twin.RootElement() != nullptr);
    CReadEverything reader(twin.RootElement());
    reader.DeSerialize(object);

    // What was read prints and parses back (a copy is made that way), so a document that
    // loads can be saved and loaded again. The texts may differ: the parser forgives some
    // markup (a lone '&', for one) that it then prints in another form.
    const std::unique_ptr<char[]> printed = Print(object);
    const CXmlDataObject copy(object);
    CXmlDataObject reparsed("Other", mode);
    Check(reparsed.Parse(printed.get(), static_cast<std::size_t>(-1)));

    // Writes on top of what was read.
    object.WriteString("velmo", "x");
    object.WriteDouble("velmo", 0.5);
    object.Remove("velmo");
    object.Clear();
    return 0;
}
