/*
 * Runs a queue of messages through one bar per host. showSnackBar() presents a message at once or
 * queues it, depending on showing_. The timer, the action buttons and showToast() end the shown
 * message through hideCurrent(), which also presents the next one, so the queue advances in one
 * place. The static calls reach whichever live host was mounted last through a shared list without
 * a lock, so hosts belong on the UI thread like other widgets.
 */
#include "framework/toast_host.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace framework {

namespace {
constexpr int kMargin = 16;
constexpr int kMaxWidth = 720;

std::vector<ToastHost *> &mounted() {
    static std::vector<ToastHost *> hosts;
    return hosts;
}
} // namespace

ToastHost::ToastHost(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("toast-host"));
    bar_ = new QFrame(this);
    bar_->setObjectName(QStringLiteral("toast-bar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bar_);

    auto *row = new QHBoxLayout(bar_);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(8);
    label_ = new QLabel(bar_);
    label_->setObjectName(QStringLiteral("toast-text"));
    label_->setWordWrap(true);
    // Plain text shows markup in a message literally instead of rendering it.
    label_->setTextFormat(Qt::PlainText);
    row->addWidget(label_, 1);
    actionsLayout_ = new QHBoxLayout();
    actionsLayout_->setSpacing(4);
    row->addLayout(actionsLayout_);

    timer_.setCallback([this] { hideCurrent(); });
    // An explicit hide keeps the empty bar from appearing together with the parent when that is
    // shown.
    hide();
    if (parent) parent->installEventFilter(this);
    mounted().push_back(this);
}

// Erasing by value lets hosts go in any order; when the current one goes, the one mounted before
// it takes over.
ToastHost::~ToastHost() { std::erase(mounted(), this); }

ToastHost *ToastHost::current() { return mounted().empty() ? nullptr : mounted().back(); }

void ToastHost::toast(const std::optional<QString> &text) {
    if (ToastHost *host = current()) host->showToast(text);
}

void ToastHost::showToast(const std::optional<QString> &text) {
    if (!text || text->trimmed().isEmpty()) return;
    hideCurrent();
    SnackBar bar;
    bar.text = *text;
    bar.duration = kToastDuration;
    showSnackBar(std::move(bar));
}

void ToastHost::showSnackBar(SnackBar bar) {
    if (showing_) {
        // A waiting bar's duration starts only when it is presented: a 3 s bar queued as a 4 s one
        // appears leaves about 7 s after that one came up.
        queue_.push_back(std::move(bar));
        return;
    }
    present(std::move(bar));
}

void ToastHost::hideCurrent() {
    if (!showing_) return;
    showing_ = false;
    timer_.stop();
    hide();
    label_->clear();
    if (!queue_.empty()) {
        SnackBar next = std::move(queue_.front());
        queue_.pop_front();
        present(std::move(next));
    }
}

QString ToastHost::currentText() const { return showing_ ? label_->text() : QString(); }

void ToastHost::present(SnackBar bar) {
    // Buttons of the previous message may be the sender of this call.
    while (QLayoutItem *item = actionsLayout_->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, so the old button is hidden now to keep it from
            // showing beside the new ones.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QString name = bar.key.isEmpty() ? QStringLiteral("toast-bar") : bar.key;
    bar_->setObjectName(name);
    const QColor bg = bar.background.isValid() ? bar.background : defaultBackground_;
    // The selector must carry the name just set on the bar, or the background would not apply. The
    // single arg() call fills all three places in one pass, so a "%2" inside a key is not replaced
    // again.
    bar_->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border-radius: 6px; }"
                                       " QLabel { color: #FFFFFF; background: transparent; }"
                                       " QPushButton { color: %3; background: transparent; border: none;"
                                       " padding: 4px 8px; font-weight: 600; }")
                              .arg(name, bg.name(),
                                   bar.actionColor.isValid() ? bar.actionColor.name() : QStringLiteral("#93C5FD")));
    label_->setText(bar.text);
    for (auto &action : bar.actions) {
        auto *button = new QPushButton(action.label, bar_);
        button->setObjectName(action.key);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, onPressed = action.onPressed] {
            hideCurrent();
            if (onPressed) onPressed();
        });
        actionsLayout_->addWidget(button);
    }
    showing_ = true;
    if (bar.persistent) timer_.stop();
    else timer_.start(bar.duration);
    reposition();
    show();
    raise();
}

void ToastHost::reposition() {
    QWidget *parent = parentWidget();
    if (!parent) return;
    // A parent 1000 wide gives 720 at x = 140, one 400 wide gives 368 at x = 16, and one narrower
    // than both margins gives 0 rather than a negative width.
    const int width = std::max(0, std::min(parent->width() - 2 * kMargin, kMaxWidth));
    const int height = std::max(heightForWidth(width), sizeHint().height());
    setGeometry((parent->width() - width) / 2, parent->height() - height - kMargin, width, height);
}

bool ToastHost::eventFilter(QObject *watched, QEvent *event) {
    // A hidden bar needs no update here because present() positions it before showing it.
    if (watched == parentWidget() && event->type() == QEvent::Resize && showing_) reposition();
    return QWidget::eventFilter(watched, event);
}

} // namespace framework
