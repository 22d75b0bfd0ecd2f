#include "zelto/screens/partners/partner_screens.h"

#include "zelto/core/api.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/partners/partner_slim_row.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {

namespace {
Q_LOGGING_CATEGORY(lcPartners, "zelto-partners")
} // namespace

MyCardScreen::MyCardScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("my-card"), zelto::tr("Meu cartão", "マイ名刺", "My card"),
                        zelto::tr("Seu cartão de visita.", "あなたの名刺。", "Your business card."), true, parent) {}

PartnersScreen::PartnersScreen(const QString &company, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("partners"), zelto::tr("Parceiros", "パートナー", "Partners"),
                        company.trimmed().isEmpty()
                            ? zelto::tr("O diretório de parceiros.", "パートナー一覧。", "The partner directory.")
                            : company.trimmed(),
                        true, parent),
      company_(company.trimmed()) {
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("partners-scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->hide();
    if (auto *box = qobject_cast<QVBoxLayout *>(layout())) box->addWidget(scroll_, 1);
}

void PartnersScreen::setRows(QList<PartnerRow> rows) {
    rows_ = std::move(rows);
    rebuildRows();
}

void PartnersScreen::resizeEvent(QResizeEvent *event) {
    PlaceholderScreen::resizeEvent(event);
    if (!rows_.isEmpty() && wideNow() != builtWide_) rebuildRows();
}

void PartnersScreen::rebuildRows() {
    // The old rows go once the event that replaced them (a row's own tap, say) is over.
    if (list_) {
        if (QWidget *old = scroll_->takeWidget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
    }
    list_ = nullptr;
    if (auto *text = findChild<QLabel *>(QStringLiteral("placeholder-text"))) text->setVisible(rows_.isEmpty());
    scroll_->setVisible(!rows_.isEmpty());
    if (rows_.isEmpty()) return;

    builtWide_ = wideNow();
    bool anyCategory = false;
    for (const PartnerRow &row : rows_) anyCategory = anyCategory || !row.category.trimmed().isEmpty();
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("partners-list"));
    list_->setAutoFillBackground(true);
    QPalette pal = list_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    list_->setPalette(pal);
    auto *column = new QVBoxLayout(list_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const PartnerRow &row : rows_) {
        auto open = [this, row] {
            if (onOpen) onOpen(row);
        };
        column->addWidget(new PartnerSlimRow(row, open, builtWide_, anyCategory, list_));
    }
    column->addStretch(1);
    scroll_->setWidget(list_);
}

QCoro::Task<void> PartnersScreen::loadFirstPage() {
    const QPointer<PartnersScreen> self(this);
    const quint64 generation = ++loadGeneration_;
    Json query{{"action", "cards"}, {"page", "1"}, {"per_page", "30"}, {"filter", "all"}};
    if (!company_.isEmpty()) query["company"] = utf8(company_);
    try {
        auto request = Api::I().quendaRequest(QStringLiteral("GET"), std::move(query));
        const Json reply = co_await std::move(request);
        if (!self || generation != loadGeneration_) co_return;
        QList<PartnerRow> rows;
        for (const Json &item : asList(json_fields::at(asMap(reply), "items"))) rows << PartnerRow::fromJson(item);
        setRows(std::move(rows));
    } catch (const std::exception &e) {
        qCDebug(lcPartners).noquote() << "zelto-partners: " << e.what();
    }
}

} // namespace zelto
