/*
 * Each constructor hands PlaceholderScreen a fixed name, a title and a sentence chosen by
 * zelto::tr, then keeps the callback and, for the add screen, the code it was opened with.
 */
#include "zelto/screens/contacts/contacts_screens.h"

#include "zelto/core/tr.h"

namespace zelto {

// The base is built before the members, so the sentence copies code before code_ moves it away.
AddByCodeScreen::AddByCodeScreen(QString code, OpenConversationFn onOpen, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("add-by-code"), zelto::tr("Adicionar contato", "連絡先を追加", "Add contact"),
                        zelto::tr("Adicionar pelo código %1", "コード %1 で追加", "Add by the code %1").arg(code), true,
                        parent),
      code_(std::move(code)), onOpen_(std::move(onOpen)) {}

ContactsScreen::ContactsScreen(OpenConversationFn onOpen, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("contacts-screen"), zelto::tr("Contatos", "連絡先", "Contacts"),
                        zelto::tr("Seus contatos e colegas.", "連絡先と同僚。", "Your contacts and colleagues."), true,
                        parent),
      onOpen_(std::move(onOpen)) {}

} // namespace zelto
