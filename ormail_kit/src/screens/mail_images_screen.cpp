/*
 * Shows and edits the remote-image policy: a choice between two cards and a list of senders and
 * domains. A tap or an entry starts a coroutine that ends in _save, which hands MailImagePrefs a
 * function that builds the patch and then copies the outcome into _always and _senders. refresh
 * carries this state to the widgets and runs around each save. Until localise has built the
 * controls, their pointers are null and just the progress bar exists. After a co_await the page
 * may be gone, so members are touched only once the QPointer has been checked.
 */
#include "ormail_kit/src/screens/mail_images_screen.h"

#include "ormail_kit/src/core/api_error.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ormail_kit {

namespace {

constexpr int kImgRing = 20;
constexpr int kImgDot = 9;

Json imgListOf(const QStringList &entries) {
    Json list = Json::array();
    for (const QString &e : entries) list.push_back(e.toStdString());
    return list;
}

QLabel *imgLabel(const QString &objectName, double px, int weight) {
    auto *label = new QLabel;
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(kitFont(label->font(), px, weight));
    return label;
}

void imgInk(QWidget *w, const QColor &c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
    w->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(c)));
}

} // namespace

// ---- Q5RadioCard

Q5RadioCard::Q5RadioCard(bool selected, QString title, QString subtitle, std::function<void()> onTap, QWidget *parent)
    : QRadioButton(parent), onTap_(std::move(onTap)) {
    // One of a group of siblings (how assistive technology announces it);
    // nextCheckState does nothing, so only setSelected changes the choice.
    setAutoExclusive(true);
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    // Holds the room for the ring, which is painted at x 14 to 34 and is not a widget the layout
    // knows of.
    row->addSpacing(kImgRing);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = imgLabel(QStringLiteral("q5-card-title"), 14.5, 600);
    subtitle_ = imgLabel(QStringLiteral("q5-card-subtitle"), 12.5, 400);
    // The labels pass the pointer on to the card.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    setTexts(title, subtitle);
    // clicked is emitted even though the check state stays as it was, so a tap on the card already
    // chosen also reaches onTap_.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap_) onTap_();
    });
}

void Q5RadioCard::setSelected(bool selected) {
    if (selected == isChecked()) return;
    setChecked(selected);
    update();
}

void Q5RadioCard::setTexts(const QString &title, const QString &subtitle) {
    title_->setText(title);
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
    setText(title);  // what assistive technology reads
    setAccessibleDescription(subtitle);
    updateGeometry();
}

// The size comes from the labels in the layout, since QRadioButton would measure its own indicator
// and text, which this card does not draw.
QSize Q5RadioCard::sizeHint() const { return layout()->sizeHint(); }
QSize Q5RadioCard::minimumSizeHint() const { return layout()->minimumSize(); }
int Q5RadioCard::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

// The base class is not called, so frame, ring, dot and focus line are all drawn here; the labels
// paint themselves on top as child widgets.
void Q5RadioCard::paintEvent(QPaintEvent *) {
    const QTokens &t = QTokens::of(this);
    imgInk(title_, t.ink);
    imgInk(subtitle_, t.muted);
    const bool on = isChecked();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(on ? t.accent : t.lineStrong, 1));
    p.setBrush(on ? t.accentWeak : t.card);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // Centred on the card's height: at 60 px the ring starts at (60 - 20) / 2 = 20. Its 2 px pen
    // needs the 1 px inset below to stay within the 20 px square.
    const QRectF ring(14, (height() - kImgRing) / 2.0, kImgRing, kImgRing);
    p.setPen(QPen(on ? t.accent : t.lineStrong, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring.adjusted(1, 1, -1, -1));
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawEllipse(QRectF(ring.center().x() - kImgDot / 2.0, ring.center().y() - kImgDot / 2.0, kImgDot, kImgDot));
    }
    if (hasFocus()) {
        p.setPen(QPen(t.accent, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 10, 10);
    }
}

// ---- MailImagesScreen

