/*
 * Shows a small chip with the place and time a user was last seen, and takes no height while there
 * is nothing to show. The constructor runs build() once for the empty state, the first show event
 * starts a single request, and a usable reply fills last_ and runs build() again to create the
 * chip. A failed request or a reply without a place leaves the widget collapsed.
 */
#include "zelto/widgets/profile_last_seen.h"

#include "framework/task.h"
#include "zelto/core/location.h"
#include "zelto/core/location_time_text.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/icon_font.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>

namespace zelto {

namespace {
constexpr char32_t kGlyphLastSeenPin = 0xe111;

// A label that cuts its text with an ellipsis at the width it is given.
class ElidedLine : public QLabel {
public:
    // full_ keeps the uncut text, because the text held by QLabel is overwritten with a shortened
    // form on each resize. The tooltip also gets the uncut text.
    explicit ElidedLine(QString text, QWidget *parent = nullptr) : QLabel(parent), full_(std::move(text)) {
        // as wide as its text where the row has room, cut with an ellipsis where it has not
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setToolTip(full_);
        QLabel::setText(full_);
    }
    // Measured from full_ and not from the label's present text: once cut, the label would ask for
    // the cut width and could not grow back when the row gets wider.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()}; }
    // A minimum width of zero lets the layout squeeze the line below its natural width, which is
    // what makes the ellipsis appear.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QLabel::resizeEvent(e);
        QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};
} // namespace

ProfileLastSeen::ProfileLastSeen(qint64 userId, QWidget *parent) : QWidget(parent), userId_(userId) {
    setObjectName(QStringLiteral("profile-last-seen"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    build();
}

QString ProfileLastSeen::lineText(const LocationLogItem &item) {
    return zelto::tr(QStringLiteral("Visto pela última vez %1"), QStringLiteral("最終確認：%1"), QStringLiteral("Last seen %1"))
               .arg(item.nearText()) +
           QStringLiteral(" · ") + whenText(item.createdAt());
}

// Runs with last_ empty first and once more when the place arrives. The chip is added to the
// existing row without removing an earlier one, so a further call with last_ set would add a
// second chip.
void ProfileLastSeen::build() {
    auto *row = static_cast<QHBoxLayout *>(layout());
    if (!last_) {
        setFixedHeight(0);
        return;
    }
    // Undoes setFixedHeight(0) from the empty state, which had set both the minimum and the
    // maximum height to zero.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    row->setContentsMargins(0, 6, 0, 0);
    chip_ = new QWidget;
    chip_->setObjectName(QStringLiteral("profile-last-seen-chip"));
    chip_->setAttribute(Qt::WA_StyledBackground);
    chip_->setStyleSheet(QStringLiteral("#profile-last-seen-chip{background:#F1F5F9;border-radius:11px;}"));
    auto *inner = new QHBoxLayout(chip_);
    inner->setContentsMargins(8, 3, 10, 3);
    inner->setSpacing(5);
    auto *icon = new QLabel(lucideGlyph(kGlyphLastSeenPin));
    icon->setFont(lucideFont(12));
    icon->setStyleSheet(QStringLiteral("color:#94A3B8;"));
    inner->addWidget(icon);
    text_ = new ElidedLine(lineText(*last_));
    text_->setObjectName(QStringLiteral("profile-last-seen-text"));
    text_->setStyleSheet(QStringLiteral("color:#475569;font-size:12px;"));
    inner->addWidget(text_, 1);
    row->addWidget(chip_, 0, Qt::AlignLeft);
    row->addStretch(1);
}

void ProfileLastSeen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    // No request is made for an id that is not positive or for the signed-in user's own profile;
    // the line then stays collapsed.
    if (userId_ <= 0 || userId_ == Session::I().userId()) {
        settled_ = true;
        return;
    }
    framework::detach(fetch(), QStringLiteral("last seen"));
}

QCoro::Task<void> ProfileLastSeen::fetch() {
    // The widget can be destroyed while the request is pending, so members are touched after the
    // await only once self is known to be alive.
    QPointer<ProfileLastSeen> self(this);
    Json reply;
    try {
        reply = co_await LocationApi::userLast(userId_);
    } catch (...) {
        if (self) self->settled_ = true;
        co_return;  // the line stays empty
    }
    if (!self) co_return;
    settled_ = true;
    const Json last = asMap(reply.is_object() && reply.contains("last") ? reply["last"] : Json());
    if (last.empty()) co_return;
    last_ = LocationLogItem(last);
    build();
}

} // namespace zelto
