#include "ormail_kit/ormail_embed_screen.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ormail_kit {

OrmailEmbedScreen::OrmailEmbedScreen(OrmailHost *host, std::function<void()> onBack, QString webUrl, QString lang,
                                     QWidget *parent)
    : QWidget(parent), host_(host), onBack_(std::move(onBack)), webUrl_(std::move(webUrl)), lang_(std::move(lang)) {
    setObjectName(QStringLiteral("ormail-embed"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    auto *bar = new QHBoxLayout;
    if (onBack_) {
        auto *back = new QPushButton(QStringLiteral("←"));
        back->setObjectName(QStringLiteral("ormail-back"));
        back->setFlat(true);
        back->setToolTip(text("Voltar", "戻る", "Back"));
        connect(back, &QPushButton::clicked, this, [this] {
            if (onBack_) onBack_();
        });
        bar->addWidget(back);
    }
    auto *title = new QLabel(text("E-mail", "メール", "Mail"));
    title->setObjectName(QStringLiteral("ormail-title"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    bar->addWidget(title, 1);
    layout->addLayout(bar);
    status_ = new QLabel;
    status_->setWordWrap(true);
    layout->addWidget(status_);
    retry_ = new QPushButton(text("Tentar de novo", "再試行", "Try again"));
    retry_->setObjectName(QStringLiteral("ormail-retry"));
    connect(retry_, &QPushButton::clicked, this, &OrmailEmbedScreen::start);
    layout->addWidget(retry_, 0, Qt::AlignLeft);
    layout->addStretch(1);
    start();
}

QString OrmailEmbedScreen::text(const char *pt, const char *ja, const char *en) const {
    if (lang_ == QLatin1String("jp") || lang_ == QLatin1String("ja")) return QString::fromUtf8(ja);
    if (lang_ == QLatin1String("pt")) return QString::fromUtf8(pt);
    return QString::fromUtf8(en);
}

void OrmailEmbedScreen::start() {
    if (busy_ || !host_) return;
    busy_ = true;
    showState(QStringLiteral("opening"), text("Abrindo o e-mail…", "メールを開いています…", "Opening mail…"));
    framework::detach(open(), QStringLiteral("mail sign-on"));
}

QCoro::Task<void> OrmailEmbedScreen::open() {
    QPointer<OrmailEmbedScreen> self(this);
    QString ticket;
    QString failure;
    try {
        auto minting = host_->mintTicket();
        ticket = co_await std::move(minting);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        if (failure.isEmpty()) failure = QStringLiteral("error");
    }
    if (!self) co_return;  // the screen was closed meanwhile
    busy_ = false;
    if (failure.isEmpty() && ticket.isEmpty()) failure = QStringLiteral("no_ticket");
    if (!failure.isEmpty()) {
        showState(QStringLiteral("failed"), failure);
        co_return;
    }
    showState(QStringLiteral("ready"),
              text("Entrada no e-mail autorizada.", "メールへのサインインが許可されました。", "Mail sign-in granted."));
}

void OrmailEmbedScreen::showState(const QString &state, const QString &message) {
    state_ = state;
    status_->setObjectName(QStringLiteral("ormail-") + state);
    status_->setText(message);
    retry_->setVisible(state == QLatin1String("failed"));
}

} // namespace ormail_kit
