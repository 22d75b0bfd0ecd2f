// The provider row and the forgot-password link, offscreen, found by object
// name: which chips show for which provider states and callbacks, what a tap
// does (nothing while busy), and the empty row.

#include "orvane_login_kit/social_row.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPushButton>

namespace orvane_login_kit {
namespace {

using P = OrvaneLoginProvider;

// Name and announced flag of each chip, in order.
QStringList chipsOf(const OrvaneSocialRow &row) {
    // findChildren promises no left-to-right order, so the chips are sorted by x, which means
    // something only after the row has been laid out; both callers pump events first. mid(19)
    // drops the 19 characters of the prefix, so orvane-social-chip-apple with its announced
    // property set becomes apple:soon.
    QStringList out;
    QList<QAbstractButton *> chips = row.findChildren<QAbstractButton *>();
    std::sort(chips.begin(), chips.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
    for (QAbstractButton *chip : chips)
        if (chip->objectName().startsWith(QStringLiteral("orvane-social-chip-")))
            out << chip->objectName().mid(19) + (chip->property("announced").toBool() ? QStringLiteral(":soon") : QString());
    return out;
}

// Each case pairs provider flags, enabled then announced, with the callbacks that are set. A
// provider that is enabled and has a callback shows plainly; failing that, an announced one shows
// as soon. In the second case google is enabled and announced but has no callback, so google:soon
// is expected. In the third, revave is announced but not enabled and gets no chip.
TEST(OrvaneSocialRowTest, ChipsFollowTheStatesAndTheCallbacks) {
    struct Case {
        const char *name;
        OrvaneLoginProviders providers;
        QList<P> callbacks;
        QStringList chips;
    };
    const QList<P> all = {P::revave, P::google, P::apple, P::facebook};
    const std::vector<Case> cases = {
        {"the defaults", OrvaneLoginProviders::defaults(), all, {"revave", "google", "apple:soon", "facebook:soon"}},
        {"all enabled, three callbacks", OrvaneLoginProviders({{P::revave, {true, false}}, {P::google, {true, true}},
                                                              {P::apple, {true, false}}, {P::facebook, {true, true}}}),
         {P::revave, P::apple}, {"revave", "google:soon", "apple", "facebook:soon"}},
        {"the own provider is never announced", OrvaneLoginProviders({{P::revave, {false, true}}, {P::google, {true, false}}}),
         all, {"google"}},
        {"enabled without a callback and not announced", OrvaneLoginProviders({{P::revave, {true, false}},
                                                                               {P::google, {true, false}}}),
         {P::revave}, {"revave"}},
        {"undescribed apple", OrvaneLoginProviders({{P::google, {true, false}}, {P::facebook, {false, true}}}), all,
         {"google", "facebook:soon"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OrvaneSocialRow row;
        // Fixed, so that the expected label text does not depend on the locale of the machine.
        row.setLocale(QLocale(QLocale::English));
        for (const P p : c.callbacks) row.setCallback(p, [] {});
        row.setProviders(c.providers);
        row.resize(400, 120);
        row.show();
        // Chip positions and widths are read below, so the resize and the show have to take effect
        // first.
        testing_support::pumpEvents();
        EXPECT_EQ(chipsOf(row), c.chips);
        auto *orLabel = row.findChild<QLabel *>(QStringLiteral("orvane-social-or"));
        ASSERT_NE(orLabel, nullptr);
        EXPECT_EQ(orLabel->text(), "or continue with");
        // Equal shares of the width.
        QList<QAbstractButton *> chips = row.findChildren<QAbstractButton *>();
        // One pixel of slack, since whole-pixel widths cannot always split a row evenly: leaving
        // spacing aside, 400 pixels among three chips give 133, 133 and 134.
        for (QAbstractButton *chip : chips) EXPECT_NEAR(chip->width(), chips.front()->width(), 1);
        // Every chip paints (with or without the icon font).
        for (QAbstractButton *chip : chips) EXPECT_FALSE(chip->grab().isNull());
    }
}

TEST(OrvaneSocialRowTest, ActiveChipsTapAnnouncedOnesDoNot) {
    OrvaneSocialRow row;
    row.setLocale(QLocale(QLocale::Portuguese));
    int google = 0, apple = 0;
    row.setOnGoogle([&] { ++google; });
    row.setOnApple([&] { ++apple; });
    row.setProviders(OrvaneLoginProviders::defaults());
    row.show();
    auto *googleChip = row.findChild<QAbstractButton *>(OrvaneSocialRow::chipName(P::google));
    auto *appleChip = row.findChild<QAbstractButton *>(OrvaneSocialRow::chipName(P::apple));
    ASSERT_NE(googleChip, nullptr);
    ASSERT_NE(appleChip, nullptr);
    EXPECT_TRUE(googleChip->isEnabled());
    EXPECT_EQ(googleChip->text(), "Google");
    EXPECT_EQ(googleChip->toolTip(), "Entrar com Google");
    EXPECT_EQ(googleChip->accessibleName(), "Entrar com Google");
    EXPECT_FALSE(appleChip->isEnabled());
    EXPECT_EQ(appleChip->toolTip(), "Disponível em breve");
    EXPECT_EQ(appleChip->property("badge").toString(), "em breve");
    EXPECT_EQ(row.findChild<QAbstractButton *>(OrvaneSocialRow::chipName(P::revave)), nullptr) << "no callback";

    googleChip->click();
    // click() does nothing on a disabled button, so the apple callback is not reached although it
    // is set.
    appleChip->click();
    EXPECT_EQ(google, 1);
    EXPECT_EQ(apple, 0);
    // The chip stays enabled while the row is busy, so its click is still emitted and the row has
    // to drop it.
    row.setBusy(true);
    googleChip->click();
    EXPECT_EQ(google, 1) << "busy: a tap does nothing";
    EXPECT_TRUE(googleChip->isEnabled()) << "the chip itself stays as it is";
    row.setBusy(false);
    googleChip->click();
    EXPECT_EQ(google, 2);

    // A callback that changes the row while its chip is tapped.
    row.setOnGoogle([&] {
        ++google;
        // This runs inside the chip's own click, so the row must keep the tapped chip alive until
        // that click returns. The new set describes google alone, announced and not enabled, so
        // apple loses its chip despite its callback.
        row.setProviders(OrvaneLoginProviders({{P::google, {false, true}}}));
    });
    row.findChild<QAbstractButton *>(OrvaneSocialRow::chipName(P::google))->click();
    EXPECT_EQ(google, 3);
    testing_support::pumpEvents();
    EXPECT_EQ(chipsOf(row), QStringList{"google:soon"});
}

// Callbacks alone make no chip: google has one but neither flag, and revave has one but is merely
// announced, which does not count for it.
TEST(OrvaneSocialRowTest, WithoutChipsTheRowIsEmpty) {
    OrvaneSocialRow row;
    row.setOnRevave([] {});
    row.setOnGoogle([] {});
    row.setProviders(OrvaneLoginProviders({{P::revave, {false, true}}, {P::google, {}}, {P::apple, {}}, {P::facebook, {}}}));
    row.show();
    EXPECT_EQ(row.findChild<QWidget *>(QStringLiteral("orvane-social-separator")), nullptr);
    EXPECT_TRUE(row.findChildren<QAbstractButton *>().isEmpty());
    EXPECT_EQ(row.sizeHint().height(), 0);
    // The same row is filled again, so being empty must not be final: the separator and the height
    // come back.
    row.setProviders(OrvaneLoginProviders::defaults());
    EXPECT_NE(row.findChild<QWidget *>(QStringLiteral("orvane-social-separator")), nullptr);
    EXPECT_GE(row.sizeHint().height(), 58);
}

TEST(OrvaneForgotPasswordLinkTest, ShowsTheTextAndCallsBack) {
    OrvaneForgotPasswordLink link;
    // Set after construction, so the button text has to follow a later locale change and not just
    // the locale at creation.
    link.setLocale(QLocale(QLocale::Japanese));
    int taps = 0;
    link.setOnTap([&] { ++taps; });
    auto *button = link.findChild<QPushButton *>(QStringLiteral("orvane-forgot-password"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "パスワードをお忘れですか？") << "follows the locale";
    EXPECT_GE(button->minimumHeight(), 32);
    // click() needs an enabled button, not a visible one, so the link is never shown here.
    button->click();
    EXPECT_EQ(taps, 1);
}

} // namespace
} // namespace orvane_login_kit
