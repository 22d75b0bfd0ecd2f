#include "ormail_kit/src/screens/settings/tests/hostless_fixture.h"

#include "ormail_kit/src/screens/settings/hostless_appearance.h"

#include "platform/preferences.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>

namespace ormail_kit::test {
namespace {

class HostlessAppearanceTest : public HostlessPageTest {
protected:
    AppearancePage *openAppearance() {
        ctl = new SettingsCtl(root.get());
        finish(ctl->load());
        auto *page = push(new AppearancePage(ctl));
        pumpEvents();
        return page;
    }
    bool chipSelected(const char *name) const { return child(QString::fromLatin1(name))->property("selected").toBool(); }
    QString chipLabel(const char *name) const { return child(QString::fromLatin1(name))->accessibleName(); }
    std::vector<int> selectedSwatches() const {
        std::vector<int> out;
        for (int i = 0; i < 8; ++i)
            if (child<Swatch>(QStringLiteral("appearance-swatch-%1").arg(i))->selected()) out.push_back(i);
        return out;
    }
    void tapChild(const char *name) {
        tap(child(QString::fromLatin1(name)));
        settle();
    }
    static QDialog *colourDialog() { return dialog(QStringLiteral("color-dialog-window")); }
    static QColor previewColour() {
        auto *preview = colourDialog()->findChild<QWidget *>(QStringLiteral("color-preview"));
        return preview->grab().toImage().pixelColor(8, preview->height() / 2);
    }
    // Presses the slider where its track shows `fraction` of its range.
    static void slide(ColorDialog::Slider *s, double fraction) {
        const int x = 12 + int(std::lround(fraction * (s->width() - 24)));
        QTest::mousePress(s, Qt::LeftButton, {}, QPoint(x, s->height() / 2));
        QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(x, s->height() / 2));
    }
    static bool near(const QColor &a, const QColor &b, int tolerance = 3) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }

    SettingsCtl *ctl = nullptr;
};

TEST_F(HostlessAppearanceTest, HexTexts) {
    const std::vector<std::pair<QColor, const char *>> table{
        {QColor(0x1A73E8), "#1a73e8"},
        {QColor(0, 0, 0), "#000000"},
        {QColor(255, 255, 255, 0), "#ffffff"},
        {QColor::fromRgbF(0.5f, 0.5f, 0.5f), "#808080"},
        {QColor(0x00, 0x0A, 0x0F), "#000a0f"},
        {QColor::fromHsvF(0.0f, 1.0f, 1.0f), "#ff0000"},
    };
    for (const auto &[c, text] : table) EXPECT_EQ(hex(c), QString::fromLatin1(text)) << text;
}

TEST_F(HostlessAppearanceTest, SwatchesChipsAndTheAccentTheyApply) {
    const QColor brand = state().brand().accent;
    auto *page = openAppearance();
    // No accent: the brand chip, no preset, the brand's colour on the custom swatch and chip.
    EXPECT_TRUE(chipSelected("appearance-brand"));
    EXPECT_TRUE(selectedSwatches().empty());
    EXPECT_EQ(child<Swatch>(QStringLiteral("appearance-swatch-custom"))->colour(), brand);
    EXPECT_FALSE(child<Swatch>(QStringLiteral("appearance-swatch-custom"))->selected());
    EXPECT_EQ(chipLabel("appearance-custom"), QStringLiteral("Custom colour · ") + hex(brand));
    EXPECT_EQ(page->patch()["appearance"]["accent"], "");

    tapChild("appearance-swatch-0");
    EXPECT_EQ(state().accent(), QColor(0x1A73E8));
    EXPECT_EQ(platform::Preferences::I().getInt(QStringLiteral("accent")), int(QColor(0x1A73E8).rgba()));
    EXPECT_EQ(selectedSwatches(), std::vector<int>{0});
    EXPECT_FALSE(chipSelected("appearance-brand"));
    EXPECT_EQ(chipLabel("appearance-custom"), QStringLiteral("Custom colour · #1a73e8"));
    // A custom colour equal to a preset marks that preset.
    finish(page->_setAccent(QColor(0x18, 0x80, 0x38)));
    pumpEvents();
    EXPECT_EQ(selectedSwatches(), std::vector<int>{1});
    // What is not a colour counts as none.
    finish(page->_setAccent(QColor(QStringLiteral("not a colour"))));
    EXPECT_FALSE(state().accent());
    EXPECT_FALSE(platform::Preferences::I().containsKey(QStringLiteral("accent")));
    finish(page->_setAccent(QColor(0x18, 0x80, 0x38)));
    // Back to the brand colour: the preference goes.
    tapChild("appearance-brand");
    EXPECT_FALSE(state().accent());
    EXPECT_FALSE(platform::Preferences::I().containsKey(QStringLiteral("accent")));
    EXPECT_TRUE(chipSelected("appearance-brand"));
}

