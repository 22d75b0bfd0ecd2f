/*
 * Checks how a device's language code is reduced to a supported one, and how the picker behaves
 * from press to choice. Picker tests build a PickerHost, which shows the button in an active
 * window and records the codes its change action receives. They open the menu, find its items by
 * object name and drive them with clicks and keys. Where the menu is expected to go away, tests
 * mostly run the event loop until menu() returns null instead of assuming it closes at once. The
 * host never feeds a choice back by itself, which lets a test tell the reported code from the
 * shown one.
 */
#include "orvane_lang_picker/languages.h"
#include "orvane_lang_picker/picker.h"

#include "testing/fixtures.h"

#include "platform/window_surface.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QtTest/QTest>

namespace orvane_lang_picker {
namespace {

// Hyphen and underscore both end the language part, so "pt_BR" and "zh-Hans-CN" give "pt" and
// "zh". Some country codes work too, such as "br" and "ph", but "vn" falls to English while
// "vi_VN" gives "vi". "my" also gives English, although the language table has a name for it.
// Empty and unsupported codes end in English.
TEST(OrvaneDeviceLanguage, PicksTheSupportedLanguageOfADeviceCode) {
    const std::pair<const char *, const char *> cases[] = {
        {"pt_BR", "pt"}, {"zh-Hans-CN", "zh"}, {"jpn", "ja"}, {"ja-JP", "ja"}, {"JP", "ja"},  {"tl", "fil"},
        {"ph", "fil"},   {"fil-PH", "fil"},    {"br", "pt"},  {"en_GB", "en"}, {"es-MX", "es"}, {"vi_VN", "vi"},
        {"vn", "en"},    {"de", "en"},         {"", "en"},    {"my", "en"},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(orvaneDeviceLanguage(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

// Owns the window and, through it, the picker. The change action captures this object's address,
// so a host must stay where it was built and not be copied or moved. An onChanged passed in the
// options is replaced.
struct PickerHost {
    explicit PickerHost(OrvaneLangPicker::Options options) {
        options.onChanged = [this](const QString &code) { changed << code; };
        picker = new OrvaneLangPicker(std::move(options), &window);
        window.resize(320, 120);
        window.show();
        // Keyboard focus is reported only in an active window, and the menu tests rely on it.
        QApplication::setActiveWindow(&window);
    }
    // Gives null when the menu is closed as well as when no item has the code, so callers open the
    // menu first. The empty code is found under the bare name "lang-".
    OrvaneLangPicker::MenuItem *item(const QString &code) const {
        return picker->menu() ? picker->menu()->findChild<OrvaneLangPicker::MenuItem *>(QStringLiteral("lang-") + code)
                              : nullptr;
    }
    QWidget window;
    OrvaneLangPicker *picker = nullptr;
    QStringList changed;
};

TEST(OrvaneLangPicker, ShowsTheNameAndCaptionAndOffersTheCodesWithATick) {
    // Given by position: value, codes, change action, caption, replacement names, expand, flag
    // size. The empty code has no table name and is shown under its replacement, "App language".
    PickerHost host({QStringLiteral("ja"), {QStringLiteral("ja"), QStringLiteral("pt"), QStringLiteral("en"), QString()},
                     {}, QStringLiteral("Translation preview"), {{QString(), QStringLiteral("App language")}}, false, 22});
    OrvaneLangPicker *picker = host.picker;
    EXPECT_EQ(picker->name(), QStringLiteral("日本語"));
    EXPECT_EQ(picker->toolTip(), QStringLiteral("Translation preview: 日本語"));
    EXPECT_EQ(picker->accessibleName(), picker->toolTip());
    EXPECT_GE(picker->sizeHint().height(), 40);
    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_TRUE(picker->menu());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return picker->menu()->isVisible(); }));
    // findChildren follows child order, so the comparison below checks the order of the items as
    // well as their names and the single tick.
    const auto items = picker->menu()->findChildren<OrvaneLangPicker::MenuItem *>();
    QStringList rows;
    for (auto *item : items) {
        rows << item->text() + (item->selected() ? QStringLiteral(" ✓") : QString());
        EXPECT_GE(item->width(), 200);
        EXPECT_GE(item->height(), 44);
    }
    EXPECT_EQ(rows, (QStringList{"日本語 ✓", "Português", "English", "App language"}));
    EXPECT_TRUE(host.item("ja")->hasFocus()) << "arrow keys start from the current language";
    QTest::keyClick(host.item("ja"), Qt::Key_Down);
    EXPECT_TRUE(host.item("pt")->hasFocus());

    // The current language again: the menu closes, nothing is called.
    host.item("ja")->click();
    // menu() is null both for a hidden popup and for a deleted one, so this wait holds whichever
    // way the popup closes.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !picker->menu(); }));
    EXPECT_TRUE(host.changed.isEmpty());
    // Another one: called once; the button follows only when the host sets it.
    picker->openMenu();
    host.item("en")->click();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !picker->menu(); }));
    EXPECT_EQ(host.changed, QStringList{"en"});
    EXPECT_EQ(picker->name(), QStringLiteral("日本語"));
    picker->setSelected(QStringLiteral("en"));
    EXPECT_EQ(picker->toolTip(), QStringLiteral("Translation preview: English"));
    // Escape dismisses; a second press on the open picker closes the menu too.
    picker->openMenu();
    QTest::keyClick(host.item("en"), Qt::Key_Escape);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !picker->menu(); }));
    picker->openMenu();
    picker->openMenu();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !picker->menu(); }));
    // Still the one entry from the earlier choice: neither Escape nor the second press reports a
    // code.
    EXPECT_EQ(host.changed, QStringList{"en"});
}

