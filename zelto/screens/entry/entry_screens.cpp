/*
 * Defines two placeholder screens, one for mail and one for the office, which only hand an
 * identifying string and translated title and description texts to PlaceholderScreen.
 */
#include "zelto/screens/entry/entry_screens.h"

#include "zelto/core/tr.h"

namespace zelto {

OrmailScreen::OrmailScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("ormail-screen"), zelto::tr("E-mail", "メール", "Mail"),
                        zelto::tr("O cliente de e-mail.", "メールクライアント。", "The mail client."), true, parent) {}

OfficeScreen::OfficeScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("office-screen"), zelto::tr("Escritório", "オフィス", "Office"),
                        zelto::tr("O escritório ao vivo.", "ライブオフィス。", "The live office."), true, parent) {}

} // namespace zelto
