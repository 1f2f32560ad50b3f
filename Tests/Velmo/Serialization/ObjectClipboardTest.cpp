/*
 * Checks copying objects to the clipboard and pasting them back through CObjectClipboard. An
 * object becomes a small XML document stored under a format name that is made of a fixed prefix, a
 * type in brackets and a name; lookups match these last two parts. Typed copies also store a class
 * id, from which an object can be created for a requested interface before its values are pasted
 * in. The fixture reaches the same clipboard directly as well, to list formats, read raw bytes and
 * plant data that CObjectClipboard wouldn't write. That clipboard is shared between the tests, so
 * each one starts by clearing it.
 */
#include "Velmo/Serialization/ObjectClipboard.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/ConstBuffer.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"
#include "Velmo/System/Clipboard.h"

namespace {

using Velmo::Core::CCharString;
using Velmo::Core::IConstBuffer;
using Velmo::Math::CConstantFunction;
using Velmo::Math::IFunction;
using Velmo::Serialization::CObjectClipboard;
using Velmo::Serialization::IReadDataStream;
using Velmo::Serialization::ISerializable;
using Velmo::Serialization::IWriteDataStream;
using Velmo::Serialization::MakeClipboardFormatName;
using Velmo::System::CClipboard;
using Velmo::System::IClipboard;

// A value that notes the context attribute it was written and read under.
class CGain : public ISerializable
{
public:
    explicit CGain(double value = 0) : value(value) {}

    bool Serialize(IWriteDataStream& stream) const override
    {
        // Noted before the write, so the context is recorded whatever WriteDouble returns.
        context = ContextOf(stream.GetContext());
        return stream.WriteDouble("gain", value);
    }
    bool DeSerialize(const IReadDataStream& stream) override
    {
        context = ContextOf(stream.GetContext());
        return stream.ReadDouble("gain", &value);
    }

    double value;
    // Mutable because Serialize is const but still has to leave its note here.
    mutable std::string context;

private:
    // The cast is unchecked, so a stream given to CGain must carry either null or a pointer to
    // IConstNamedAttributes. A null context and a missing attribute both give an empty string.
    static std::string ContextOf(const void* context)
    {
        const auto* attributes = static_cast<const Velmo::Containers::IConstNamedAttributes*>(context);
        const char* value = attributes != nullptr ? attributes->GetValue("ApplicativeContext") : nullptr;
        return value != nullptr ? value : "";
    }
};

std::string FormatName(const char* name, const char* type)
{
    CCharString format;
    EXPECT_TRUE(MakeClipboardFormatName(name, type, format));
    // Copied into a std::string, because the characters belong to the local format.
    return format.GetCString();
}

class ObjectClipboardTest : public testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs on leftovers of an
    // earlier one.
    void SetUp() override { ASSERT_TRUE(system->Clear()); }

    // Lists the names in the clipboard's own order, which the tests on several formats depend on.
    // The iterator is owned here, and the names are copied out of it.
    std::vector<std::string> Formats()
    {
        std::vector<std::string> names;
        std::unique_ptr<Velmo::Containers::IConstValueIterator<const char*>> formats(system->CreateFormatsIterator());
        for (formats->Begin(); !formats->IsAtEnd(); formats->Next())
            names.emplace_back(formats->GetValue());
        return names;
    }

    std::string Data(const std::string& format)
    {
        std::unique_ptr<IConstBuffer> buffer(system->GetData(format.c_str()));
        if (buffer == nullptr)
            return "<none>";
        // Built from pointer and size, so a trailing or embedded NUL stays in the result and can
        // be compared.
        return std::string(static_cast<const char*>(buffer->GetData()), std::size_t(buffer->GetSize()));
    }

    // Stores bytes without going through CObjectClipboard, so neither the name nor the content is
    // checked or completed. ASSERT_TRUE is allowed here because the function returns void.
    void Put(const std::string& bytes, const std::string& format)
    {
        ASSERT_TRUE(system->SetData(bytes.data(), int(bytes.size()), format.c_str()));
    }

    IClipboard* system = CClipboard::GetInstance();
    // Initialized from system, so it has to stay declared after it.
    CObjectClipboard clipboard{system};
};

