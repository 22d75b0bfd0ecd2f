#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvane_sales_design_tv {

namespace {

const QString kLight = QStringLiteral("color: #E2E8F0;");

QString fieldText(const Json &v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer()) return QString::number(v.get<qint64>());
    return {};
}

qint64 fieldId(const Json &v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toLongLong();
    return 0;
}

} // namespace

AiOfficeV2View::AiOfficeV2View(std::shared_ptr<OfficeDataSource> source, QString lang, SdtvHost host, bool v3,
                               bool active, QWidget *parent)
    : QWidget(parent), source_(std::move(source)), lang_(std::move(lang)), host_(std::move(host)), v3_(v3),
      active_(active) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    auto *top = new QHBoxLayout;
    if (host_.onBack) {
        auto *back = new QPushButton(QStringLiteral("←"));
        back->setObjectName(QStringLiteral("office-back"));
        back->setToolTip(text("Voltar", "戻る", "Back"));
        back->setFlat(true);
        back->setStyleSheet(kLight);
        connect(back, &QPushButton::clicked, this, [this] {
            if (host_.onBack) host_.onBack();
        });
        top->addWidget(back);
    }
    auto *title = new QLabel(text("Escritório ao vivo", "ライブオフィス", "Live office"));
    title->setObjectName(QStringLiteral("office-title"));
    title->setStyleSheet(kLight + QStringLiteral(" font-size: 18px; font-weight: 600;"));
    top->addWidget(title, 1);
    layout->addLayout(top);

    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("office-status"));
    status_->setWordWrap(true);
    status_->setStyleSheet(kLight);
    layout->addWidget(status_);
    retry_ = new QPushButton(text("Tentar de novo", "再試行", "Try again"));
    retry_->setObjectName(QStringLiteral("office-retry"));
    retry_->hide();
    connect(retry_, &QPushButton::clicked, this, &AiOfficeV2View::reload);
    layout->addWidget(retry_, 0, Qt::AlignLeft);

    people_ = new QWidget;
    peopleLayout_ = new QVBoxLayout(people_);
    peopleLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(people_);

    reply_ = new QLabel;
    reply_->setObjectName(QStringLiteral("office-reply"));
    reply_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    reply_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    reply_->setStyleSheet(QStringLiteral("color: #94A3B8; font-family: monospace; font-size: 12px;"));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->setWidget(reply_);
    layout->addWidget(scroll, 1);
    replyArea_ = scroll;
    reload();
}

QString AiOfficeV2View::text(const char *pt, const char *ja, const char *en) const {
    if (lang_ == QLatin1String("jp") || lang_ == QLatin1String("ja")) return QString::fromUtf8(ja);
    if (lang_ == QLatin1String("pt")) return QString::fromUtf8(pt);
    return QString::fromUtf8(en);
}

void AiOfficeV2View::reload() {
    showState(QStringLiteral("loading"), text("Abrindo o escritório…", "オフィスを開いています…", "Opening the office…"));
    framework::detach(load(), QStringLiteral("office state"));
}

QCoro::Task<void> AiOfficeV2View::load() {
    const int tag = ++loads_;
    QPointer<AiOfficeV2View> self(this);
    std::shared_ptr<OfficeDataSource> source = source_;
    Json reply;
    QString failure;
    try {
        auto asked = source->get(kStateCall, lang_);
        reply = co_await std::move(asked);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        if (failure.isEmpty()) failure = QStringLiteral("error");
    }
    // A view closed meanwhile, or a newer load, has no use for the answer.
    if (!self || tag != self->loads_) co_return;
    if (failure.isEmpty()) {
        showReply(reply);
    } else if (failure.contains(QLatin1String("403"))) {
        showState(QStringLiteral("no-access"), text("Você não tem acesso ao escritório.", "オフィスへのアクセス権がありません。",
                                                    "You have no access to the office."));
    } else {
        showState(QStringLiteral("error"), failure);
    }
}

void AiOfficeV2View::showState(const QString &state, const QString &message) {
    state_ = state;
    status_->setText(message);
    status_->setVisible(state != QLatin1String("reply"));
    retry_->setVisible(state == QLatin1String("error"));
    replyArea_->setVisible(state == QLatin1String("reply"));
    if (state == QLatin1String("reply")) return;
    reply_->clear();
    while (QLayoutItem *item = peopleLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void AiOfficeV2View::showReply(const Json &reply) {
    showState(QStringLiteral("reply"), {});
    reply_->setText(QString::fromStdString(reply.dump(2, ' ', false, Json::error_handler_t::replace)));
    const auto people = reply.find("people");
    if (people == reply.end() || !people->is_array()) return;
    for (const Json &person : *people) {
        if (!person.is_object()) continue;
        const qint64 id = fieldId(person.value("id", Json()));
        if (id <= 0) continue;
        const QString name = fieldText(person.value("name", Json()));
        auto *button = new QPushButton(text("Conversar com %1", "%1さんと話す", "Talk to %1").arg(name));
        button->setObjectName(QStringLiteral("office-person-%1").arg(id));
        connect(button, &QPushButton::clicked, this, [this, id] {
            if (host_.openChat) host_.openChat(id);
        });
        peopleLayout_->addWidget(button, 0, Qt::AlignLeft);
    }
}

} // namespace orvane_sales_design_tv
