#include "zelto/screens/partners/partner_screens.h"

#include "zelto/l10n/tr.h"

namespace zelto {

MyCardScreen::MyCardScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("my-card"), zelto::tr("Meu cartão", "マイ名刺", "My card"),
                        zelto::tr("Seu cartão de visita.", "あなたの名刺。", "Your business card."), true, parent) {}

PartnersScreen::PartnersScreen(const QString &company, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("partners"), zelto::tr("Parceiros", "パートナー", "Partners"),
                        company.trimmed().isEmpty()
                            ? zelto::tr("O diretório de parceiros.", "パートナー一覧。", "The partner directory.")
                            : company.trimmed(),
                        true, parent),
      company_(company.trimmed()) {}

} // namespace zelto
