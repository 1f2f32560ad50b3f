/*
 * Checks the messages shown when a plug-in fails to load and the choice among several plug-ins in
 * one module, without opening a window. A scripted dialog provider is installed for the length of
 * a scope; it records the texts it is given and returns a preset answer. The candidate list
 * creates values that count their own destruction, so the tests can tell whether the values not
 * chosen are freed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Shell/Dialogs.h"
#include "Velmo/Audio/PluginHost/BuiltInPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/PluginLoadDialogs.h"

namespace
{
using namespace Velmo::Audio::PluginHost;

// Records what it was asked and answers as told.
class CScriptedDialogs : public Velmo::Platform::IDialogProvider
{
public:
    int ShowMessageBox(void*, const char* title, const char* text) override
    {
        lastTitle = title;
        lastText = text;
        return answer;
    }
    int ShowDropDownDialog(void*, const char* title, const char* prompt, const std::vector<std::string>& items,
                           int& chosen) override
    {
        lastTitle = title;
        lastText = prompt;
        lastItems = items;
        // The preset index is handed back without a check against the items, so a test must set
        // one that fits; the default of -1 selects nothing.
        chosen = pick;
        return answer;
    }

    int answer = Velmo::Platform::DialogOk;
    int pick = -1;
    std::string lastTitle, lastText;
    std::vector<std::string> lastItems;
};

// Installs the provider for one scope. It must be declared after the dialogs object, so that the
// provider is removed before that object is destroyed.
struct SInstall
{
    explicit SInstall(CScriptedDialogs* dialogs) { Velmo::Platform::SetDialogProvider(dialogs); }
    ~SInstall() { Velmo::Platform::SetDialogProvider(nullptr); }
};

// Values named by their index that count their own destruction.
class CCandidates : public IShellCandidates
{
public:
    class CValue : public CBuiltInPluginPropertyValue
    {
    public:
        CValue(int* destroyed, const std::string& name) : destroyed(destroyed), name(name) {}
        ~CValue() override { ++*destroyed; }
        Velmo::Core::CCharString GetPluginName() const override { return Velmo::Core::CCharString(name.c_str()); }
        // Points at the counter inside CCandidates, so the candidates must outlive each value they
        // create.
        int* destroyed;
        std::string name;
    };

    explicit CCandidates(int count) : count(count) {}
    int GetCount() const override { return count; }
    // Each call makes a new value that the caller owns.
    IAudioPluginPropertyValue* Create(int index) override
    {
        return new CValue(&destroyed, "Plug-in " + std::to_string(index));
    }

    int count;
    int destroyed = 0;
};

TEST(ChainLoadDialogs, LoadErrorShowsTheExactText)
{
    CScriptedDialogs dialogs;
    SInstall install(&dialogs);
    // The file name and the format name are both inserted into the expected text.
    ShowLoadError(nullptr, "Reverb.so", "VST");
    EXPECT_EQ(dialogs.lastTitle, "Error Loading the Plug-In");
    EXPECT_EQ(dialogs.lastText,
              "Could not load \"Reverb.so\"\n\nPlease check that this is a compatible 64-bit Intel VST plug-in.");
}

// No candidates give null, a single one is returned without a dialog, and three lead to a question
// whose answer picks index 1.
TEST(ChainLoadDialogs, ShellSelectionAsksOnlyAmongSeveral)
{
    CScriptedDialogs dialogs;
    SInstall install(&dialogs);
    CCandidates none(0);
    EXPECT_EQ(SelectShellPlugin(nullptr, none, "VST3"), nullptr);

    CCandidates one(1);
    // The caller owns the returned value, hence the smart pointer.
    std::unique_ptr<IAudioPluginPropertyValue> only(SelectShellPlugin(nullptr, one, "VST3"));
    EXPECT_NE(only, nullptr);
    EXPECT_TRUE(dialogs.lastTitle.empty()) << "no question for a single plug-in";

    CCandidates three(3);
    dialogs.pick = 1;
    std::unique_ptr<IAudioPluginPropertyValue> chosen(SelectShellPlugin(nullptr, three, "VST3"));
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen->GetPluginName().GetCString(), "Plug-in 1");
    EXPECT_EQ(dialogs.lastTitle, "VST3 Plug-In Shell - Select");
    EXPECT_EQ(dialogs.lastText, "Please select the plug-in to insert:");
    EXPECT_EQ(dialogs.lastItems, (std::vector<std::string>{"Plug-in 0", "Plug-in 1", "Plug-in 2"}));
    // The chosen value is still alive here, so the count of 2 covers exactly the two that were
    // turned down.
    EXPECT_EQ(three.destroyed, 2);
}

TEST(ChainLoadDialogs, CancelAndHeadlessGiveNothing)
{
    for (int answer : {Velmo::Platform::DialogCancel, Velmo::Platform::DialogUnavailable})
    {
        CScriptedDialogs dialogs;
        dialogs.answer = answer;
        // The index is valid on purpose: a cancelled or unavailable dialog must give null even
        // though an item was picked.
        dialogs.pick = 0;
        SInstall install(&dialogs);
        CCandidates two(2);
        EXPECT_EQ(SelectShellPlugin(nullptr, two, "VST"), nullptr);
        // With nothing chosen, both candidates have to be freed.
        EXPECT_EQ(two.destroyed, 2);
    }
    // The built-in provider has no user interface.
    CCandidates two(2);
    // The scope of the last SInstall has ended, so this call reaches the built-in provider.
    EXPECT_EQ(SelectShellPlugin(nullptr, two, "VST"), nullptr);
    // There is no text to compare here; the call only has to return without a user interface.
    ShowLoadError(nullptr, "x.so", "VST");
}

} // namespace
