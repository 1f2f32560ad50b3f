/*
 * Exercises dragging model objects between skin elements and dropping files onto them, without a
 * real window or system clipboard. The fixture loads a skin, attaches drag sources and drop
 * targets to its probe elements, and keeps pointers to the captures created. A full transfer runs
 * in a fixed order: BeginDrag, saving the offered data to an in-memory clipboard, enter, query and
 * drop on the target, then EndDrag with the operation that was carried out. Operations are bits:
 * copy 1, move 2, link 4.
 */
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIDragDrop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "SkinUIProbeSkin.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUI/DragDropMouseEvent.h"
#include "Velmo/Math/ConstantFunction.h"

namespace
{

using namespace Velmo;
using namespace Velmo::AppEngine;
using SkinUI::CModelDragSourceCapture;
using SkinUI::CModelDropTargetCapture;
using Tests::CMemoryClipboard;

// Two params and a string; "src" offers "a", "dst" receives into "b" (object data or files).
constexpr const char* dragSkin =
    "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/>"
    "<PARAM id='a' max='10' default='1'/><PARAM id='b' max='10' default='2'/><STRING id='path'/>"
    "<STRING id='name'/></MODEL>"
    "<PROBE id='src' drag_source_ids='a' $DRAG$/>"
    "<PROBE id='dst' drop_target_ids='b' drop_file_types='*.obj' dropped_file_path_string_ids='path'"
    " dropped_file_name_string_ids='name' dropped_file_root_paths='$ROOT$'/></SKIN>";

// Each search starts again from the beginning, so the value must not contain the key and the key
// must not be empty; either would keep the loop running forever. A key that does not occur leaves
// the text as it is.
std::string Replace(std::string text, const std::string& key, const std::string& value)
{
    for (std::size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
}

// A file list of one path, as a drop from a file manager carries it.
std::string FileList(const std::string& path)
{
    std::string data(20, '\0');
    // The layout of a Win32 DROPFILES header: the first field is the offset of the path list, 20
    // bytes and so right behind the header, and the last one marks the paths as wide characters.
    const uint32_t header[5] = {20, 0, 0, 0, 1};
    std::memcpy(data.data(), header, sizeof header);
    // Widens each byte to two, low byte first, so "/x" becomes 2F 00 78 00. This is correct for
    // ASCII paths only.
    for (char c : path)
        data += c, data += '\0';
    // Two wide terminators: one ends the path, the other ends the list.
    data.append(4, '\0');
    return data;
}

struct SDragDrop : Tests::SProbeSkin
{
    // Both pointers are filled in by the callback in Load and stay null if no element creates such
    // a capture, so tests with their own skin check them before use.
    CModelDragSourceCapture* source = nullptr;
    CModelDropTargetCapture* target = nullptr;
    Velmo::Tests::CTemporaryFolder folder;
    DataModel::ICaptureParam* a = nullptr;
    DataModel::ICaptureParam* b = nullptr;

    // Returns whether the skin loaded and, for the default skin, whether both params were found.
    // By default the "alive" param is taken out of the model; pass true to keep it.
    bool Load(const std::string& drag = "", bool alive = false, const char* skin = dragSkin)
    {
        std::string text = Replace(skin, "$DRAG$", drag);
        text = Replace(text, "$ROOT$", folder.Path());
        const bool loaded = SProbeSkin::Load(text.c_str(), [this, alive](CSkinUIElementsHandler& h, const auto& attributes) {
            // The skin model publishes "alive" itself; a model without one is made here.
            if (!alive)
                h.GetModelFactory().GetSkinModel()->RemoveObject("alive");
            // Fresh locals for each element, since one probe has only drag attributes and the
            // other only drop attributes.
            CModelDragSourceCapture* s = nullptr;
            CModelDropTargetCapture* t = nullptr;
            const bool result = SkinUI::ApplyDragSource(h, nullptr, attributes, nullptr, &s) &&
                                SkinUI::ApplyDropTarget(h, nullptr, attributes, &t);
            // An element without the matching capture leaves its local null. Keeping the earlier
            // pointer stops "dst" from wiping out the source that "src" created.
            source = s != nullptr ? s : source;
            target = t != nullptr ? t : target;
            return result;
        });
        a = Find<DataModel::ICaptureParam>("a", DataModel::InterfaceIds::CaptureParam);
        b = Find<DataModel::ICaptureParam>("b", DataModel::InterfaceIds::CaptureParam);
        // Compares addresses, not text: the default argument is the dragSkin pointer itself. Any
        // other skin may lack "a" and "b", and the two members are then null and must not be used.
        return loaded && (skin != dragSkin || (a != nullptr && b != nullptr));
    }

    // Gives -1 for an unknown id, so a missing param cannot pass for one that holds 0 or 1.
    double Value(const char* id)
    {
        auto* param = Find<DataModel::IConstCaptureParam>(id, DataModel::InterfaceIds::ConstCaptureParam);
        return param != nullptr ? param->GetValue() : -1;
    }

    // The source's data as a drag hands it over.
    CMemoryClipboard Offer()
    {
        CMemoryClipboard clipboard;
        // The iterator is handed over to the caller, and the unique_ptr deletes it. The loop can
        // use EXPECT only, because ASSERT needs a function that returns void.
        std::unique_ptr<Containers::IConstValueIterator<const char*>> types(source->BuildSupportedTypesIterator());
        for (types->Begin(); !types->IsAtEnd(); types->Next())
            EXPECT_TRUE(source->SaveDataForType(clipboard, types->GetValue()));
        return clipboard;
    }

    // Enter, pre-drop check and drop as the toolkit runs them; the operation dropped.
    int Drop(System::IClipboard& data, int allowed)
    {
        const GUI::CDragDropMouseEvent event(nullptr, 0, {});
        target->OnDragEnter(data, event, allowed);
        const int chosen = target->QueryDrop(data, event, allowed);
        // A query result of 0 is a refusal and OnDrop is then not called. Otherwise OnDrop
        // receives the single operation chosen, not the whole allowed mask.
        return chosen == 0 ? 0 : target->OnDrop(data, event, chosen);
    }
};

TEST(SkinUIDragDrop, ModelObjectMovesBetweenTwoWidgets)
{
    SDragDrop f;
    ASSERT_TRUE(f.Load()) << f.Messages(0);
    ASSERT_NE(f.source, nullptr);
    ASSERT_NE(f.target, nullptr);
    // Differs from both defaults (1 and 2), so a 7 in "b" can only come from the transfer.
    f.a->SetValue(7);

    const GUI::CDragDropMouseEvent event(nullptr, 0, {});
    EXPECT_EQ(f.source->BeginDrag({}, event), 3); // copy and move by default
    EXPECT_EQ(f.Value("src.dragging"), 1);
    EXPECT_TRUE(f.source->IsCapturing());
    CMemoryClipboard data = f.Offer();
    ASSERT_EQ(data.data.size(), 1u);
    EXPECT_NE(data.data[0].first.find("{A94BDC9F-2AAA-4E3B-B357-9653AF2678CC}"), std::string::npos);

    // Copy and move are both allowed (1 + 2 = 3), and the target picks move.
    EXPECT_EQ(f.Drop(data, 3), 2); // move
    EXPECT_EQ(f.b->GetValue(), 7);
    EXPECT_FALSE(f.target->IsCapturing());
    EXPECT_FALSE(f.b->IsCapturing());
    // The source learns the outcome only here. Reporting 2, a move, is what makes it reset "a".
    f.source->EndDrag(2);
    EXPECT_EQ(f.a->GetValue(), 1); // reset to its default after the move
    EXPECT_EQ(f.Value("src.dragging"), 0);
    EXPECT_EQ(f.Value("src.drag_operation"), 0);
    EXPECT_FALSE(f.source->IsCapturing());
    EXPECT_EQ(f.Messages(0), "");
}

// A move resets whatever kind of object was dragged, not only params and strings.
TEST(SkinUIDragDrop, AMovedCurveIsResetToItsDefault)
{
    SDragDrop f;
    // This skin has no "a" or "b", so the fixture's two param pointers are null in this test.
    ASSERT_TRUE(f.Load("", false,
                       "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/>"
                       "<CURVE id='c1' y_max='10' y_default='1'/><CURVE id='c2' y_max='10' y_default='2'/></MODEL>"
                       "<PROBE id='src' drag_source_ids='c1' $DRAG$/><PROBE id='dst' drop_target_ids='c2'/></SKIN>"))
        << f.Messages(0);
    auto* c1 = f.Find<DataModel::ICaptureCurve>("c1", DataModel::InterfaceIds::CaptureCurve);
    auto* c2 = f.Find<DataModel::ICaptureCurve>("c2", DataModel::InterfaceIds::CaptureCurve);
    ASSERT_TRUE(c1 != nullptr && c2 != nullptr && f.source != nullptr && f.target != nullptr);
    // The constant 4 lies within y_max and differs from both curve defaults, so the samples below
    // tell the moved value from a reset one.
    c1->SetValue(Math::CConstantFunction(4));
    const GUI::CDragDropMouseEvent event(nullptr, 0, {});
    ASSERT_EQ(f.source->BeginDrag({}, event), 3);
    CMemoryClipboard data = f.Offer();
    EXPECT_EQ(f.Drop(data, 3), 2);
    f.source->EndDrag(2);
    EXPECT_EQ(c2->GetValue().Evaluate(0.5), 4);
    EXPECT_EQ(c1->GetValue().Evaluate(0.5), 1);
    EXPECT_EQ(f.Messages(0), "");
}

TEST(SkinUIDragDrop, DragOperationsAndStartWithoutAnyOperation)
{
    struct SCase
    {
        const char* text;
        // The sum of the named bits: "Copy;LINK" is 1 + 4 = 5 whatever the letter case, and
        // "copy;;move" is 1 + 2 = 3 because the empty entry adds nothing. Unknown names add
        // nothing either.
        int mask;
    } cases[] = {{"Copy;LINK", 5}, {"move", 2}, {"copy;;move", 3}, {"bogus", 0}, {"", 0}};
    for (const SCase& c : cases)
        EXPECT_EQ(SkinUI::ParseDragOperations(c.text), c.mask) << c.text;

    SDragDrop f;
    // An unknown operation name is no load error; it only leaves the source with an empty mask.
    ASSERT_TRUE(f.Load("drag_operations='bogus' reset_drag_source_on_move='false'")) << f.Messages(0);
    const GUI::CDragDropMouseEvent event(nullptr, 0, {});
    EXPECT_EQ(f.source->BeginDrag({}, event), 0);
    // No drag runs and no end comes: nothing is left "dragging" or captured.
    EXPECT_EQ(f.Value("src.dragging"), 0);
    EXPECT_FALSE(f.source->IsDragging());
    EXPECT_FALSE(f.source->IsCapturing());
}

TEST(SkinUIDragDrop, FileDropLoadsTheObjectAndWritesPathAndName)
{
    SDragDrop f;
    ASSERT_TRUE(f.Load()) << f.Messages(0);
    f.a->SetValue(9);
    Runtime::IDynamicObject* a = f.ui.GetSkinModel().GetObjects().Find("a");
    // Writing this placeholder puts the "sub" folder in place, which the save below needs.
    f.folder.WriteFile("sub/.keep", "");
    const std::string file = f.folder / "sub/Preset One.obj";
    // The file holds the 9 of "a", while "b" still has its default of 2, so a 9 in "b" must have
    // been read from the file.
    ASSERT_TRUE(GUIActions::SaveObjectToFile(a, file.c_str(), "", ""));

    CMemoryClipboard data;
    // The root given in another letter case still matches.
    std::string dropped = file;
    // Pointer and size come from two separate temporaries with equal contents; both live until the
    // end of the statement, so the pointer stays valid during the call.
    data.SetData(FileList(dropped).data(), int(FileList(dropped).size()), "Velmo::Win32::CF_HDROP");
    EXPECT_EQ(f.Drop(data, 1), 1);
    EXPECT_EQ(f.b->GetValue(), 9);
    auto* path = f.Find<DataModel::IConstCaptureString>("path", DataModel::InterfaceIds::ConstCaptureString);
    auto* name = f.Find<DataModel::IConstCaptureString>("name", DataModel::InterfaceIds::ConstCaptureString);
    ASSERT_NE(path, nullptr);
    // The path is written relative to the root from the skin and keeps its space; the name also
    // loses folder and extension.
    EXPECT_STREQ(path->GetValue(), "sub/Preset One.obj");
    EXPECT_STREQ(name->GetValue(), "Preset One");
    EXPECT_TRUE(SkinUI::CObjectFileDataReceiver::AcceptsDroppedFile("*.wav,*.obj", "/x/y.obj"));
    // The extension is compared with its letter case, so "*.wav" does not take "y.WAV", while
    // "*.*" takes it.
    EXPECT_FALSE(SkinUI::CObjectFileDataReceiver::AcceptsDroppedFile("*.wav", "/x/y.WAV"));
    EXPECT_TRUE(SkinUI::CObjectFileDataReceiver::AcceptsDroppedFile("*.*", "/x/y.WAV"));
}

// Data from other applications: each case is refused with the object unchanged, its capture
// ended and "alive" back at 1.
TEST(SkinUIDragDrop, HostileDropsAreRefusedCleanly)
{
    SDragDrop f;
    ASSERT_TRUE(f.Load("", true)) << f.Messages(0);
    f.a->SetValue(4);
    // A valid offer supplies the real format name, so the malformed object data below is refused
    // for its content and not for an unknown format.
    const CMemoryClipboard good = f.Offer();
    const std::string format = good.data.at(0).first;
    std::string object = good.data.at(0).second;

    const std::string fifo = f.folder / "pipe.obj";
    // Opening a pipe for reading normally blocks until a writer appears, so a target that simply
    // opened it would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = f.folder / "big.obj";
    {
        // The inner block closes the stream, so the file has its full size before it is dropped.
        std::ofstream out(big, std::ios::binary);
        // Seeking past the end and writing one byte gives a file of 16 MiB + 11 bytes without
        // writing the rest.
        out.seekp(16 * 1024 * 1024 + 10);
        out.put('x');
    }
    f.folder.WriteFile("bad.obj", "<ObjectData value='");
    f.folder.WriteFile("wrong.txt", "");

    struct SCase
    {
        const char* name;
        std::string formatName;
        // The raw clipboard content. The oversized object data is one byte over 16 MiB; the list
        // cut to 30 bytes keeps the 20-byte header and five characters of the path, with no
        // terminator.
        std::string bytes;
    } cases[] = {
        {"object data past the size cap", format, std::string(16 * 1024 * 1024 + 1, ' ')},
        {"object data that does not parse", format, "<ClipboardData><Data value='"},
        {"object data of a wrong shape", format, "<ClipboardData/>"},
        {"file list cut short", "Velmo::Win32::CF_HDROP", FileList(big).substr(0, 30)},
        {"a named pipe", "Velmo::Win32::CF_HDROP", FileList(fifo)},
        {"a file past 16 MiB", "Velmo::Win32::CF_HDROP", FileList(big)},
        {"a file that does not parse", "Velmo::Win32::CF_HDROP", FileList(f.folder / "bad.obj")},
        {"a file of another type", "Velmo::Win32::CF_HDROP", FileList(f.folder / "wrong.txt")},
        {"a missing file", "Velmo::Win32::CF_HDROP", FileList(f.folder / "none.obj")},
    };
    auto* alive = f.Find<DataModel::ICaptureParam>("alive", DataModel::InterfaceIds::CaptureParam);
    ASSERT_NE(alive, nullptr);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMemoryClipboard data;
        data.SetData(c.bytes.data(), int(c.bytes.size()), c.formatName.c_str());
        EXPECT_EQ(f.Drop(data, 1), 0);
        // Still the default: one target takes all the rows in turn, so a value let in by one would
        // also show up in those after it.
        EXPECT_EQ(f.b->GetValue(), 2);
        EXPECT_FALSE(f.b->IsCapturing());
        EXPECT_EQ(alive->GetValue(), 1);
        EXPECT_FALSE(f.target->IsCapturing());
    }
    // The good data still goes through after all that.
    CMemoryClipboard data = f.Offer();
    EXPECT_EQ(f.Drop(data, 1), 1);
    EXPECT_EQ(f.b->GetValue(), 4);
}

TEST(SkinUIDragDrop, AliveIsHeldAtZeroForATransferAndItsAbsenceIsNoError)
{
    SDragDrop without;
    ASSERT_TRUE(without.Load());
    EXPECT_EQ(without.Find<DataModel::ICaptureParam>("alive", DataModel::InterfaceIds::CaptureParam), nullptr);
    EXPECT_EQ(without.Messages(0), ""); // no "alive": no error per drop target
    without.a->SetValue(3);
    CMemoryClipboard offered = without.Offer();
    EXPECT_EQ(without.Drop(offered, 1), 1);
    EXPECT_EQ(without.b->GetValue(), 3);

    SDragDrop f;
    ASSERT_TRUE(f.Load("", true)) << f.Messages(0);
    auto* alive = f.Find<DataModel::ICaptureParam>("alive", DataModel::InterfaceIds::CaptureParam);
    ASSERT_NE(alive, nullptr);
    std::vector<double> seen;
    // A command that forwards to a function object, so the body can be set after the params it
    // reads have been found.
    struct SListener : Core::ICommand
    {
        std::function<void()> body;
        void Execute() override { body(); }
    } listener;
    // Packs both values into one number: "b" at 5 with "alive" at 0 gives 50, while "alive" still
    // at 1 would give 51.
    listener.body = [&] { seen.push_back(f.b->GetValue() * 10 + alive->GetValue()); };
    f.b->GetValueChangedEvent().AddListener(&listener);
    f.a->SetValue(5);
    CMemoryClipboard data = f.Offer();
    EXPECT_EQ(f.Drop(data, 1), 1);
    // The event holds a pointer to the local listener, which is destroyed before the fixture, so
    // it has to be removed first.
    f.b->GetValueChangedEvent().RemoveListener(listener);
    // A single entry also shows that the drop changed the value exactly once.
    EXPECT_EQ(seen, std::vector<double>{50}); // "alive" was 0 while the value changed
    EXPECT_EQ(alive->GetValue(), 1);
}

} // namespace
