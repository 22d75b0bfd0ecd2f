/*
 * Checks the user's text size choice from storage to the widgets on screen. A requested size is
 * snapped to one of the factors 0.9, 1.0, 1.15 and 1.3, shown through the shared
 * TextScale::value(), and stored for the installation and, when signed in, for the user as well.
 * AppTextScale follows that shared value and resizes the widgets inside it. The value, session,
 * language and stores are global to the process, so the fixture replaces or resets them around
 * each test.
 */
#include "zelto/core/text_scale.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/session.h"
#include "zelto/core/theme.h"

#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using testing_support::await;

namespace zelto {
namespace {

class TextScaleTest : public ::testing::Test {
protected:
    // Preferences go to a file in a temporary directory and secrets to memory, so tests neither
    // read nor change real settings. Both are in place before the session is reset.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        platform::SecureStore::install(std::make_unique<platform::MemorySecureStore>());
        Session::I().resetForTesting();
        TextScale::value().set(1.0);
        savedLang = AppLang::current();
    }
    // Preferences leave the temporary file here, before the fixture's members are destroyed and
    // QTemporaryDir deletes the directory.
    void TearDown() override {
        TextScale::value().set(1.0);
        AppLang::code().set(savedLang);
        Session::I().resetForTesting();
        platform::SecureStore::install(std::make_unique<platform::MemorySecureStore>());
        platform::Preferences::useFile(QString());
    }
    // Waits for the login to finish, so that a following load or set already finds the user id
    // that goes into the per-user key.
    void signIn(qint64 uid) {
        ChatUser u;
        u.id = uid;
        u.name = QStringLiteral("Aiko");
        await(Session::I().login(QStringLiteral("tok"), u));
    }
    platform::Preferences &prefs() { return platform::Preferences::I(); }

    QTemporaryDir dir;
    QString savedLang;
};

// The nearest factor wins: 1.07 is 0.07 from 1.0 but 0.08 from 1.15, so it gives index 1. Values
// beyond the ends take the end, as 5 gives 1.3 and -1 gives 0.9. NaN compares false with every
// number and has no nearest factor, so it must give the default.
TEST_F(TextScaleTest, NearestFactorAndLabel) {
    struct Case {
        double x;
        int index;
        const char *en;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {0.9, 0, "Small"},  {0.95, 0, "Small"},      {1.0, 1, "Default"}, {1.07, 1, "Default"},
        {1.2, 2, "Large"},  {1.3, 3, "Extra large"}, {5, 3, "Extra large"}, {-1, 0, "Small"},
        {nan, 1, "Default"},
    };
    AppLang::code().set(QStringLiteral("en"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(TextScale::indexOf(c.x), c.index);
        EXPECT_EQ(TextScale::label(c.x), QString::fromUtf8(c.en));
    }
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(TextScale::label(1.3), QStringLiteral("特大"));
    AppLang::code().set(QStringLiteral("pt"));
    EXPECT_EQ(TextScale::label(0.9), QStringLiteral("Pequeno"));
    EXPECT_EQ(TextScale::userKey(42), QStringLiteral("text_scale_u42"));
}

// The steps build on each other. The global 1.2 stays stored while the user's 0.92 overrides it,
// and applies again as 1.15 once the user's entry is unreadable. Exact comparison of doubles works
// because the result is one of the fixed factors, not a computed number.
TEST_F(TextScaleTest, LoadPrefersTheUserAndSnapsToAFactor) {
    await(TextScale::load());
    EXPECT_EQ(TextScale::value().value(), 1.0);  // nothing stored

    prefs().setDouble(QStringLiteral("text_scale"), 1.07);
    await(TextScale::load());
    EXPECT_EQ(TextScale::value().value(), 1.0);

    prefs().setDouble(QStringLiteral("text_scale"), 1.2);
    await(TextScale::load());
    EXPECT_EQ(TextScale::value().value(), 1.15);

    signIn(42);
    await(TextScale::load());
    EXPECT_EQ(TextScale::value().value(), 1.15);  // no per-user value: the global one
    prefs().setDouble(QStringLiteral("text_scale_u42"), 0.92);
    await(TextScale::load());
    EXPECT_EQ(TextScale::value().value(), 0.9);

    // A value of another type reads as absent.
    prefs().setString(QStringLiteral("text_scale_u42"), QStringLiteral("big"));
    await(TextScale::load());
    EXPECT_EQ(TextScale::value().value(), 1.15);
}

TEST_F(TextScaleTest, SetShowsAtOnceAndStoresForTheUser) {
    std::vector<double> seen;
    // The callback writes to seen by reference, so seen is declared first and outlives sub.
    auto sub = TextScale::value().listen([&](double v) { seen.push_back(v); });

    // Snapping happens before storing: 1.2 is kept as 1.15, not as it was asked for.
    await(TextScale::set(1.2));  // signed out: only the global key
    EXPECT_EQ(TextScale::value().value(), 1.15);
    EXPECT_EQ(prefs().getDouble(QStringLiteral("text_scale")), 1.15);
    EXPECT_EQ(prefs().keys(), QStringList{QStringLiteral("text_scale")});

    signIn(7);
    await(TextScale::set(1.3));
    EXPECT_EQ(prefs().getDouble(QStringLiteral("text_scale")), 1.3);
    EXPECT_EQ(prefs().getDouble(QStringLiteral("text_scale_u7")), 1.3);

    // Signed out again, the installation's value applies; the user's stays stored.
    await(Session::I().logout());
    prefs().setDouble(QStringLiteral("text_scale"), 0.9);
    await(TextScale::load());
    EXPECT_EQ(TextScale::value().value(), 0.9);
    EXPECT_EQ(prefs().getDouble(QStringLiteral("text_scale_u7")), 1.3);
    // Three changes, three calls: the 1.0 from SetUp is not reported on subscribing, and neither
    // signing in nor logging out changes the size by itself.
    EXPECT_EQ(seen, (std::vector<double>{1.15, 1.3, 0.9}));
}

TEST_F(TextScaleTest, StepsStopAtTheEnds) {
    struct Case {
        double from;
        bool up;
        double to;
    };
    const std::vector<Case> cases = {{1.0, true, 1.15}, {1.15, true, 1.3}, {1.3, true, 1.3},
                                     {1.0, false, 0.9}, {0.9, false, 0.9}, {1.3, false, 1.15}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.up ? " up" : " down"));
        // A step starts from this value and not from what the previous row stored. The fourth row
        // starts at 1.0 after 1.3 was stored, and has to end at 0.9, not 1.15.
        TextScale::value().set(c.from);
        await(c.up ? TextScale::bigger() : TextScale::smaller());
        EXPECT_EQ(TextScale::value().value(), c.to);
        EXPECT_EQ(prefs().getDouble(QStringLiteral("text_scale")), c.to);
    }
    // The last row leaves 1.15, so the reset has something to undo.
    await(TextScale::reset());
    EXPECT_EQ(TextScale::value().value(), 1.0);
}

