/*
 * Stores plug-in attributes by name as one of four value types and hands them back by the same
 * type. A setter replaces whatever the name held, even a value of another type, and a getter fails
 * without touching its outputs when the name is absent or holds a different type. The message part
 * owns one such list for its whole life.
 */
#include "Platform/VST3/HostMessage.h"

#include <cstring>

namespace Velmo::Platform::VST3
{

using namespace Steinberg;

tresult CHostAttributeList::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (AnswerInterface<Vst::IAttributeList>(iid, this, obj) ||
        AnswerInterface<FUnknown>(iid, static_cast<Vst::IAttributeList*>(this), obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult CHostAttributeList::setInt(AttrID id, int64 value)
{
    if (!id)
        return kInvalidArgument;
    values[id] = value;
    return kResultOk;
}

tresult CHostAttributeList::getInt(AttrID id, int64& value)
{
    // A null id is turned into the not-found case here, because building the map's std::string key
    // from null is undefined.
    auto found = id ? values.find(id) : values.end();
    if (found == values.end() || !std::holds_alternative<int64>(found->second))
        return kResultFalse;
    value = std::get<int64>(found->second);
    return kResultOk;
}

tresult CHostAttributeList::setFloat(AttrID id, double value)
{
    if (!id)
        return kInvalidArgument;
    values[id] = value;
    return kResultOk;
}

tresult CHostAttributeList::getFloat(AttrID id, double& value)
{
    auto found = id ? values.find(id) : values.end();
    if (found == values.end() || !std::holds_alternative<double>(found->second))
        return kResultFalse;
    value = std::get<double>(found->second);
    return kResultOk;
}

tresult CHostAttributeList::setString(AttrID id, const TChar* string)
{
    if (!id || !string)
        return kInvalidArgument;
    std::u16string text;
    for (const TChar* c = string; *c; ++c)
    {
        // Tested before each append, so a string of exactly MaxValueBytes is accepted and the next
        // character refuses it. The scan therefore stops at the cap even if the terminator is far
        // away, and the old value stays in place.
        if (text.size() * sizeof(TChar) >= MaxValueBytes)
            return kInvalidArgument;
        text.push_back(*c);
    }
    values[id] = std::move(text);
    return kResultOk;
}

tresult CHostAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    auto found = id ? values.find(id) : values.end();
    if (found == values.end() || !std::holds_alternative<std::u16string>(found->second) || !string ||
        sizeInBytes < sizeof(TChar))
        return kResultFalse;
    const std::u16string& text = std::get<std::u16string>(found->second);
    // One character is set aside for the terminator. With sizeInBytes 8 and two-byte characters,
    // room is 3, so a five-character text is cut to three plus the zero, and the call still
    // reports kResultOk.
    const size_t room = sizeInBytes / sizeof(TChar) - 1;
    const size_t count = text.size() < room ? text.size() : room;
    std::memcpy(string, text.data(), count * sizeof(TChar));
    string[count] = 0;
    return kResultOk;
}

tresult CHostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    if (!id || (!data && sizeInBytes > 0) || sizeInBytes > MaxValueBytes)
        return kInvalidArgument;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Null data with size zero passes the check above and stores an empty value, which getBinary
    // later finds with size 0.
    values[id] = std::vector<unsigned char>(bytes, bytes + sizeInBytes);
    return kResultOk;
}

tresult CHostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    auto found = id ? values.find(id) : values.end();
    if (found == values.end() || !std::holds_alternative<std::vector<unsigned char>>(found->second))
        return kResultFalse;
    const auto& bytes = std::get<std::vector<unsigned char>>(found->second);
    // The caller gets a pointer into the stored vector, not a copy. It holds until this id is set
    // again or the list is destroyed.
    data = bytes.data();
    sizeInBytes = uint32(bytes.size());
    return kResultOk;
}

CHostMessage::CHostMessage() : attributes(new CHostAttributeList) {}

// Gives up the message's own reference instead of deleting, so a list that a plug-in has also
// referenced can outlive the message.
CHostMessage::~CHostMessage() { attributes->release(); }

tresult CHostMessage::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (AnswerInterface<Vst::IMessage>(iid, this, obj) ||
        AnswerInterface<FUnknown>(iid, static_cast<Vst::IMessage*>(this), obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

} // namespace Velmo::Platform::VST3
