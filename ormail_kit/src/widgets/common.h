#pragma once
// The kit's shared views: named icons and round icon buttons, the identity
// avatar, empty and error states, the offline and read-only strips, filter
// chips, count badges, section captions, the compose button and the
// contact photo. Colours come from the kit's tokens (QTokens::of), texts
// from its tables; inside this namespace Qt's own icon class is ::QIcon.
//
// Children for widget tests: QError's retry button "ormail-retry";
// QEmpty's "ormail-empty-title" and "ormail-empty-subtitle".

#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPainter;
class QPushButton;

namespace framework {
class Timer;
}

namespace ormail_kit {

struct QTokens;

// The drawing of `name` from the icon table, tinted; the help icon for an unknown name.
class QIcon : public QWidget {
    Q_OBJECT
public:
    QIcon(QString name, int size, std::optional<QColor> color = {}, QWidget *parent = nullptr);
    const QString &name() const { return name_; }
    // The colour in use: the given one, else `muted`.
    QColor color() const;
    void setColor(std::optional<QColor> color);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString name_;
    int size_;
    std::optional<QColor> color_;
};

class QIconButton : public QWidget {
    Q_OBJECT
public:
    QIconButton(QString icon, std::function<void()> onTap = {}, QString tooltip = {}, int iconSize = 20, int size = 44,
                std::optional<QColor> color = {}, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    std::function<void()> onTap_;
    bool hover_ = false;
};

// Initials or a building on a disc of the identity colour; optionally the
// address's photo over it (fetched once per view).
class QAvatar : public QWidget {
    Q_OBJECT
public:
    QAvatar(QString name, QString email = {}, int size = 40, std::optional<QColor> background = {},
            std::optional<QColor> foreground = {}, bool photo = false, QWidget *parent = nullptr);

    bool isDepartment() const { return department_; }
    QColor identityColor() const { return colour_; }
    bool hasPhoto() const { return !photo_.isNull(); }
    // The service path the photo is asked at ("avatar" or "avatar/by-email"), empty for none.
    const QString &photoPath() const { return photoPath_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QCoro::Task<void> fetchPhoto();

    QString name_;
    QString key_;
    int size_;
    std::optional<QColor> background_;
    std::optional<QColor> foreground_;
    QColor colour_;
    bool department_ = false;
    QString photoPath_;
    QImage photo_;
};

// `base` at `px` pixels (rounded) and `weight`.
QFont kitFont(QFont base, double px, int weight);

// `text` for a tooltip that shows it as written: a tooltip takes text that
// looks like markup as markup, which would format it and load its images.
QString plainTip(const QString &text);

// What an avatar of `name` and `email` looks like: its identity colour, and
// whether the address is a department (a building instead of initials).
struct AvatarLook {
    QColor colour;
    bool department = false;
};
AvatarLook avatarLook(const QString &name, const QString &email);
// QAvatar's drawing in `disc`, for views that paint their rows themselves.
void paintAvatar(QPainter &p, const QRectF &disc, const QString &name, const AvatarLook &look, const QTokens &t,
                 const QFont &font, std::optional<QColor> background, std::optional<QColor> foreground,
                 const QImage &photo, qreal dpr = 1.0);
// QCount's badge (its font: 11 px, weight 700).
QSize countBadgeSize(const QFont &font, const QString &text);
void paintCountBadge(QPainter &p, const QRectF &r, const QString &text, bool accented, const QTokens &t,
                     const QFont &font);

// An indeterminate progress ring (26 by 26) in `colour`, else the accent.
class QBusyRing : public QWidget {
    Q_OBJECT
public:
    explicit QBusyRing(std::optional<QColor> colour = {}, int size = 26, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    std::optional<QColor> colour_;
    int angle_ = 0;
    std::unique_ptr<framework::Timer> tick_;
};

class QEmpty : public QWidget {
    Q_OBJECT
public:
    QEmpty(QString icon, QString title, QString subtitle = {}, QWidget *action = nullptr, QWidget *parent = nullptr);
};

// An empty state with the failure's text and "Try again".
class QError : public QWidget {
    Q_OBJECT
public:
    QError(std::exception_ptr failure, std::function<void()> onRetry, QWidget *parent = nullptr);
    // "globe" for a failure without a reply, else "alert".
    static QString iconFor(std::exception_ptr failure);
};

class OfflineBanner : public QWidget {
    Q_OBJECT
public:
    explicit OfflineBanner(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

class ReadOnlyBanner : public QWidget {
    Q_OBJECT
public:
    explicit ReadOnlyBanner(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

class QChip : public QWidget {
    Q_OBJECT
public:
    QChip(QString label, QString icon = {}, std::function<void()> onTap = {}, bool selected = false, bool ai = false,
          QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    QColor foreground() const;
    QString label_;
    QString icon_;
    std::function<void()> onTap_;
    bool selected_;
    bool ai_;
};

class QCount : public QWidget {
    Q_OBJECT
public:
    QCount(qint64 count, bool accented = false, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString text_;
    bool accented_;
};

class QSectionTitle : public QWidget {
    Q_OBJECT
public:
    explicit QSectionTitle(QString text, QWidget *parent = nullptr);
};

class MailComposeButton : public QWidget {
    Q_OBJECT
public:
    explicit MailComposeButton(std::function<void()> onPressed, QWidget *parent = nullptr);
};

// A row of views that scrolls sideways when it does not fit, without a
// scroll bar (it would cut into the bar that holds it): a turn of the wheel
// moves it sideways; a row that fits does not move.
class HorizontalRow : public QScrollArea {
    Q_OBJECT
public:
    explicit HorizontalRow(QWidget *content, QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *e) override;
};

// The contact's stored photo (a data: or web address), else its avatar.
class QContactPhoto : public QWidget {
    Q_OBJECT
public:
    QContactPhoto(QString email, QString name, QString photo, int size = 40, QWidget *parent = nullptr);
    bool showsPhoto() const { return !image_.isNull(); }
    // The bytes of a "data:…;base64,…" address; none when it has none.
    static std::optional<QByteArray> decodeDataUrl(const QString &url);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QCoro::Task<void> fetch(QString url);

    int size_;
    QImage image_;
    QAvatar *fallback_ = nullptr;
};

} // namespace ormail_kit
