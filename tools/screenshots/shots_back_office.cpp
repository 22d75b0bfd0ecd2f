// Back-office pages from messages: the demo conversation painted in message
// rows (drawing-list links drawn as buttons, social posts awaiting approval,
// approved, published and with a picture from another server), the approval
// dialog, a card whose decision could not be confirmed, and the drawing
// button as a widget with a short and a long label.

#include "tools/screenshots/shots.h"

#include "tools/devserver/demo_social.h"
#include "zelto/core/drawing_bom.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/drawing_bom.h"
#include "zelto/widgets/social_post_card.h"

namespace shots {
namespace {

// Builds its pictures from the messages of DemoSocial, read afresh by both helpers:
// backOfficeMessages turns them all into rows, and backOfficePost picks one post by message id.
// The first pass paints the rows in a list view, the second walks a live card up to its approval
// dialog and cancels it, and the third shows a card whose error state is filled in by hand.
// waitForPictures runs before each shot so that cards are not caught while still loading.
QList<zelto::Message> backOfficeMessages() {
    QList<zelto::Message> messages;
    for (const zelto::Json &m : devserver::DemoSocial::messages(1)) messages << zelto::Message::fromJson(m);
    return messages;
}

// A linear search by id. An unknown id and a message without a post both give an empty object, so
// callers get no error for a wrong id.
zelto::Json backOfficePost(qint64 messageId) {
    for (const zelto::Json &m : devserver::DemoSocial::messages(1))
        if (m.value("id", 0LL) == messageId) return m.value("social_post", zelto::Json::object());
    return zelto::Json::object();
}

// Waits until the pictures of the cards on screen came or failed.
void waitForPictures(QWidget *root) {
    using namespace std::chrono_literals;
    pumpUntil(
        [&] {
            // Only Loading and Empty hold the wait up, so a failed picture ends it as well, and a
            // root without such images passes at once. Running into the 5 s limit is not recorded
            // as a failure.
            for (auto *image : root->findChildren<zelto::NetImage *>(QStringLiteral("sns-image")))
                if (image->state() == zelto::NetImage::State::Loading || image->state() == zelto::NetImage::State::Empty) return false;
            return true;
        },
        5s);
    // The condition is never true, so this is a plain 200 ms pause during which events still run.
    // The same idiom is used below wherever there is no state to wait for.
    pumpUntil([] { return false; }, 200ms);
}

} // namespace

void shootBackOfficePages(Shooter &shots) {
    using namespace std::chrono_literals;
    zelto::loadIconFonts();
    const QList<zelto::Message> messages = backOfficeMessages();
    for (const Size &size : kSizes) {
        // Only the height changes, to fit many rows in one picture. The name stays, so the files
        // still end in "-narrow" and "-wide".
        const Size tall{size.name, size.width, 2300};
        zelto::ChatListModel model;
        zelto::ChatListView view;
        view.resize(tall.width, tall.height);
        view.setModel(&model);
        model.setMessages(messages, false);
        view.show();
        pumpUntil([] { return false; }, 300ms);
        // Scrolls to the end before waiting for pictures, so the wait looks at the cards of the
        // position that is shot.
        view.setOffset(view.maxOffset());
        pumpUntil([] { return false; }, 300ms);
        waitForPictures(&view);
        shots.shoot(&view, tall, QStringLiteral("back-office-rows"));
    }

    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *page = new QWidget;
        paleGround(page);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(12, 12, 12, 12);
        // This id both picks the post's data and tells the card which message it belongs to, so
        // the two must stay the same.
        const qint64 pending = devserver::DemoSocial::kFirstMessage + 2;  // the first post of the demo
        auto *card = new zelto::SocialPostCard(pending, zelto::SocialPost(backOfficePost(pending)));
        column->addWidget(card, 0, Qt::AlignLeft | Qt::AlignTop);
        auto *buttons = new QHBoxLayout;
        const QString link = QStringLiteral("https://127.0.0.1/api/ai/drawing_bom.php?id=3f2a9c0e5b7d41e8a6c2d9f0b1e4a7c3&action=");
        buttons->addWidget(new zelto::DrawingBomActionButton(link + QStringLiteral("plandra"), zelto::drawingBomLabel(QStringLiteral("plandra")),
                                                             QColor(0x0A58CA)),
                           0, Qt::AlignTop);
        buttons->addWidget(new zelto::DrawingBomActionButton(link + QStringLiteral("case"),
                                                             QStringLiteral("Make the KX-200 bill of materials a case of the back office"),
                                                             QColor(0x0F766E)),
                           0, Qt::AlignTop);
        buttons->addStretch(1);
        column->addLayout(buttons);
        column->addStretch(1);
        framework::detach(nav->push(page, QStringLiteral("room")));
        window.show();
        waitForPictures(&window);
        shots.shoot(&window, size, QStringLiteral("back-office-card"));

        // Approve: the post is read again, then the dialog asks.
        framework::detach(card->decide(QStringLiteral("approve")));
        pumpUntil([&] { return card->confirming(); }, 5s);
        waitForPictures(&window);
        shots.shoot(&window, size, QStringLiteral("back-office-approve-dialog"));
        // Cancelling lets the decision finish without approving. The wait for busy() to clear
        // comes before the window, and the card in it, are destroyed at the end of the loop body.
        for (auto *cancel : window.findChildren<QPushButton *>(QStringLiteral("sns-cancel"))) cancel->click();
        pumpUntil([&] { return !card->busy(); }, 5s);
    }

    // A decision the server refused: the re-read post and the line that says to check.
    for (const Size &size : kSizes) {
        QWidget window;
        window.resize(size.width, 760);
        paleGround(&window);
        const qint64 approved = devserver::DemoSocial::kFirstMessage + 4;
        zelto::Json map = backOfficePost(approved);
        auto states = std::make_shared<zelto::SocialPostStates>();
        // A reference into the store that the card is given below, so the post and the error set
        // here reach the card without any request being made.
        zelto::SocialCardState &state = states->at(approved);
        state.post = zelto::SocialPost(map);
        state.error = zelto::tr("Não foi possível confirmar. Confira o estado atualizado antes de tentar novamente.",
                                "確認できませんでした。再操作の前に最新の状態を確認してください。",
                                "Could not confirm. Check the updated status before trying again.");
        auto *card = new zelto::SocialPostCard(approved, zelto::SocialPost(map), states, &window);
        // No layout manages this card, so its size is worked out here: 12 pixels are left on each
        // side (420 gives 396), kMaxWidth caps the wide window, and the height follows from the
        // resulting width.
        const int w = std::min(size.width - 24, int(zelto::SocialPostCard::kMaxWidth));
        card->setGeometry(12, 12, w, card->heightForWidth(w));
        window.show();
        waitForPictures(&window);
        shots.shoot(&window, size, QStringLiteral("back-office-card-error"));
    }
}

} // namespace shots
