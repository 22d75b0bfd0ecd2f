/*
 * Picks a scripted assistant answer by keywords in the last chat message and keeps the signatures
 * for the run. The constructor hooks respond() into the fake chat, which calls it with the
 * conversation; respond() falls back on the search function when no keyword matches. Signatures
 * live in one JSON object that noteSettings() changes and the two patch methods copy into replies
 * made elsewhere, so a change shows from the next patched reply on.
 */
#include "tools/devserver/demo_mail_chat.h"

#include <QRegularExpression>
#include <QStringList>

namespace devserver {

namespace {

using testing_support::FakeResponse;
using Json = DemoMailChat::Json;

// Matches parts of words in any letter case, so "erro" also catches "Error" and "draft" catches
// "drafts".
bool mentions(const QString &text, std::initializer_list<const char *> words) {
    for (const char *w : words)
        if (text.contains(QLatin1String(w), Qt::CaseInsensitive)) return true;
    return false;
}

// Gives a null value for a body that is not a JSON object, malformed text included; the patch
// methods test for that and leave the reply alone.
Json parsed(const FakeResponse &reply) {
    Json j = Json::parse(reply.body.toStdString(), nullptr, false);
    return j.is_object() ? j : Json();
}

} // namespace

DemoMailChat::DemoMailChat(std::function<std::vector<Json>(const QString &)> search) : search_(std::move(search)) {
    // Both keys must exist from the start: the const patch methods read them with operator[],
    // which on a const object must not be given a missing key.
    signatures_ = Json{{"signature", "<div style=\"font-family:Arial,sans-serif;font-size:13px;color:#202124\"><b>Demo User</b>"
                                     "<br>ZELTO · demo@zelto.test</div>"},
                       {"mailboxSignatures", Json{{"support@zelto.test", "<div><b>ZELTO Support</b><br>support@zelto.test</div>"}}}};
    // The lambda captures this, so the object has to stay at its address for as long as the
    // responder can be called.
    chat_.setResponder([this](const Json &messages) { return respond(messages); });
}

testing_support::FakeChatTurn DemoMailChat::respond(const Json &messages) const {
    QString question;
    if (messages.is_array() && !messages.empty() && messages.back().is_object())
        question = QString::fromStdString(messages.back().value("content", std::string()));
    Json answer;
    // The order of the tests decides when several match: "draft a reply about the spam problem"
    // gets the draft, not the spam or bug answer.
    if (mentions(question, {"reply", "draft", "answer", "respond", "responder", "resposta"})) {
        answer = Json{{"reply", "Here is a reply you can review before sending."},
                      {"draft", Json{{"body", "Hello Kenji,\n\nThank you for the proposal. The last page looks good to me; "
                                              "let us go over the details on Friday.\n\nBest regards,\nDemo User"}}}};
    } else if (mentions(question, {"spam", "phishing"})) {
        answer = Json{{"reply", "The mail “You won a prize!” looks like spam. Shall I move it?"}, {"action", "spam"}};
    } else if (mentions(question, {"bug", "problem", "broken", "erro"})) {
        answer = Json{{"reply", "Thanks for telling me. I passed the details on to the webmail team."}, {"bugFiled", true}};
    } else {
        std::vector<Json> found;
        // Words under four letters are skipped, and the first word that finds something ends the
        // searching: later words neither add to nor narrow its rows.
        for (const QString &word : question.split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts))
            if (word.size() >= 4 && found.empty()) found = search_(word);
        const bool matched = !found.empty();
        if (!matched) found = search_(QString());
        if (found.size() > 4) found.resize(4);
        answer = Json{{"reply", matched ? "These are the emails I found:" : "I found nothing for that; here are your newest emails:"},
                      {"results", found}};
    }
    return testing_support::FakeChatTurn(std::move(answer), kPendingPolls);
}

void DemoMailChat::noteSettings(const Json &patch) {
    if (!patch.is_object()) return;
    if (const auto it = patch.find("signature"); it != patch.end() && it->is_string()) signatures_["signature"] = *it;
    if (const auto it = patch.find("mailboxSignatures"); it != patch.end() && it->is_object()) {
        Json &kept = signatures_["mailboxSignatures"];
        for (const auto &[box, text] : it->items()) {
            // Null removes the mailbox's own signature, so patchMe() falls back to the account's.
            // Values that are neither null nor a string are ignored, and mailboxes the patch does
            // not name keep theirs.
            if (text.is_null()) kept.erase(box);
            else if (text.is_string()) kept[box] = text;
        }
    }
}

void DemoMailChat::patchSettings(FakeResponse &reply) const {
    Json j = parsed(reply);
    if (j.is_null()) return;
    j["signature"] = signatures_["signature"];
    j["mailboxSignatures"] = signatures_["mailboxSignatures"];
    reply.body = QByteArray::fromStdString(j.dump());
}

void DemoMailChat::patchMe(FakeResponse &reply, const QString &activeBox) const {
    Json j = parsed(reply);
    if (j.is_null()) return;
    const Json &boxes = signatures_["mailboxSignatures"];
    const std::string box = activeBox.toLower().toStdString();
    j["signature"] = boxes.contains(box) ? boxes[box] : signatures_["signature"];
    reply.body = QByteArray::fromStdString(j.dump());
}

} // namespace devserver
