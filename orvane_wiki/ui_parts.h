#pragma once
// Small views and colours that the wiki's screens share.

#include "orvane_wiki/strings.h"

#include "framework/glyph_icons.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>

#include <functional>

namespace orvane_wiki::parts {

// Lucide glyphs of the wiki's views.
namespace glyph {
inline constexpr char32_t kFlag = 0xe0d1;
inline constexpr char32_t kDashboard = 0xe1c1;
inline constexpr char32_t kQuiz = 0xe322;
inline constexpr char32_t kWrench = 0xe1b1;
inline constexpr char32_t kMegaphone = 0xe235;
inline constexpr char32_t kCloudOff = 0xe08d;
inline constexpr char32_t kTranslate = 0xe0fe;
inline constexpr char32_t kSearch = 0xe151;
inline constexpr char32_t kClose = 0xe1b2;
inline constexpr char32_t kFilterOff = 0xe3b5;
inline constexpr char32_t kChevronRight = 0xe06f;
inline constexpr char32_t kChevronDown = 0xe06d;
inline constexpr char32_t kImage = 0xe0f6;
inline constexpr char32_t kLightbulb = 0xe1c2;
inline constexpr char32_t kArrowLeft = 0xe048;
} // namespace glyph

// The icon of a tab (the megaphone for any tab the wiki does not know).
char32_t tabGlyph(const QString &tab);

QColor primary(const QWidget *w);
QColor muted(const QWidget *w);
QColor surfaceContainer(const QWidget *w);
QColor outline(const QWidget *w);
bool isDark(const QWidget *w);
// `c` at `alpha` (0 to 1).
QColor withAlpha(QColor c, qreal alpha);

// `c` as a style sheet colour, "rgba(r,g,b,a)".
QString cssColor(const QColor &c);
// Deletes the layout of `w` and every widget it holds.
void clearLayout(QWidget *w);

// A label of one glyph of the icon font.
QLabel *iconLabel(char32_t glyph, int px, const QColor &color, QWidget *parent = nullptr);
// An icon drawn from one glyph, for buttons and actions.
using framework::glyphIcon;
// A word-wrapped label of `px` pixels and `weight`, in `color` when valid.
QLabel *textLabel(const QString &text, int px, int weight, const QColor &color = {}, QWidget *parent = nullptr);
// Gives `label` the look textLabel gives its own: plain text that wraps, `px`
// pixels, `weight`, and `color` when valid.
void styleTextLabel(QLabel *label, int px, int weight, const QColor &color = {});
// Rich text of an escaped plain text with its line height in percent.
QString spaced(const QString &plain, int lineHeightPercent);

// A frame that reports a click (mouse release inside it, or Enter / Space) on
// the next turn of the event loop, so a handler may delete the frame.
class ClickFrame : public QFrame {
    Q_OBJECT
public:
    explicit ClickFrame(QWidget *parent = nullptr);
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool pressed_ = false;
};

// The page head: a back button (when the page can go back) and the title.
QWidget *appBar(const QString &title, QWidget *page);
// A full-width rounded notice with an icon and a 13-point text.
QWidget *banner(char32_t glyph, const QString &text, const QString &objectName);
// The note box: the icon beside the text on a light tint of the primary colour.
QWidget *note(char32_t glyph, const QString &text, QWidget *reference);
// The failure view: a large cloud-off icon, the error text and a retry button.
QWidget *errorView(const WikiStrings &s, std::function<void()> retry);
// A busy indicator.
QWidget *progress();
// `content` centred, at most `maxWidth` wide.
QWidget *centred(QWidget *content, int maxWidth);

} // namespace orvane_wiki::parts
