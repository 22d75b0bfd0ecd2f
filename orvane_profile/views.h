#pragma once
// What the profile kit's screens share: the context they carry, the status
// colours and icons, the status chip and notice box, the private image view
// with its in-memory cache, the snack-bar helper, the error text and the
// default image picker.

#include "orvane_profile/client.h"
#include "orvane_profile/strings.h"

#include "framework/glyph_icons.h"

#include <QColor>
#include <QDate>
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;

namespace orvane_profile {

// The path of a local image file, or none when the user cancelled.
using ImagePicker =
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, bool camera, bool frontCamera)>;

struct ProfileCtx {
    OrvaneProfileClient client;
    QString lang;  // the host's code, as given
    ImagePicker picker;

    ProfileStrings s() const { return ProfileStrings::of(lang); }
};

// Lucide glyphs of the kit's views.
namespace glyph {
inline constexpr char32_t kVerified = 0xe241;
inline constexpr char32_t kHourglass = 0xe296;
inline constexpr char32_t kCalendarX = 0xe2be;
inline constexpr char32_t kUndo = 0xe2a1;
inline constexpr char32_t kErrorCircle = 0xe077;
inline constexpr char32_t kClock = 0xe087;
inline constexpr char32_t kPrivacy = 0xe1ff;
inline constexpr char32_t kSparkle = 0xe412;
inline constexpr char32_t kSend = 0xe152;
inline constexpr char32_t kSave = 0xe14d;
inline constexpr char32_t kLock = 0xe10b;
inline constexpr char32_t kCalendar = 0xe063;
inline constexpr char32_t kSearch = 0xe151;
inline constexpr char32_t kFace = 0xe164;
inline constexpr char32_t kStanding = 0xe21e;
inline constexpr char32_t kAddPhoto = 0xe1f7;
inline constexpr char32_t kCheck = 0xe06c;
inline constexpr char32_t kInfo = 0xe0f9;
inline constexpr char32_t kGallery = 0xe5c4;
inline constexpr char32_t kCamera = 0xe064;
inline constexpr char32_t kBrokenImage = 0xe1c0;
} // namespace glyph

inline const QColor kApprovedColor = QColor::fromRgba(0xFF2E7D32);
inline const QColor kReviewColor = QColor::fromRgba(0xFF1565C0);
inline const QColor kAmberColor = QColor::fromRgba(0xFFB26A00);
// The theme's error colour where the palette has none of its own.
inline const QColor kErrorColor = QColor::fromRgba(0xFFB3261E);

QColor statusColor(ProfileStatus status);
char32_t statusGlyph(ProfileStatus status);

// The user's text for a failure: an OrvaneProfileException's message (the
// "error" text without one); for anything else "offline" when its text
// mentions a socket, a time-out or a connection, else "error".
QString errorText(std::exception_ptr error, const ProfileStrings &s);
// A snack bar with `text` on the current snack-bar host, if there is one.
void showInfo(QWidget *context, const QString &text);

// Widgets of the icon font.
using framework::glyphFont;
using framework::glyphIcon;
using framework::glyphText;
QLabel *iconLabel(char32_t glyph, int px, const QColor &color, QWidget *parent = nullptr);
// `c` at `alpha` (0 to 1).
QColor withAlpha(QColor c, qreal alpha);
QString cssColor(const QColor &c);

// A small pill in the status colour with its icon and label.
class StatusChip : public QFrame {
public:
    StatusChip(ProfileStatus status, const ProfileStrings &strings, QWidget *parent = nullptr);
    QString text() const;

private:
    QLabel *label_;
};

// A tinted box: an icon and a text beside it.
class Notice : public QFrame {
public:
    Notice(char32_t icon, const QColor &color, const QString &text, QWidget *parent = nullptr);
};

// A stored image of the profile, fetched through the client once per path
// and kept in memory (never on disk) until clear().
class PrivateImage : public QWidget {
    Q_OBJECT
public:
    PrivateImage(ProfileCtx ctx, QString path, QWidget *parent = nullptr);

    // Shows another stored image; the present one stays until its bytes arrive.
    void setPath(const QString &path);
    const QString &path() const { return path_; }
    bool hasImage() const { return !image_.isNull(); }
    bool failed() const { return failed_; }

    // Empties the cache (each time the profile is read, and at sign-out).
    static void clear();
    // Drops one path from the cache.
    static void evict(const QString &path);
    static bool isCached(const QString &path);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QCoro::Task<void> fetch(QString path);

    ProfileCtx ctx_;
    QString path_;
    QImage image_;
    bool failed_ = false;
};

// A frame that reports a left click through onTap.
class Tappable : public QFrame {
public:
    using QFrame::QFrame;
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
};

// A rounded, outlined, lightly filled box of a fixed width-to-height ratio
// that shows `image` covering it.
class PictureBox : public Tappable {
public:
    PictureBox(qreal ratio, qreal radius, QWidget *parent = nullptr);
    QSize sizeHint() const override;

    QImage image;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    qreal ratio_;
    qreal radius_;
};

// Draws `image` over `rect` filling it, cropped to keep its ratio.
void paintCover(QPainter &p, const QRectF &rect, const QImage &image);

// Asks for one image: from the camera where one is connected and `camera`
// is set, else through the system's file dialog for images. The image is
// scaled to at most 2400 by 2400 and stored as a JPEG of quality 88 in the
// kit's private temporary folder; none when cancelled. A file that is not an
// image comes back as it is (the capture screen refuses it).
QCoro::Task<std::optional<QString>> orvaneProfileDefaultPicker(QWidget *context, bool camera, bool frontCamera);

// The kit's folder for captured images (0700, ours, not a link; empty when
// it cannot be had so), and the removal of a capture once it is no longer
// wanted: only files inside that folder are removed.
QString captureFolder();
void discardCapture(const QString &path);
// Stores `image` scaled to at most 2400 by 2400 as a JPEG of quality 88 in
// the capture folder; empty when it cannot be written.
QString storeCapture(const QImage &image);

// Takes a widget out of its screen at once and deletes it on a later turn
// (it may be the one whose click is being handled).
void retire(QWidget *w);

// Retires every widget of `layout` and of the layouts inside it.
void clearLayout(QLayout *layout);
// The kit's filled button in the theme's primary colour.
void styleFilled(QPushButton *button);
// The kit's outlined button: text and icon in the primary colour on no face
// (a host's sheet that fills every button would otherwise hide the icon).
void styleOutlined(QPushButton *button);
// A page of the kit: the top bar over a scrolling column (the scroll area
// named `scrollName`); the column's layout, margins and spacing set.
QVBoxLayout *scrollingPage(QWidget *page, const QString &title, std::function<bool()> mayLeave, const QString &scrollName,
                           int spacing);

// A page's top bar: a back button ("kp_back") that pops the page unless
// `mayLeave` says no, and the title ("kp_title").
QWidget *pageHeader(QWidget *page, const QString &title, std::function<bool()> mayLeave = {});

// The date picker of the kit's forms: a calendar with a field that takes
// typed dates, from `first` to `last`, starting at `initial`; none when
// dismissed. Tests replace it through pickDateHook.
using DatePickFn = std::function<QCoro::Task<std::optional<QDate>>(QWidget *context, QDate initial, QDate first, QDate last)>;
QCoro::Task<std::optional<QDate>> pickProfileDate(QWidget *context, QDate initial, QDate first, QDate last);
inline DatePickFn pickDateHook;
// A date written year-month-day ("2028-05-31"), and read back from such a text.
QString isoDay(const QDate &date);
std::optional<QDate> readIsoDay(const QString &text);

} // namespace orvane_profile
