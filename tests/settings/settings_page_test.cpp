// The Settings page: opening it by its button and by Ctrl+comma, its sections, every setting it changes
// stored and read back by the next start, the autostart entry (checked by desktop-file-validate), and the
// body that scrolls in a short window with hidden controls out of reach.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/settings_readings.h"
#include "net/server_link.h"
#include "platform/autostart.h"
#include "platform/keys.h"
#include "tests/app/painted_marks.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/run_command.h"

namespace kivo {
namespace {

class SettingsPage : public test::SettingsTest {
protected:
    // A main window with one mailbox shown, so that no form opens by itself.
    App& shown(int width = 1200, int height = 760) {
        if (store().accounts().empty()) addMailbox("me@example.test");
        App& a = unlocked(width, height);
        EXPECT_EQ(a.sheet, kSheetNone);
        return a;
    }
    // The texts the latest paint drew.
    std::u16string painted() { return test::paintedTexts(*app); }
    void pressKind(int kind, int index = -1) {
        paint();
        HotRect* hot = hotOfKind(kind, index);
        ASSERT_NE(hot, nullptr) << kind;
        press(*hot);
    }
};

bool validates(const std::string& path) {
    return test::runCommand("desktop-file-validate '" + path + "' >/dev/null 2>&1 && echo ok") == "ok\n";
}

TEST_F(SettingsPage, OpensFromItsButtonAndCtrlCommaAtTheLastSection) {
    App& a = shown();
    key(kKeyComma, true);
    EXPECT_EQ(a.sheet, kSheetSettings);
    EXPECT_EQ(a.settingsSection, 0);
    clickKind(kHotSettingsTab, 0, 0, 7);
    EXPECT_EQ(a.settingsSection, 7);
    EXPECT_NE(painted().find(u"Kivo for Linux v"), std::u16string::npos);
    key(kKeyEscape);
    EXPECT_EQ(a.sheet, kSheetNone);
    clickKind(kHotSettingsButton);
    EXPECT_EQ(a.sheet, kSheetSettings);
    EXPECT_EQ(a.settingsSection, 7);  // kept
    // Out of range, a tab is clamped.
    clickKind(kHotSettingsTab, 0, 0, 12);
    EXPECT_EQ(a.settingsSection, 7);
    clickKind(kHotSettingsTab, 0, 0, -3);
    EXPECT_EQ(a.settingsSection, 0);
    // The sections later parts fill show their heading only.
    for (int section : {0, 1, 4, 5, 6}) {
        a.settingsSection = section;
        EXPECT_NO_FATAL_FAILURE(paint());
    }
    // The PIN screen takes Ctrl+comma for nothing.
    a.closeSheet();
    a.lock();
    key(kKeyComma, true);
    EXPECT_EQ(a.sheet, kSheetNone);
}

TEST_F(SettingsPage, EverySettingIsStoredAndReadBackByTheNextStart) {
    App& a = shown();
    a.openSettings(2);
    const bool tray = a.optTray, notify = a.optNotify, remote = a.optRemote;
    pressKind(kHotOptionTray);
    pressKind(kHotOptionNotify);
    pressKind(kHotOptionRemote);
    pressKind(kHotThemeChoice, 2);
    const std::string theme = a.theme().id;
    a.openSettings(3);
    EXPECT_NE(painted().find(u"15 minutes before"), std::u16string::npos);
    pressKind(146);  // 15 -> 30
    pressKind(147);  // Sunday -> Monday
    pressKind(148);  // on -> off
    EXPECT_EQ(a.settingsReadings.defaultAlarm, 30);

    App& b = shown();
    EXPECT_EQ(b.optTray, !tray);
    EXPECT_EQ(b.optNotify, !notify);
    EXPECT_EQ(b.optRemote, !remote);
    EXPECT_EQ(b.theme().id, theme);
    b.openSettings(3);
    const std::u16string text = painted();
    EXPECT_NE(text.find(u"30 minutes before"), std::u16string::npos) << std::string(text.begin(), text.end());
    EXPECT_NE(text.find(u"Monday"), std::u16string::npos);
    EXPECT_FALSE(b.settingsReadings.calNotify);

    // The default reminder's cycle: after 60 none, after none 0, from a value off the cycle 0.
    const std::pair<const char*, const char*> cycle[] = {{"60", "-1"}, {"-1", "0"}, {"7", "0"}, {"x", "5"}};
    for (auto [from, to] : cycle) {
        store().setSetting("cal.defaultAlarm", from);
        clickKind(146);
        EXPECT_EQ(store().getSetting("cal.defaultAlarm", ""), to) << from;
    }
    store().setSetting("cal.defaultAlarm", "-1");
    b.openSettings(3);
    EXPECT_NE(painted().find(u"None"), std::u16string::npos);
}

TEST_F(SettingsPage, StartingWithTheSessionWritesAValidEntryAndTwoSwitchesRestoreTheFirstState) {
    App& a = shown();
    a.openSettings(2);
    const std::string path = autostartPath();
    ASSERT_FALSE(autostartEnabled());
    pressKind(kHotStartWithSession);
    ASSERT_TRUE(a.settingsReadings.autostart);
    EXPECT_TRUE(validates(path)) << test::runCommand("desktop-file-validate '" + path + "' 2>&1");
    std::ifstream in(path);
    std::stringstream entry;
    entry << in.rdbuf();
    EXPECT_NE(entry.str().find("\nExec=\"" + programPath() + "\" --tray\n"), std::string::npos)
        << entry.str();
    pressKind(kHotStartWithSession);
    EXPECT_FALSE(autostartEnabled());
    EXPECT_FALSE(a.settingsReadings.autostart);

    // A program whose path holds a space, quotes, a dollar and a per cent sign still makes a valid entry
    // whose Exec line names it whole and ends with --tray.
    const std::string odd = dir.file("my kivo") + "/it's \"100%\" $kivo";
    const std::string oddEntry = dir.file("odd.desktop");
    std::ofstream(oddEntry) << autostartEntry(odd);
    EXPECT_TRUE(validates(oddEntry)) << test::runCommand("desktop-file-validate '" + oddEntry + "' 2>&1");
    EXPECT_NE(autostartEntry(odd).find("Exec=\"" + dir.file("my kivo") +
                                       "/it's \\\\\"100%%\\\\\" \\\\$kivo\" --tray\n"),
              std::string::npos)
        << autostartEntry(odd);
}

TEST_F(SettingsPage, TheAboutSectionNamesTheLinkedServerWithoutHttps) {
    EXPECT_EQ(addressLabel("HTTPS://kivo.example/web/"), u"kivo.example/web/");
    EXPECT_EQ(addressLabel("kivo.example"), u"kivo.example");
    EXPECT_EQ(addressLabel("http://kivo.example"), u"http://kivo.example");  // never made to look encrypted
    App& a = shown();
    store().setSetting("link.url", "https://kivo.example");
    a.openSettings(7);
    EXPECT_EQ(painted().find(u"Linked to "), std::u16string::npos);  // no key: not linked
    // A key this PC cannot unseal is no link either.
    store().setSetting("link.key", "k");
    a.reloadServerLink();
    a.openSettings(-1);
    EXPECT_EQ(painted().find(u"Linked to "), std::u16string::npos);
    saveServerLink(store(), {"https://kivo.example", "kdk_0123456789abcdef0123456789abcdef"});
    a.reloadServerLink();
    a.openSettings(-1);
    EXPECT_NE(painted().find(u"Linked to kivo.example"), std::u16string::npos);
}

TEST_F(SettingsPage, AShortWindowScrollsTheBodyAndHidesWhatIsOutOfView) {
    // Lower than the window's least height: the sheet is 360 high.
    App& a = shown(760, 400);
    a.openSettings(2);
    paint();
    ASSERT_GT(a.settingsContentHeight, a.settingsViewHeight);
    // The theme chips are below the view: not clickable until scrolled to.
    EXPECT_EQ(hotOfKind(kHotThemeChoice), nullptr);
    WindowMessage wheel;
    wheel.code = MsgCode::wheel;
    wheel.x = 380;
    wheel.y = 300;
    wheel.delta = -120 * 5;
    send(wheel);
    paint();
    EXPECT_FLOAT_EQ(a.settingsScroll, a.settingsContentHeight - a.settingsViewHeight);  // clamped
    EXPECT_NE(hotOfKind(kHotThemeChoice), nullptr);
    EXPECT_EQ(hotOfKind(kHotOptionTray), nullptr);  // scrolled under the header
    // A section shorter than the view brings the scroll back to 0.
    clickKind(kHotSettingsTab, 0, 0, 7);
    a.settingsScroll = 200;
    paint();
    paint();
    EXPECT_FLOAT_EQ(a.settingsScroll, 0);
}

}  // namespace
}  // namespace kivo
