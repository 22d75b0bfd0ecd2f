// The home's glyphs: every code point the menus and the tab strip use is in
// the bundled Lucide font and is the icon of that name there (the font's own
// glyph names), and every private-use glyph a label or button of the home
// shows is drawn in an icon font, not in a text font whose fallback would draw
// another font's glyph of that code point.

#include "zelto/screens/home/tests/home_shell_fixture.h"

#include "zelto/screens/home/home_tab_strip.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/icon_names.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QtEndian>

namespace zelto::test {
namespace {

// The names of the glyphs of a TrueType font, by glyph index, from its
// "post" table (version 2: an index per glyph into the standard names or
// into the font's own list of names).
class FontGlyphNames {
public:
    explicit FontGlyphNames(const QRawFont &font) : font_(font) {
        const QByteArray post = font.fontTable("post");
        if (post.size() < 34 || qFromBigEndian<quint32>(post.constData()) != 0x00020000u) return;
        const quint16 glyphs = qFromBigEndian<quint16>(post.constData() + 32);
        qsizetype at = 34 + 2 * qsizetype(glyphs);
        if (post.size() < at) return;
        for (quint16 i = 0; i < glyphs; ++i) index_ << qFromBigEndian<quint16>(post.constData() + 34 + 2 * i);
        while (at < post.size()) {
            const int length = quint8(post[at]);
            own_ << QString::fromLatin1(post.mid(at + 1, length));
            at += 1 + length;
        }
    }

    // The name of the glyph the font draws for `codePoint`; empty when it has none.
    QString of(char32_t codePoint) const {
        if (!font_.supportsCharacter(codePoint)) return {};
        const QList<quint32> glyph = font_.glyphIndexesForString(QString::fromUcs4(&codePoint, 1));
        if (glyph.size() != 1 || glyph[0] >= quint32(index_.size())) return {};
        const quint16 name = index_[glyph[0]];
        return name >= 258 && name - 258 < own_.size() ? own_[name - 258] : QString();
    }

private:
    QRawFont font_;
    QList<quint16> index_;
    QStringList own_;
};

const FontGlyphNames &lucideNames() {
    static const FontGlyphNames names = [] {
        loadIconFonts();
        return FontGlyphNames(QRawFont::fromFont(lucideFont(24)));
    }();
    return names;
}

TEST(HomeIcons, TheMenuEntriesDrawTheLucideIconOfTheirRow) {
    struct Case {
        const char *menuIcon;  // as the back office names it
        const char *lucide;
    };
    const Case cases[] = {
        {"fa-comments", "message-circle"}, {"fa-users", "users-round"},     {"fa-address-book", "contact"},
        {"fa-user", "user"},               {"fa-phone", "phone"},           {"fa-bag-shopping", "shopping-bag"},
        {"fa-calendar", "calendar"},       {"fa-list-check", "circle-check"}, {"fa-bug", "triangle-alert"},
        {"fa-coins", "file-text"},         {"fa-clipboard", "clipboard-list"}, {"fa-handshake", "handshake"},
        {"fa-book", "notebook-pen"},       {"fa-robot", "bot"},             {"fa-building", "building-2"},
        {"fa-gear", "settings"},           {"fa-globe", "globe"},           {"fa-map", "map-pinned"},
        {"fa-house", "house"},             {"fa-chart-line", "chart-bar"},  {"fa-folder", "folder-open"},
        {"fa-industry", "factory"},        {"fa-truck", "truck"},           {"fa-bullhorn", "megaphone"},
        {"fa-envelope", "mail"},           {"fa-clock", "clock-4"},           {"fa-bell", "bell"},
        // No key of the table: the generic mark.
        {"fa-cart-shopping", "dot"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lucideNames().of(iconForFa(QString::fromLatin1(c.menuIcon))), QLatin1String(c.lucide)) << c.menuIcon;
}

TEST(HomeIcons, TheTabStripAndTheHeaderDrawTheLucideIconsTheyName) {
    const std::pair<HomeTab, const char *> tabs[] = {
        {HomeTab::chats, "message-circle"}, {HomeTab::status, "circle-dashed"}, {HomeTab::groups, "users-round"},
        {HomeTab::context, "map-pinned"},   {HomeTab::site, "globe"},
    };
    for (const auto &[tab, lucide] : tabs) EXPECT_EQ(lucideNames().of(homeTabIcon(tab)), QLatin1String(lucide)) << lucide;
    // The header's menu, assistant and new-chat buttons, and the own-status menu's marks.
    const std::pair<char32_t, const char *> header[] = {
        {57621, "menu"},      {57787, "bot"},      {57714, "square-pen"}, {58386, "sparkles"},
        {57462, "circle"},    {57894, "circle-check"}, {57598, "languages"}, {57759, "user"},
        {57684, "settings"},
    };
    for (const auto &[glyph, lucide] : header) EXPECT_EQ(lucideNames().of(glyph), QLatin1String(lucide)) << lucide;
}

bool privateUse(const QString &text) {
    for (const char32_t c : text.toUcs4())
        if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) return true;
    return false;
}

class HomeIconsShellTest : public HomeShellFixture {};

TEST_P(HomeIconsShellTest, EveryGlyphALabelOrButtonShowsIsDrawnInAnIconFont) {
    loadIconFonts();
    const QStringList iconFamilies{lucideFont(16).family(), materialFont(16).family(), materialFont(16, true).family()};
    HomeShell *shell = makeShell(600);
    for (const int width : {600, 1200}) {
        window.resize(width, 800);
        nav->resize(width, 800);
        testing_support::pumpEvents();
        for (QWidget *w : shell->findChildren<QWidget *>()) {
            QString text;
            if (auto *label = qobject_cast<QLabel *>(w)) text = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(w)) text = button->text();
            if (!privateUse(text)) continue;
            EXPECT_TRUE(iconFamilies.contains(w->font().family()))
                << w->metaObject()->className() << " " << w->objectName().toStdString() << " in "
                << w->font().family().toStdString() << " at " << width;
        }
    }
}

// The chats list's people button: the Lucide "users" glyph beside its label.
TEST_P(HomeIconsShellTest, ThePeopleButtonShowsTheUsersIcon) {
    HomeShell *shell = makeShell(600);
    auto *people = shell->findChild<QPushButton *>(QStringLiteral("chat-contacts"));
    ASSERT_TRUE(people);
    EXPECT_EQ(people->text(), "People");
    ASSERT_FALSE(people->icon().isNull());
    // The glyph's shape, whatever its colour.
    const auto shape = [](const QIcon &icon) { return icon.pixmap(16).toImage().convertToFormat(QImage::Format_Alpha8); };
    EXPECT_EQ(shape(people->icon()), shape(lucideIcon(0xe1a4, Qt::black, 16)));
    EXPECT_EQ(lucideNames().of(0xe1a4), "users");
}

INSTANTIATE_TEST_SUITE_P(Answers, HomeIconsShellTest, ::testing::Values(false));

} // namespace
} // namespace zelto::test