TEST_F(ObjectClipboardTest, CopiesUnderTheFormatOfTypeAndName)
{
    ASSERT_TRUE(clipboard.CopyObject(CGain(0.5), "Gain", "param"));
    EXPECT_EQ(Formats(), std::vector<std::string>{"_OstrandAudio_-[param]-Gain"});

    // Null matches anything, while an empty string matches only an empty part: with "Gain" stored
    // under "param", a null type finds it and "" doesn't. Names are case-sensitive.
    struct
    {
        const char* name;
        const char* type;
        bool found;
    } const cases[] = {
        {"Gain", "param", true}, {"gain", "param", false}, {nullptr, "param", true},
        {nullptr, "curve", false}, {"Gain", nullptr, true},  {"Gain", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clipboard.HasObject(c.name, c.type), c.found)
            << (c.name ? c.name : "null") << " / " << (c.type ? c.type : "null");

    CGain pasted;
    ASSERT_TRUE(clipboard.PasteObject(pasted, "Gain", "param"));
    EXPECT_EQ(pasted.value, 0.5);
}

TEST_F(ObjectClipboardTest, DataIsCompactXmlWithItsTerminatingNul)
{
    // A null name leaves the last part of the format empty, so the format name ends right after
    // the separator.
    ASSERT_TRUE(clipboard.CopyObject(CGain(0.5), nullptr, "PluginParamsMap"));
    const std::string format = "_OstrandAudio_-[PluginParamsMap]-";
    ASSERT_EQ(Formats(), std::vector<std::string>{format});
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ClipboardData><Data gain=\"0.5\"/></ClipboardData>";
    // The stored size counts the NUL, one byte more than the text itself; adding '\0' to the
    // string makes the comparison cover it.
    EXPECT_EQ(Data(format), text + '\0');

    CGain pasted;
    ASSERT_TRUE(clipboard.PasteObject(pasted, nullptr, "PluginParamsMap"));
    EXPECT_EQ(pasted.value, 0.5);
}

TEST_F(ObjectClipboardTest, PastesTheFirstMatchingFormat)
{
    ASSERT_TRUE(clipboard.CopyObject(CGain(1), "First", "param"));
    // The second copy is added next to the first instead of replacing it, so two formats now share
    // the type "param".
    ASSERT_TRUE(clipboard.CopyObject(CGain(2), "Second", "param"));
    CGain pasted;
    // Without a name both formats qualify and the earlier one wins, giving 1. Naming "Second" on
    // its own is enough to reach the value 2.
    ASSERT_TRUE(clipboard.PasteObject(pasted, nullptr, "param"));
    EXPECT_EQ(pasted.value, 1);
    ASSERT_TRUE(clipboard.PasteObject(pasted, "Second", nullptr));
    EXPECT_EQ(pasted.value, 2);
    EXPECT_FALSE(clipboard.PasteObject(pasted, "Third", nullptr));
}

TEST_F(ObjectClipboardTest, TypedCopyIsFoundAndCreatedByInterface)
{
    ASSERT_TRUE(clipboard.CopyTypedObject(CConstantFunction(0.75), nullptr, "curve"));
    // With no name given, the typed copy uses the object's class id as the name.
    EXPECT_EQ(Formats(), std::vector<std::string>{std::string("_OstrandAudio_-[curve]-") + CConstantFunction::ClassId});
    EXPECT_NE(Data(Formats()[0]).find(std::string("DataType=\"") + CConstantFunction::ClassId + "\""), std::string::npos);

    // The stored name is the class id, yet asking by the interface id finds it, since
    // CConstantFunction can be created as an IFunction.
    EXPECT_TRUE(clipboard.HasObject(IFunction::InterfaceId, "curve"));
    EXPECT_TRUE(clipboard.HasObjectFor(IFunction::InterfaceId, "curve"));
    EXPECT_FALSE(clipboard.HasObjectFor(IFunction::InterfaceId, "surface"));
    EXPECT_FALSE(clipboard.HasObjectFor("{00000000-0000-0000-0000-000000000000}", "curve"));

    // The cast must fit the interface id that was requested. The caller owns the created object,
    // hence the unique_ptr.
    std::unique_ptr<IFunction> created(static_cast<IFunction*>(clipboard.CreateObjectFromClipboard(IFunction::InterfaceId, "curve")));
    ASSERT_NE(dynamic_cast<CConstantFunction*>(created.get()), nullptr);
    // Creating and filling are separate steps: the stored value is pasted into the new object
    // before it is evaluated.
    ASSERT_TRUE(clipboard.PasteObject(*created, IFunction::InterfaceId, "curve"));
    EXPECT_DOUBLE_EQ(created->Evaluate(0), 0.75);
}

TEST_F(ObjectClipboardTest, NamedByInterfaceTheStoredClassDecides)
{
    // The name is the interface id, so only the stored "DataType" tells the class.
    ASSERT_TRUE(clipboard.CopyTypedObject(CConstantFunction(3), IFunction::InterfaceId, "curve"));
    EXPECT_TRUE(clipboard.HasObjectFor(IFunction::InterfaceId, "curve"));
    std::unique_ptr<IFunction> created(static_cast<IFunction*>(clipboard.CreateObjectFromClipboard(IFunction::InterfaceId, "curve")));
    EXPECT_NE(dynamic_cast<CConstantFunction*>(created.get()), nullptr);

    // An untyped copy under that name has no class to offer.
    ASSERT_TRUE(system->Clear());
    ASSERT_TRUE(clipboard.CopyObject(CGain(1), IFunction::InterfaceId, "curve"));
    EXPECT_FALSE(clipboard.HasObjectFor(IFunction::InterfaceId, "curve"));
    EXPECT_EQ(clipboard.CreateObjectFromClipboard(IFunction::InterfaceId, "curve"), nullptr);
}

TEST_F(ObjectClipboardTest, ContextReachesTheObjects)
{
    Velmo::Containers::CNamedAttributes context;
    context.SetValue("ApplicativeContext", "CopyPreset");
    clipboard.SetContext(&context);
    // A named object instead of a temporary, because the context noted during the copy is read
    // from it afterwards.
    CGain copied(1);
    ASSERT_TRUE(clipboard.CopyObject(copied, "Gain", "param"));
    EXPECT_EQ(copied.context, "CopyPreset");
    CGain pasted;
    ASSERT_TRUE(clipboard.PasteObject(pasted, "Gain", "param"));
    EXPECT_EQ(pasted.context, "CopyPreset");
}

// A type holding the separator would be split elsewhere when read back, so it is refused
// both ways; names may hold it, since the name is everything after the first separator.
TEST_F(ObjectClipboardTest, SeparatorInATypeIsRefusedOnCopyAndPaste)
{
    EXPECT_FALSE(clipboard.CopyObject(CGain(1), "x", "a]-b"));
    EXPECT_TRUE(Formats().empty());
    // Starts non-empty, so finding it empty shows that a refused name also clears the output.
    CCharString format("kept");
    EXPECT_FALSE(MakeClipboardFormatName("x", "a]-b", format));
    EXPECT_TRUE(format.IsEmpty());

    // The same format name made of type "a" and name "b]-x" is found only by those.
    ASSERT_TRUE(clipboard.CopyObject(CGain(2), "b]-x", "a"));
    EXPECT_TRUE(clipboard.HasObject("b]-x", "a"));
    EXPECT_FALSE(clipboard.HasObject("x", "a]-b"));
    CGain pasted;
    EXPECT_FALSE(clipboard.PasteObject(pasted, nullptr, "a]-b"));
    EXPECT_FALSE(clipboard.HasObjectFor(IFunction::InterfaceId, "a]-b"));
    EXPECT_TRUE(clipboard.PasteObject(pasted, "b]-x", "a"));
    EXPECT_EQ(pasted.value, 2);
}

TEST_F(ObjectClipboardTest, SkipsFormatsOutsideTheScheme)
{
    // The document itself is good, as the paste at the end shows, so only the format names can be
    // the reason for the refusals.
    const std::string data = "<ClipboardData><Data gain=\"1\"/></ClipboardData>";
    // In turn: a cut-off prefix, a prefix with nothing after it, a type without its closing
    // separator, a prefix lacking its last dash, and an unrelated format.
    for (const char* format : {"_Ostrand", "_OstrandAudio_-", "_OstrandAudio_-[param", "_OstrandAudio_[param]-x", "text/plain"})
        Put(data, format);
    // Null for both parts accepts any format that follows the scheme, so a false result means that
    // none of the five does.
    EXPECT_FALSE(clipboard.HasObject(nullptr, nullptr));
    CGain pasted;
    EXPECT_FALSE(clipboard.PasteObject(pasted, nullptr, nullptr));

    // The prefix followed at once by the separator: empty type and name.
    Put(data, "_OstrandAudio_-[]-");
    EXPECT_TRUE(clipboard.HasObject("", ""));
    EXPECT_TRUE(clipboard.PasteObject(pasted, nullptr, ""));
    EXPECT_EQ(pasted.value, 1);
}

// Clipboard data comes from outside: whatever it holds, pasting fails cleanly.
TEST_F(ObjectClipboardTest, RefusesDataThatIsNotAnObjectDocument)
{
    // The format name is valid throughout, which leaves the content as the only thing that varies.
    const std::string format = FormatName(IFunction::InterfaceId, "curve");
    struct
    {
        std::string data;
        bool pastes; // the "Data" element is readable although the rest is wrong
    } const cases[] = {
        {std::string("<ClipboardData DataType=\"") + CConstantFunction::ClassId + "\"><Data value=\"1\"", false},
        {"<ClipboardData><Data value=\"1\"/></ClipboardData>", true},
        {"<ClipboardData DataType=\"{nope}\"><Data value=\"1\"/></ClipboardData>", true},
        {std::string("\0\0\0\xff", 4), false},
        {"<a>" + std::string(300, '<'), false},
        {[] {
             // Two thousand opened and never closed elements, to check that deep nesting is
             // refused as well.
             std::string deep;
             for (int i = 0; i < 2000; ++i)
                 deep += "<a>";
             return deep;
         }(),
         false},
        {std::string(1, '\0'), false},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(system->Clear());
        Put(c.data, format);
        // HasObject goes by the format name alone and so succeeds for each case. HasObjectFor also
        // needs a usable class id from the data, which none of the cases provides.
        EXPECT_TRUE(clipboard.HasObject(IFunction::InterfaceId, "curve"));
        EXPECT_FALSE(clipboard.HasObjectFor(IFunction::InterfaceId, "curve")) << c.data;
        EXPECT_EQ(clipboard.CreateObjectFromClipboard(IFunction::InterfaceId, "curve"), nullptr) << c.data;
        CConstantFunction pasted(5);
        // Pasting needs only a readable "Data" element and ignores the class id, so a missing or
        // unknown "DataType" doesn't stop it.
        EXPECT_EQ(clipboard.PasteObject(pasted, IFunction::InterfaceId, "curve"), c.pastes) << c.data;
    }

    // Without its NUL the text still parses, up to the length stored.
    ASSERT_TRUE(system->Clear());
    Put(std::string("<ClipboardData DataType=\"") + CConstantFunction::ClassId + "\"><Data value=\"1\"/></ClipboardData>",
        format);
    EXPECT_TRUE(clipboard.HasObjectFor(IFunction::InterfaceId, "curve"));
}

// The clipboard lists format names of at most 255 bytes; a longer one could be copied but
// never found again, so the copy is refused.
TEST_F(ObjectClipboardTest, RefusesFormatNamesTheClipboardCannotList)
{
    const std::string prefix = "_OstrandAudio_-[param]-";
    // The prefix with type "param" takes 23 bytes, so a limit of 255 leaves 232 for the name.
    const std::string longest(Velmo::Serialization::kMaxClipboardFormatNameLength - prefix.size(), 'n');
    ASSERT_TRUE(clipboard.CopyObject(CGain(4), longest.c_str(), "param"));
    EXPECT_EQ(Formats(), std::vector<std::string>{prefix + longest});
    CGain pasted;
    ASSERT_TRUE(clipboard.PasteObject(pasted, longest.c_str(), "param"));
    EXPECT_EQ(pasted.value, 4);

    // One byte over the limit. The copy is refused, and the format stored before remains the only
    // one.
    const std::string tooLong = longest + "n";
    EXPECT_FALSE(clipboard.CopyObject(CGain(5), tooLong.c_str(), "param"));
    EXPECT_EQ(Formats().size(), 1u);
}

TEST_F(ObjectClipboardTest, ClearEmptiesTheClipboard)
{
    ASSERT_TRUE(clipboard.CopyObject(CGain(1), "Gain", "param"));
    ASSERT_TRUE(clipboard.Clear());
    // With null for both parts any remaining object would match, so this covers the whole
    // clipboard and not just "Gain".
    EXPECT_FALSE(clipboard.HasObject(nullptr, nullptr));
}

} // namespace
