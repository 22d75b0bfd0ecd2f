#include "zelto/screens/purchases/my_purchases_screen.h"

#include "zelto/l10n/tr.h"

namespace zelto {

MyPurchasesScreen::MyPurchasesScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("my-purchases"),
                        zelto::tr("Minhas compras", "購入申請", "My purchases"),
                        zelto::tr("Os pedidos de compra.", "購入申請の一覧。", "The purchase requests."), true, parent) {}

} // namespace zelto