MailImagesScreen::MailImagesScreen(Settings settings, MailApi api, QWidget *parent)
    : KitPage(QStringLiteral("ormail-images"), QString(), parent), settings_(std::move(settings)), _api(std::move(api)) {
    _always = settings_.remoteImages == QLatin1String("always");
    _senders = settings_.imageSenders;
    // The policy the settings screen read is the one changes build on.
    if (!MailImagePrefs::I().loaded()) MailImagePrefs::I().apply(settings_);
    // Made here and not in localise, because refresh uses it without a null check. The range 0 to
    // 0 makes it a busy bar with no percentage.
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("q5-img-progress"));
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(2);
    progress_->hide();
    body()->addWidget(progress_);
}

void MailImagesScreen::localise(const L &l) {
    setTitle(l.t("q5_img_title"));
    const QTokens &t = QTokens::of(this);
    QPointer<MailImagesScreen> self(this);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("q5-img-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(0);

    auto *sub = imgLabel(QStringLiteral("q5-img-sub"), 13.5, 400);
    sub->setText(l.t("q5_img_sub"));
    imgInk(sub, t.muted);
    column->addWidget(sub);
    column->addSpacing(14);

    // The tap does not move the selection; it starts the save, and the cards follow in refresh
    // once _always has changed.
    ask_ = new Q5RadioCard(!_always, l.t("q5_img_ask"), l.t("q5_img_ask_sub"), [self] {
        if (self) framework::detach(self->_setAlways(false), QStringLiteral("mail image policy"));
    });
    ask_->setObjectName(QStringLiteral("q5-img-ask"));
    alwaysCard_ = new Q5RadioCard(_always, l.t("q5_img_always"), l.t("q5_img_always_sub"), [self] {
        if (self) framework::detach(self->_setAlways(true), QStringLiteral("mail image policy"));
    });
    alwaysCard_->setObjectName(QStringLiteral("q5-img-always"));
    column->addWidget(ask_);
    column->addSpacing(10);
    column->addWidget(alwaysCard_);
    column->addSpacing(10 + 12);

    auto *heading = imgLabel(QStringLiteral("q5-img-senders"), 15, 600);
    heading->setText(l.t("q5_img_senders"));
    imgInk(heading, t.ink);
    column->addWidget(heading);
    column->addSpacing(4);
    auto *headingSub = imgLabel(QStringLiteral("q5-img-senders-sub"), 12.5, 400);
    headingSub->setText(l.t("q5_img_senders_sub"));
    imgInk(headingSub, t.muted);
    column->addWidget(headingSub);
    column->addSpacing(12);

    auto *addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    auto *fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(4);
    entry_ = new QLineEdit;
    entry_->setObjectName(QStringLiteral("q5-img-add-field"));
    entry_->setProperty("ormailRole", QStringLiteral("input"));
    entry_->setPlaceholderText(l.t("q5_img_add_hint"));
    entry_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    connect(entry_, &QLineEdit::returnPressed, this, [self] {
        if (self) framework::detach(self->_addSender(), QStringLiteral("mail image sender"));
    });
    fieldColumn->addWidget(entry_);
    errorLine_ = imgLabel(QStringLiteral("q5-img-error"), 12, 400);
    imgInk(errorLine_, QColor::fromRgba(kDanger));
    errorLine_->hide();
    fieldColumn->addWidget(errorLine_);
    addRow->addLayout(fieldColumn, 1);
    add_ = new QPushButton(l.t("q5_img_add"));
    add_->setObjectName(QStringLiteral("q5-img-add"));
    add_->setProperty("ormailRole", QStringLiteral("outlined"));
    add_->setFixedHeight(44);
    add_->setCursor(Qt::PointingHandCursor);
    connect(add_, &QPushButton::clicked, this, [self] {
        if (self) framework::detach(self->_addSender(), QStringLiteral("mail image sender"));
    });
    addRow->addWidget(add_, 0, Qt::AlignTop);
    column->addLayout(addRow);
    column->addSpacing(12);

    empty_ = imgLabel(QStringLiteral("q5-img-empty"), 13, 400);
    QFont italic = empty_->font();
    italic.setItalic(true);
    empty_->setFont(italic);
    empty_->setText(l.t("q5_img_senders_empty"));
    imgInk(empty_, t.muted);
    column->addWidget(empty_);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(8);
    column->addLayout(rows_);
    column->addStretch(1);

    scroll->setWidget(content);
    body()->addWidget(scroll, 1);
    refresh();
}

// Rebuilds the rows only when the list differs from the one shown, so the other calls of refresh
// leave the row widgets in place. Before localise there is no layout to fill, and nothing is
// recorded as shown.
void MailImagesScreen::rebuildSenders() {
    if (!rows_ || shownRows_ == _senders) return;
    shownRows_ = _senders;
    // takeAt hands the item over, so it is deleted here. The row widget goes later, as its own
    // remove button may still be handling the click that led here.
    while (QLayoutItem *item = rows_->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    const QTokens &t = QTokens::of(this);
    const L l = L::of(this);
    QPointer<MailImagesScreen> self(this);
    for (const QString &entry : _senders) {
        auto *row = new QFrame;
        row->setObjectName(QStringLiteral("q5-img-sender-") + entry);
        row->setProperty("q5SenderRow", true);
        row->setStyleSheet(QStringLiteral("QFrame[q5SenderRow=\"true\"] { background: %1; border: 1px solid %2; border-radius: 10px; }")
                               .arg(cssColor(t.card), cssColor(t.lineStrong)));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 4, 4, 4);
        line->setSpacing(10);
        const bool domain = entry.startsWith(QLatin1Char('@'));
        auto *icon = new QIcon(domain ? QStringLiteral("globe") : QStringLiteral("mail"), 18);
        icon->setObjectName(domain ? QStringLiteral("q5-img-icon-domain") : QStringLiteral("q5-img-icon-address"));
        line->addWidget(icon);
        auto *text = new QLabel;
        text->setTextFormat(Qt::PlainText);
        text->setText(entry);
        text->setMinimumWidth(40);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        imgInk(text, t.ink);
        text->setToolTip(entry);
        line->addWidget(text, 1);
        // The entry is captured by value because the loop's reference points into _senders, which
        // a save replaces.
        auto *remove = new QIconButton(QStringLiteral("x"), [self, entry] {
            if (self) framework::detach(self->_remove(entry), QStringLiteral("mail image sender"));
        }, l.t("q5_img_remove"), 18, 40);
        remove->setObjectName(QStringLiteral("q5-img-remove"));
        line->addWidget(remove);
        rows_->addWidget(row);
    }
}

void MailImagesScreen::refresh() {
    progress_->setVisible(saving());
    if (!ask_) return;
    // In an auto-exclusive group Qt ignores unchecking the checked button. Going from ask to
    // always, this call therefore has no effect, and checking alwaysCard_ next is what clears
    // ask_. Going back, checking ask_ clears alwaysCard_ and the second call finds nothing to do.
    ask_->setSelected(!_always);
    alwaysCard_->setSelected(_always);
    add_->setEnabled(!saving());
    errorLine_->setText(error_);
    errorLine_->setVisible(!error_.isEmpty());
    empty_->setVisible(_senders.isEmpty());
    rebuildSenders();
    // Runs after rebuildSenders, since new rows start enabled and must be blocked too while a save
    // is under way.
    for (QWidget *button : findChildren<QWidget *>(QStringLiteral("q5-img-remove"))) button->setEnabled(!saving());
}

// Runs one change from start to finish and reports a failed save itself with a toast, so callers
// get a bool and not the exception. `build` may return nullopt to say that nothing needs sending.
QCoro::Task<bool> MailImagesScreen::_save(MailImagePrefs::PatchFn build, std::function<bool(const Settings &)> holds) {
    QPointer<MailImagesScreen> self(this);
    // A count and not a flag, because saves can overlap: with two waiting, the first to finish
    // leaves 1 and the page stays busy.
    ++saves_;
    refresh();
    bool ok = false;
    bool sent = false;
    std::exception_ptr failure;
    try {
        const std::optional<Settings> saved = co_await MailImagePrefs::I().save(std::move(build), _api);
        // The page was closed while the save ran. The caller gets true with no member touched, so
        // it must check its own pointer before using the page.
        if (!self) co_return true;
        if (!saved) {
            ok = true;  // the service held it already
            _always = MailImagePrefs::I().always();
            _senders = MailImagePrefs::I().senders();
        } else {
            sent = true;
            _always = saved->remoteImages == QLatin1String("always");
            _senders = saved->imageSenders;
            // A reply that lacks the change counts as a failure even though the request succeeded.
            // The page then shows what the reply held, not what was asked for.
            ok = holds(*saved);
            if (!ok) failure = std::make_exception_ptr(ApiError(200, QStringLiteral("not_saved")));
        }
    } catch (...) {
        if (!self) co_return false;
        // Kept for after the block, so that the count and the controls are restored on failure
        // too. _always and _senders keep their old values, and so the page shows the state before
        // the change.
        failure = std::current_exception();
    }
    --saves_;
    refresh();
    const L l = L::of(this);
    if (failure) toast(this, l.t("fail_prefix") + errText(l, failure), {}, true);
    else if (ok && sent) toast(this, l.t("set_saved"));
    co_return ok;
}

QCoro::Task<void> MailImagesScreen::_setAlways(bool value) {
    // A tap during a save is dropped, not queued, and so is a tap on the option already in force.
    if (saving() || value == _always) co_return;
    const QString wanted = value ? QStringLiteral("always") : QStringLiteral("ask");
    co_await _save(
        [value, wanted](const MailImagePrefs &prefs) -> std::optional<Json> {
            if (prefs.always() == value) return std::nullopt;
            return Json{{"remoteImages", wanted.toStdString()}};
        },
        [value](const Settings &s) { return (s.remoteImages == QLatin1String("always")) == value; });
}

QCoro::Task<void> MailImagesScreen::_addSender() {
    QPointer<MailImagesScreen> self(this);
    if (!entry_) co_return;
    const QString key = MailImagePrefs::normalizeSender(entry_->text());
    // An empty key means the text was not accepted; the message stays until a later attempt passes
    // this check.
    if (key.isEmpty()) {
        error_ = L::of(this).t("q5_img_bad");
        refresh();
        co_return;
    }
    error_.clear();
    refresh();
    if (_senders.contains(key)) {
        entry_->clear();
        co_return;
    }
    const bool saved = co_await _save(
        [key](const MailImagePrefs &prefs) -> std::optional<Json> {
            if (prefs.senders().contains(key)) return std::nullopt;
            // The patch replaces the whole list, so it starts from the senders held by
            // MailImagePrefs at that moment and not from the page's copy: [a, b] with key c is
            // sent as [a, b, c].
            return Json{{"imageSenders", imgListOf(QStringList(prefs.senders()) << key)}};
        },
        [key](const Settings &s) { return s.imageSenders.contains(key); });
    // Whatever was typed since stays.
    if (self && saved && MailImagePrefs::normalizeSender(self->entry_->text()) == key) self->entry_->clear();
}

// Takes the entry by value, since the coroutine outlives the click and the row that held the text.
QCoro::Task<void> MailImagesScreen::_remove(QString entry) {
    co_await _save(
        [entry](const MailImagePrefs &prefs) -> std::optional<Json> {
            if (!prefs.senders().contains(entry)) return std::nullopt;
            QStringList rest = prefs.senders();
            // removeAll also drops duplicates; otherwise `holds` could still find the entry in the
            // reply.
            rest.removeAll(entry);
            return Json{{"imageSenders", imgListOf(rest)}};
        },
        [entry](const Settings &s) { return !s.imageSenders.contains(entry); });
}

} // namespace ormail_kit
