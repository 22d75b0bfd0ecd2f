#pragma once
// The demo's business-card service: the card book ("action" "cards") paged,
// filtered, searched and sorted, with partners that show each marker of the
// list row (favourite, draft, private, blank fields), its start data
// ("bootstrap": counts and categories), the front images of the cards that
// have one ("action" "media"), the customer companies ("customers"), a
// company's page with its facts and cards ("company") and the logos of the
// companies that have one ("logo"). The changes of cards work on a copy of
// the book kept for the run: "card" (one card in full), "favorite",
// "publish", "copy_private", "delete", "save" (a change or a new card),
// "image" and "image_delete" (front or back), "ocr" (a draft made from any
// picture, after a short pause) and "my_card" (the demo user's own card,
// whose template the back office serves at "api/mobile/my_card.php").

#include "testing/fake_server.h"

#include <QHash>

#include <chrono>
#include <optional>

namespace devserver {

class DemoPartners {
public:
    using Json = nlohmann::ordered_json;

    void setToken(const QString &token) { token_ = token; }
    // The answer to a card-book request; none for other requests.
    std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request);
    // The back office's template of the demo user's card; none for other requests.
    std::optional<testing_support::FakeResponse> revave(const testing_support::RecordedRequest &request) const;

    // The demo user's own card.
    static constexpr qint64 kMyCardId = 590;
    // How long the card reader takes.
    static constexpr std::chrono::milliseconds kOcrPause{1500};

    // The whole card book: the hand-made cards first, then a few hundred more.
    static Json cards();
    static Json handCards();
    // The PNG front image of a demo card.
    static QByteArray frontImage(qint64 id);
    // The PNG back image of a demo card that has one.
    static QByteArray backImage(qint64 id);

private:
    static int customerCount(const Json &all);
    static testing_support::FakeResponse customers(const Json &all, const testing_support::RecordedRequest &request);
    static testing_support::FakeResponse company(const Json &all, const testing_support::RecordedRequest &request);
    std::optional<testing_support::FakeResponse> change(const QString &action,
                                                        const testing_support::RecordedRequest &request);
    Json *find(qint64 id);
    Json detail(const Json &card) const;
    Json &book();

    QString token_;
    std::optional<Json> book_;  // the card book as changed in this run
    qint64 nextId_ = 2000;
    QHash<QString, QByteArray> images_;  // uploaded pictures by "<id>/<side>"
    int version_ = 0;                    // makes each changed card's image address new
};

} // namespace devserver
