// The name prompt: what reaches its handler, the three answers a handler gives, busy, and cancelling.

#include <gtest/gtest.h>

#include "platform/keys.h"
#include "tests/settings/settings_fixture.h"

namespace kivo {
namespace {

class NamePrompt : public test::SettingsTest {
protected:
    App& opened(std::u16string initial = u"") {
        addMailbox("me@example.test");
        App& a = unlocked();
        a.openPrompt(u"Rename Work", u"New name", initial, u"Rename", [this](const std::string& name) {
            names.push_back(name);
            app->promptBusy = busy;
            return busy ? std::u16string(u"\u2026") : answer;
        });
        return a;
    }
    // The Cancel button's left edge in the latest paint (the close icon comes first).
    float cancelX() {
        paint();
        float x = -1;
        for (const HotRect& h : app->hots)
            if (h.kind == kHotPromptCancel) x = h.rect.x;
        return x;
    }

    std::vector<std::string> names;
    std::u16string answer;
    bool busy = false;
};

TEST_F(NamePrompt, ABlankNameNeverReachesTheHandlerAndTypingClearsTheError) {
    App& a = opened();
    type(u"  \t ");
    key(kKeyEnter);
    EXPECT_EQ(a.promptError, u"Type a name first");
    EXPECT_TRUE(names.empty());
    type(u"x");
    EXPECT_TRUE(a.promptError.empty());
    answer = u"There's already a folder called x";
    key(kKeyEnter);
    ASSERT_EQ(names, std::vector<std::string>{"x"});  // trimmed
    EXPECT_EQ(a.promptError, answer);
    EXPECT_EQ(a.sheet, kSheetPrompt);
    answer.clear();
    paint();
    press(*hotOfKind(kHotPromptConfirm));
    EXPECT_EQ(a.sheet, kSheetNone);
}

TEST_F(NamePrompt, TheInitialTextIsSelectedSoTypingReplacesIt) {
    App& a = opened(u"Work");
    type(u"Play");
    EXPECT_EQ(a.promptField.text, u"Play");
}

TEST_F(NamePrompt, WhileBusyNothingConfirmsAndCancellingDropsTheHandler) {
    App& a = opened(u"Work");
    const float idle = cancelX();
    busy = true;
    key(kKeyEnter);
    ASSERT_TRUE(a.promptBusy);
    EXPECT_EQ(cancelX(), idle);  // the button keeps its width while it says "Working…"
    EXPECT_EQ(hotOfKind(kHotPromptConfirm), nullptr);
    key(kKeyEnter);
    a.submitPrompt();
    EXPECT_EQ(names.size(), 1u);
    key(kKeyEscape);
    EXPECT_EQ(a.sheet, kSheetNone);
    EXPECT_FALSE(a.promptBusy);
    EXPECT_FALSE(a.promptHandler);
}

}  // namespace
}  // namespace kivo