// Runs the menu once with translucency reported and once without. With it the window background is
// translucent and needs no mask; without it a mask has to cut the corners, or they would show as
// filled squares.
TEST(OrvaneLangPicker, WithoutACompositorTheMenuIsCutToItsRoundedShape) {
    const auto saved = platform::WindowSurface::probe;
    for (const bool translucent : {true, false}) {
        // The probe is a global shared with other tests, so it is replaced before the menu opens
        // and put back at the end. The lambda copies the flag and does not refer to the loop
        // variable.
        platform::WindowSurface::probe = [translucent] { return translucent; };
        PickerHost host({QStringLiteral("en"), {QStringLiteral("en"), QStringLiteral("pt")}, {}, QStringLiteral("Language"), {}, false, 22});
        host.picker->openMenu();
        ASSERT_TRUE(host.picker->menu());
        ASSERT_TRUE(testing_support::pumpUntil([&] { return host.picker->menu()->isVisible(); }));
        QWidget *menu = host.picker->menu();
        EXPECT_EQ(menu->testAttribute(Qt::WA_TranslucentBackground), translucent);
        if (translucent) {
            EXPECT_TRUE(menu->mask().isEmpty());
        } else {
            // An empty region contains no point, so the centre check also proves that a mask was
            // set.
            EXPECT_TRUE(menu->mask().contains(menu->rect().center()));
            EXPECT_FALSE(menu->mask().contains(QPoint(0, 0))) << "a rounded corner";
        }
        menu->close();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !host.picker->menu(); }));
    }
    platform::WindowSurface::probe = saved;
}

// With no item matching the value, the focus still needs a starting place and goes to the first
// item, but no item gets the tick. The unknown code is named in capitals, "XX".
TEST(OrvaneLangPicker, AValueOutsideTheCodesFocusesTheFirstItemAndReadsAsItself) {
    PickerHost host({QStringLiteral("xx"), {QStringLiteral("pt"), QStringLiteral("en")}, {}, QStringLiteral("Language"), {}, false, 22});
    EXPECT_EQ(host.picker->caption(), QStringLiteral("Language: XX"));
    host.picker->openMenu();
    ASSERT_TRUE(host.item("pt"));
    EXPECT_TRUE(host.item("pt")->hasFocus());
    EXPECT_FALSE(host.item("pt")->selected() || host.item("en")->selected());
    // A list that grew between openings offers the new code.
    host.picker->openMenu();
    // The openMenu call just before this closes the menu that was still open, so the codes change
    // while it is shut and the next call opens it with three items.
    host.picker->setCodes({QStringLiteral("pt"), QStringLiteral("en"), QStringLiteral("es")});
    host.picker->openMenu();
    EXPECT_TRUE(host.item("es"));
}

// Case does not matter, and "zh-TW" gets Simplified forms too because only the "zh" start counts.
// A code without special glyph forms gives no locale.
TEST(OrvaneLangPicker, NamesTakeTheGlyphFormsOfTheirLanguage) {
    const std::tuple<const char *, bool, QLocale::Language, QLocale::Script> cases[] = {
        {"jp", true, QLocale::Japanese, QLocale::AnyScript},   {"JA", true, QLocale::Japanese, QLocale::AnyScript},
        {"zh", true, QLocale::Chinese, QLocale::SimplifiedHanScript}, {"zh-TW", true, QLocale::Chinese, QLocale::SimplifiedHanScript},
        {"pt", false, QLocale::AnyLanguage, QLocale::AnyScript},  {"", false, QLocale::AnyLanguage, QLocale::AnyScript},
    };
    for (const auto &[code, has, language, script] : cases) {
        const auto locale = OrvaneLangPicker::localeOf(QString::fromLatin1(code));
        ASSERT_EQ(locale.has_value(), has) << code;
        // An empty optional must not be read, so codes without a locale stop here.
        if (!has) continue;
        EXPECT_EQ(locale->language(), language) << code;
        // AnyScript in the table means the script is not checked, since a QLocale built for a
        // language reports a concrete script.
        if (script != QLocale::AnyScript) EXPECT_EQ(locale->script(), script) << code;
    }
}

} // namespace
} // namespace orvane_lang_picker