TEST_F(TextScaleTest, EffectiveFactorIsClamped) {
    EXPECT_DOUBLE_EQ(AppTextScale::effectiveFactor(2.0, 1.3), 2.2);
    EXPECT_DOUBLE_EQ(AppTextScale::effectiveFactor(1.0, 0.9), 0.9);
    EXPECT_DOUBLE_EQ(AppTextScale::effectiveFactor(std::nullopt, 1.15), 1.15);
    EXPECT_DOUBLE_EQ(AppTextScale::effectiveFactor(0.5, 0.9), 0.8);
}

// Body text, the theme's text styles and its buttons grow and shrink with the
// factor under the application's style sheet, and return at 1.0.
TEST_F(TextScaleTest, FrameScalesBodyTextAndTextStyles) {
    // The body font and the sheet as applyTheme gives them to the application.
    const QFont appFont = QApplication::font();
    const Theme theme = buildTheme();
    QApplication::setFont(theme.font);
    // Puts the application font back on leaving the test. It is declared before window, so it is
    // destroyed after it and the widgets never see the font change back.
    struct Restore {
        QFont font;
        ~Restore() { QApplication::setFont(font); }
    } restore{appFont};
    QWidget window;
    window.setStyleSheet(theme.styleSheet);
    auto *content = new QWidget;
    auto *body = new QLabel(QStringLiteral("olá"), content);
    auto *headline = new QLabel(QStringLiteral("Título"), content);
    // This property is all that sets the headline apart from the body label, and so accounts for
    // its 18 pixels instead of 14. It is set before the first polish, when the style sheet is
    // matched against it.
    headline->setProperty("textStyle", QStringLiteral("headline"));
    auto *bold = new QLabel(QStringLiteral("negrito"), content);
    QFont boldFont = bold->font();
    boldFont.setBold(true);
    // Gives the label a font of its own, to show that such a widget is scaled too and keeps its
    // bold.
    bold->setFont(boldFont);
    auto *button = new QPushButton(QStringLiteral("Enviar"), content);
    auto *frame = new AppTextScale(content, &window);
    window.show();

    const auto sizes = [&] {
        std::vector<int> out;
        for (QWidget *w : std::initializer_list<QWidget *>{body, headline, bold, button}) {
            // Style sheet fonts arrive with polishing, so without this the size read could be an
            // old one. QFontInfo reports pixels even for a font that was set in points.
            w->ensurePolished();
            out.push_back(QFontInfo(w->font()).pixelSize());
        }
        return out;
    };
    EXPECT_EQ(sizes(), (std::vector<int>{14, 18, 14, 14}));
    EXPECT_EQ(frame->appliedFactor(), 1.0);
    EXPECT_TRUE(frame->styleSheet().isEmpty());  // at 1.0 the child is left as it is

    TextScale::value().set(1.3);
    EXPECT_EQ(frame->appliedFactor(), 1.3);
    // Sizes are rounded to whole pixels: 14 × 1.3 = 18.2 gives 18, and 18 × 1.3 = 23.4 gives 23.
    EXPECT_EQ(sizes(), (std::vector<int>{18, 23, 18, 18}));
    EXPECT_EQ(button->font().weight(), QFont::DemiBold);  // weights stay
    EXPECT_EQ(headline->font().weight(), QFont::Bold);
    EXPECT_TRUE(bold->font().bold());

    TextScale::value().set(0.9);
    // Scaled from the original sizes, not from the enlarged ones: 14 × 0.9 = 12.6 gives 13,
    // whereas 18 × 0.9 would give 16. This is also why returning to 1.0 restores 14 and 18
    // exactly.
    EXPECT_EQ(sizes(), (std::vector<int>{13, 16, 13, 13}));

    TextScale::value().set(1.0);
    EXPECT_EQ(sizes(), (std::vector<int>{14, 18, 14, 14}));
    EXPECT_EQ(frame->child(), content);
}

} // namespace
} // namespace zelto