TEST_F(HostlessAppearanceTest, ThemeAppliesAtOnceAndSaveSendsTheFourChoices) {
    service->setSettings(Json{{"email", "ana@mail.test"}, {"appearance", {{"density", "compact"}}}, {"singleInbox", false}});
    auto *page = openAppearance();
    EXPECT_TRUE(chipSelected("appearance-theme-system"));
    EXPECT_EQ(page->density(), QStringLiteral("compact"));
    EXPECT_EQ(child<settings_rows::PickerField>(QStringLiteral("appearance-density"))->shownLabel(), QStringLiteral("Compact"));
    tapChild("appearance-theme-dark");
    EXPECT_EQ(platform::Preferences::I().getString(QStringLiteral("theme")), QStringLiteral("dark"));
    EXPECT_TRUE(chipSelected("appearance-theme-dark"));
    tapChild("appearance-single");
    EXPECT_TRUE(page->single());
    // Density through its choice sheet.
    child<settings_rows::PickerField>(QStringLiteral("appearance-density"))->open();
    ASSERT_TRUE(pumpUntil([] {
        for (QWidget *w : QApplication::allWidgets())
            if (w->objectName() == QLatin1String("settings-pick-0") && w->isVisible()) return true;
        return false;
    }));
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("settings-pick-0") && w->isVisible()) {
            qobject_cast<QPushButton *>(w)->click();
            break;
        }
    ASSERT_TRUE(pumpUntil([&] { return page->density() == QLatin1String("comfortable"); }));
    const int mes = getsOf(QStringLiteral("me"));
    press(QStringLiteral("settings-save"));
    ASSERT_TRUE(eventually([&] { return !posted(QStringLiteral("settings")).empty() && !page->busy(); }));
    EXPECT_EQ(posted(QStringLiteral("settings")).front(),
              (Json{{"appearance", {{"density", "comfortable"}, {"theme", "dark"}, {"accent", ""}}}, {"singleInbox", true}}));
    ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Settings saved ✓"); }));
    EXPECT_EQ(getsOf(QStringLiteral("me")), mes + 1) << "the user is read again";
    // "Same as device" removes the stored theme and leaves it out of the patch.
    tapChild("appearance-theme-system");
    EXPECT_FALSE(platform::Preferences::I().containsKey(QStringLiteral("theme")));
    EXPECT_FALSE(page->patch()["appearance"].contains("theme"));
}

TEST_F(HostlessAppearanceTest, TheColourDialogFollowsItsSlidersAndAppliesOnlyWhenConfirmed) {
    auto *page = openAppearance();
    finish(page->_setAccent(QColor(0x1A73E8)));
    pumpEvents();
    // Cancelled: nothing changes.
    framework::detach(page->_custom());
    ASSERT_TRUE(pumpUntil([] { return colourDialog() != nullptr; }));
    pumpEvents();
    EXPECT_TRUE(near(previewColour(), QColor(0x1A73E8)));
    EXPECT_EQ(colourDialog()->findChild<QLabel *>(QStringLiteral("color-preview"))->text(), QStringLiteral("#1a73e8"));
    colourDialog()->findChild<QPushButton *>(QStringLiteral("color-cancel"))->click();
    settle();
    EXPECT_EQ(state().accent(), QColor(0x1A73E8));

    // Confirmed untouched: the same colour again.
    framework::detach(page->_custom());
    ASSERT_TRUE(pumpUntil([] { return colourDialog() != nullptr; }));
    colourDialog()->findChild<QPushButton *>(QStringLiteral("color-ok"))->click();
    settle();
    EXPECT_EQ(state().accent()->rgb(), QColor(0x1A73E8).rgb());

    // Hue to a third (green), value to a half: the preview and the other tracks follow.
    framework::detach(page->_custom());
    ASSERT_TRUE(pumpUntil([] { return colourDialog() != nullptr; }));
    pumpEvents();
    auto *dialogBody = colourDialog()->findChild<ColorDialog *>(QStringLiteral("color-dialog"));
    ASSERT_TRUE(dialogBody);
    const double s = dialogBody->colour().hsvSaturationF();
    slide(dialogBody->slider('h'), 120.0 / 360);
    pumpEvents();
    EXPECT_NEAR(dialogBody->colour().hsvHue(), 120, 2);
    EXPECT_NEAR(dialogBody->colour().hsvSaturationF(), s, 0.01) << "the other components stay";
    EXPECT_TRUE(near(previewColour(), QColor::fromHsvF(1.0f / 3, float(s), float(QColor(0x1A73E8).valueF())), 4))
        << previewColour().name().toStdString();
    auto *sat = dialogBody->slider('s');
    const QImage track = sat->grab().toImage();
    const float v = dialogBody->colour().valueF();
    const QColor grey = QColor::fromHsvF(1.0f / 3, 0, v).toRgb(), full = QColor::fromHsvF(1.0f / 3, 1, v).toRgb();
    const QColor middle((grey.red() + full.red()) / 2, (grey.green() + full.green()) / 2, (grey.blue() + full.blue()) / 2);
    EXPECT_TRUE(near(track.pixelColor(sat->width() / 2, sat->height() / 2), middle, 6))
        << "the saturation track runs through the new hue";
    slide(dialogBody->slider('v'), 0.5);
    pumpEvents();
    EXPECT_NEAR(dialogBody->colour().valueF(), 0.5, 0.01);
    const QColor chosen = dialogBody->colour().toRgb();
    EXPECT_EQ(colourDialog()->findChild<QLabel *>(QStringLiteral("color-preview"))->text(), hex(chosen));
    colourDialog()->findChild<QPushButton *>(QStringLiteral("color-ok"))->click();
    settle();
    ASSERT_TRUE(state().accent());
    EXPECT_EQ(hex(*state().accent()), hex(chosen));
    EXPECT_EQ(page->patch()["appearance"]["accent"], hex(chosen).toStdString());
}

} // namespace
} // namespace ormail_kit::test
