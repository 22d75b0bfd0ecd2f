#pragma once
// The two small layers over the office canvas: the card of the selected
// actor or room (a tap on it opens the room panel) and the feed box with the
// latest three feed lines (it lets every pointer event through). Also the
// logo picture of a product room, and the feed box's rules.
//
// Children for widget tests: "office-card" (property "accent") with
// "office-card-picture", "office-card-title", "office-card-sub",
// "office-card-expand", "office-card-close"; "office-feed" with
// "office-feed-line" rows (property "bar").

#include "orvane_sales_design_tv/ai_office_v2/office_avatars.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace orvane_sales_design_tv {

// The colour bar of a feed line: "#" and six hexadecimal digits, else slate.
QColor v3FeedColour(const QString &text);
// Hours and minutes in Japan of a feed line's time.
QString v3FeedClock(const QDateTime &at);
// The badge-icon file of a room's product logo, or none.
std::optional<QString> v3LogoFile(const QString &roomKey);

// A logo fitted inside a white rounded square; the empty avatar when the
// image does not load.
class V3Logo : public QWidget {
public:
    // `empty`: the avatar shown when the image does not load.
    V3Logo(const QString &url, double size, double radius, OfficeAvatarLook empty, QWidget *parent = nullptr);
    // "loading", "logo" or "empty".
    QString showing() const { return state_; }

protected:
    void paintEvent(class QPaintEvent *event) override;

private:
    static QCoro::Task<void> load(QPointer<V3Logo> self, QString url);
    double radius_;
    OfficeAvatarLook empty_;
    QImage image_;
    QString state_ = QStringLiteral("loading");
};

} // namespace orvane_sales_design_tv
