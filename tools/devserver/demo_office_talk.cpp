/*
 * Plays the agents' side of the office panel in two protocols: "talk", with threads, timed turns
 * and proposals, and "chat", with notes and receipts. Nothing runs in the background: a POST
 * records a message or note with its time, and later requests compare that time with the clock to
 * work out the state and add the reply or thanks that has come due. Both protocols keep their data
 * in the one Store, which reset() replaces. addToAccess() gives the panel its texts and, through
 * "talk_version", tells it whether to use "talk".
 */
#include "tools/devserver/demo_office_talk.h"

#include "framework/clock.h"
#include "testing/build_paths.h"

#include <QFile>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace devserver {

namespace {

using Json = DemoOfficeTalk::Json;
using testing_support::FakeResponse;

// Changes what addToAccess() announces and nothing else: answer() serves both "talk" and "chat"
// whichever way it is set.
bool noteProtocol = false;

// The key matters for kChatTexts alone, where it completes the name in "copy"; the other texts
// leave it empty.
struct Words {
    const char *key, *pt, *ja, *en;
};

// Japanese goes by "jp" here, not "ja"; a language other than "jp" and "pt", the empty one
// included, gets English.
const char *pick(const Words &w, const QString &lang) {
    return lang == QLatin1String("jp") ? w.ja : lang == QLatin1String("pt") ? w.pt : w.en;
}

// The panel's texts, under "ov3_chat_" + key.
const Words kChatTexts[] = {
    {"conversation", "Conversa", "会話", "Conversation"},
    {"thread_empty", "Nenhuma mensagem ainda. Escreva a primeira.", "まだメッセージはありません。最初のメッセージをどうぞ。",
     "No messages yet. Write the first one."},
    {"st_queued", "Na fila…", "順番待ち…", "Queued…"},
    {"st_thinking", "Pensando…", "考え中…", "Thinking…"},
    {"st_working", "Trabalhando…", "作業中…", "Working…"},
    {"st_writing", "Escrevendo…", "入力中…", "Writing…"},
    {"write", "Sua mensagem", "あなたのメッセージ", "Your message"},
    {"host", "O computador do agente está fora do ar no momento.", "エージェントのホストに接続できません。",
     "The agent's host cannot be reached right now."},
    {"permission", "Você não tem permissão para falar com este agente.", "このエージェントと話す権限がありません。",
     "You are not allowed to talk to this agent."},
    {"send_note", "Salvar como nota", "メモとして保存", "Save as note"},
    {"open_task", "Abrir tarefa", "タスクを作成", "Open a task"},
    {"new_task_alt", "Criar tarefa", "タスクにする", "Make it a task"},
    {"dismiss", "Dispensar", "却下", "Dismiss"},
    {"unavailable", "Não foi possível falar com o escritório. Tentando de novo…", "オフィスに接続できません。再試行しています…",
     "The office cannot be reached. Trying again…"},
    {"pending", "Entregando…", "送信中…", "Delivering…"},
    {"delivered", "Entregue", "配信済み", "Delivered"},
    {"read", "Lida pelo agente", "エージェントが確認しました", "Read by the agent"},
};

// The demo agent's replies, in turn.
const Words kReplies[] = {
    {"", "Entendido. Mando um primeiro rascunho em uma hora.", "承知しました。1時間以内に下書きをお送りします。",
     "Got it. I'll send a first draft within the hour."},
    {"", "Encontrei três faturas em atraso; o resumo está no anexo.", "期限切れの請求書が3件ありました。概要を添付します。",
     "I found three overdue invoices; the summary is attached."},
    {"", "Posso guardar isto como nota para a equipe ou abrir uma tarefa.", "チーム向けのメモとして保存するか、タスクにできます。",
     "I can keep this as a note for the team or open a task for it."},
    {"", "Pronto: atualizei os números na planilha compartilhada.", "共有シートの数値を更新しました。",
     "Done: I updated the figures in the shared sheet."},
};
const Words kAtDesk{"", "Na mesa, trabalhando", "デスクで作業中", "At the desk, working"};
const Words kNoted{"", "Salvo como nota.", "メモとして保存しました。", "Saved as a note."};
const Words kTasked{"", "Abri uma tarefa para isso.", "タスクを作成しました。", "I opened a task for it."};
const Words kDismissed{"", "Tudo bem, deixo isso de lado.", "了解です。見送ります。", "All right, I'll leave it."};
const Words kNoteHello{"", "Deixe uma nota e eu cuido dela assim que puder.", "メモを残してください。手が空き次第対応します。",
                       "Leave me a note and I'll pick it up as soon as I can."};
const Words kNoteThanks{"", "Recebi sua nota, obrigado.", "メモを受け取りました。ありがとうございます。",
                        "I got your note, thank you."};

// Turns and receipts take their time from here, so they all follow the framework's clock; just the
// differences between two readings are used.
qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(framework::Clock::I().now().time_since_epoch()).count();
}

// The length of a whole turn, at which advance() adds the reply. Being summed from kTurn, it stays
// in step with the states turnJson() shows.
int turnMillis() {
    int total = 0;
    for (const auto &step : DemoOfficeTalk::kTurn)
        total += step.millis;
    return total;
}

// The demo agents' names by user id, from the live document of the demo office.
const std::map<qint64, std::string> &agentNames() {
    // Read once and kept for the life of the process. If the file cannot be opened or parsed the
    // map stays empty, and subjectName() falls back to the thread id.
    static const std::map<qint64, std::string> names = [] {
        std::map<qint64, std::string> out;
        QFile file(testing_support::fixturePath(QStringLiteral("office/demo_live.json")));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        // With exceptions turned off, bad JSON gives a discarded value, which is not an object and
        // so passes the next test by.
        const Json live = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (live.is_object() && live.contains("agents") && live["agents"].is_array())
            for (const Json &a : live["agents"])
                if (a.is_object() && a.value("uid", Json()).is_number_integer())
                    out[a["uid"].get<qint64>()] = a.value("name", std::string());
        return out;
    }();
    return names;
}

// The legal agent's host is away, so the panel shows what a user who cannot
// hand work over sees.
constexpr qint64 kAwayAgent = 104;

// Keeps the language of the message that started the turn, because the reply is written by a later
// request that may come in another language.
struct Turn {
    qint64 startedMs = 0;
    std::string lang;
};

struct Thread {
    std::string id;
    Json messages = Json::array();
    // Empty until the first user message; afterwards it stays, even when the turn is over, so the
    // panel still sees "done".
    std::optional<Turn> turn;
    // Set once the reply has joined the messages, which keeps later polls from adding it again.
    bool turnDone = false;
    std::set<std::string> nonces;
};

struct Note {
    std::string receipt;
    qint64 atMs = 0;
    // Makes the thanks for this note appear once, however often the chat is polled after it counts
    // as read.
    bool thanked = false;
};

struct Chat {
    Json messages = Json::array();
    std::vector<Note> notes;
    // Lets a note sent again with its nonce get its first receipt back instead of being stored
    // twice.
    std::map<std::string, std::string> receiptOfNonce;
};

struct Store {
    std::map<std::string, Thread> threads;
    std::map<std::string, Chat> chats;  // by task key
    // Shared by all threads, since a confirm or dismiss names its message by id alone, without the
    // thread.
    qint64 nextId = 1;
    // Also shared by all threads, so which reply a thread gets depends on how many the others have
    // had.
    int replies = 0;
    int receipts = 0;
};

Store &store() {
    static Store s;
    return s;
}

// Gives the user id of an agent thread, "agent:104" becoming 104, and 0 for other threads or when
// what follows the prefix is not a number.
qint64 agentOf(const std::string &thread) {
    if (thread.rfind("agent:", 0) != 0)
        return 0;
    return QString::fromStdString(thread.substr(6)).toLongLong();
}

// An agent without a known name is shown by its whole thread id, as is a thread of another kind,
// while "task:12" becomes "Task 12".
std::string subjectName(const std::string &thread) {
    if (const qint64 uid = agentOf(thread)) {
        const auto it = agentNames().find(uid);
        if (it != agentNames().end())
            return it->second;
    }
    if (thread.rfind("task:", 0) == 0)
        return "Task " + thread.substr(5);
    return thread;
}

Json capabilities(qint64 agent) {
    return Json{{"can_talk", true}, {"can_delegate", true}, {"bridge", {{"available", agent != kAwayAgent}}}};
}

// Moves the thread's turn on to where the clock stands: at its end the
// agent's reply joins the thread.
void advance(Thread &t) {
    if (!t.turn || t.turnDone)
        return;
    if (nowMs() - t.turn->startedMs < turnMillis())
        return;
    Store &s = store();
    const int n = s.replies++;
    const int count = int(std::size(kReplies));
    const QString lang = QString::fromStdString(t.turn->lang);
    Json reply{{"id", s.nextId++}, {"role", "agent"}, {"text", pick(kReplies[n % count], lang)}};
    // The second text speaks of an attachment, so its index and this test must move together; with
    // four replies it holds for n = 1, 5, 9 and so on.
    if (n % count == 1)
        reply["files"] = Json::array({Json{{"name", "overdue-invoices.pdf"}, {"size", 48213}}});
    // The last reply in each run of kProposalEvery carries a proposal, and "can_note" alternates
    // between them. If the run were 3, n = 2 would offer a note (2 / 3 = 0) and n = 5 would not (5
    // / 3 = 1).
    if (n % DemoOfficeTalk::kProposalEvery == DemoOfficeTalk::kProposalEvery - 1)
        reply["proposal"] = Json{{"status", "open"}, {"can_note", (n / DemoOfficeTalk::kProposalEvery) % 2 == 0}};
    t.messages.push_back(std::move(reply));
    t.turnDone = true;
}

// Null stands for a thread without any turn. Otherwise the elapsed time is reduced by each step it
// has passed: with steps of 1000 and 2000 ms, 1500 ms leaves 500, which falls in the second.
Json turnJson(const Thread &t) {
    if (!t.turn)
        return Json();
    if (t.turnDone)
        return Json{{"state", "done"}};
    qint64 elapsed = nowMs() - t.turn->startedMs;
    for (const auto &step : DemoOfficeTalk::kTurn) {
        if (elapsed < step.millis)
            return Json{{"state", step.state}};
        elapsed -= step.millis;
    }
    return Json{{"state", "done"}};
}

// Creates the thread on first use, for a GET as well as a POST. The reference outlives later
// insertions, as a std::map does not move its elements.
Thread &threadOf(const std::string &id) {
    Thread &t = store().threads[id];
    t.id = id;
    return t;
}

Json threadDoc(Thread &t, const QString &lang) {
    // Must come before the document is built, because the messages are copied into it and a reply
    // that has come due would be missing.
    advance(t);
    Json doc{{"ok", true},
             {"thread", t.id},
             {"capabilities", capabilities(agentOf(t.id))},
             {"subject", {{"name", subjectName(t.id)}}},
             {"messages", t.messages}};
    const Json turn = turnJson(t);
    if (!turn.is_null())
        doc["turn"] = turn;
    // The label is in the language of whoever polls, unlike the replies, which keep that of the
    // sender.
    if (t.turn && !t.turnDone)
        doc["live"] = Json{{"label", pick(kAtDesk, lang)}};
    return doc;
}

FakeResponse refusal(int status, const char *error) {
    return FakeResponse::json(Json{{"ok", false}, {"error", error}}, status);
}

// Absent and null both read as empty, and a value that is not a string is taken as its JSON text,
// so a key posted as the number 12 matches "12".
std::string textField(const Json &body, const char *key) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

FakeResponse postTalk(const Json &body) {
    Store &s = store();
    const std::string op = textField(body, "op");
    const QString lang = QString::fromStdString(textField(body, "lang"));
    if (op == "talk") {
        const std::string thread = textField(body, "thread");
        const std::string text = textField(body, "text");
        const std::string nonce = textField(body, "nonce");
        if (thread.empty() || text.empty())
            return refusal(400, "empty");
        // Measured on the QString, so the limit counts UTF-16 units rather than bytes: "会話" counts
        // 2, not the 6 bytes of its UTF-8.
        if (QString::fromStdString(text).size() > DemoOfficeTalk::kMaxText)
            return refusal(413, "too_long");
        Thread &t = threadOf(thread);
        // A reply already due has to join the thread before the new message, or it would be lost
        // when the turn is replaced below. A turn still running is simply replaced, so two quick
        // messages get one reply.
        advance(t);
        // A message sent again with its nonce is the same message.
        if (!nonce.empty() && !t.nonces.insert(nonce).second)
            return FakeResponse::json(Json{{"ok", true}, {"turn", turnJson(t)}});
        t.messages.push_back(Json{{"id", s.nextId++}, {"role", "user"}, {"text", text}});
        t.turn = Turn{nowMs(), lang.toStdString()};
        t.turnDone = false;
        return FakeResponse::json(Json{{"ok", true}, {"turn", turnJson(t)}});
    }
    if (op == "confirm" || op == "dismiss") {
        const auto id = body.value("message_id", Json());
        if (!id.is_number_integer())
            return refusal(400, "message_id");
        // The request carries no thread, so every thread is searched; an id whose message has no
        // proposal ends in "not_found".
        for (auto &[key, t] : s.threads)
            for (Json &m : t.messages) {
                if (m.value("id", Json()) != id || !m.contains("proposal"))
                    continue;
                // A proposal already settled is answered with success and left alone, so a
                // repeated click neither changes the decision nor adds a second message.
                if (m["proposal"].value("status", "") != "open")
                    return FakeResponse::json(Json{{"ok", true}});
                const std::string mode = textField(body, "mode");
                m["proposal"]["status"] = op == "dismiss" ? "dismissed" : "accepted";
                if (op == "confirm")
                    m["proposal"]["mode"] = mode;
                // A confirm whose mode is not "note", an empty one included, is answered as a
                // task.
                const Words &said = op == "dismiss" ? kDismissed : mode == "note" ? kNoted : kTasked;
                // Growing the array may move its elements, so m and the loop over the messages
                // cannot be used after this; the status is set before it and the return follows at
                // once.
                t.messages.push_back(Json{{"id", s.nextId++}, {"role", "agent"}, {"text", pick(said, lang)}});
                return FakeResponse::json(Json{{"ok", true}});
            }
        return refusal(404, "not_found");
    }
    return refusal(400, "unknown_op");
}

// Derived from the age alone, with nothing stored: 1999 ms is still "pending", 2000 to 4999 ms is
// "delivered", and from 5000 ms it is "read".
std::string receiptStatus(const Note &n) {
    const qint64 age = nowMs() - n.atMs;
    return age < 2000 ? "pending" : age < 5000 ? "delivered" : "read";
}

Json chatDoc(const std::string &key, const std::string &receipt, const QString &lang) {
    Chat &c = store().chats[key];
    // The greeting is added on the first read and stays in that reader's language. It comes first
    // even if a note was posted before, since posting a note adds nothing to the messages.
    if (c.messages.empty())
        c.messages.push_back(pick(kNoteHello, lang));
    Json doc{{"ok", true}, {"capabilities", capabilities(0)}};
    for (Note &n : c.notes) {
        if (!n.thanked && receiptStatus(n) == "read") {
            n.thanked = true;
            c.messages.push_back(pick(kNoteThanks, lang));
        }
        // A receipt that this chat does not know leaves "receipt" out of the answer instead of
        // refusing the request.
        if (n.receipt == receipt)
            doc["receipt"] = Json{{"status", receiptStatus(n)}};
    }
    // Copied after the loop, so the poll that first reports a note as "read" already brings the
    // thanks.
    doc["agent"] = Json{{"messages", c.messages}};
    return doc;
}

FakeResponse postChat(const Json &body) {
    if (textField(body, "op") != "note")
        return refusal(400, "unknown_op");
    const std::string text = textField(body, "text");
    if (text.empty())
        return refusal(400, "empty");
    if (QString::fromStdString(text).size() > DemoOfficeTalk::kMaxText)
        return refusal(413, "too_long");
    // Reached after the checks above, so a refused note does not create a chat.
    Chat &c = store().chats[textField(body, "key")];
    const std::string nonce = textField(body, "nonce");
    if (!nonce.empty())
        if (const auto it = c.receiptOfNonce.find(nonce); it != c.receiptOfNonce.end())
            return FakeResponse::json(Json{{"ok", true}, {"receipt", it->second}});
    // Numbered across all chats, starting at "r1", so a receipt belongs to one chat only.
    const std::string receipt = "r" + std::to_string(++store().receipts);
    c.notes.push_back(Note{receipt, nowMs(), false});
    if (!nonce.empty())
        c.receiptOfNonce[nonce] = receipt;
    return FakeResponse::json(Json{{"ok", true}, {"receipt", receipt}});
}

const QCommandLineOption &notesOption() {
    static const QCommandLineOption o(QStringLiteral("office-talk-notes"),
                                      QStringLiteral("The office's agent panel speaks the older note protocol."));
    return o;
}

} // namespace

void DemoOfficeTalk::addOptions(QCommandLineParser &cli) { cli.addOption(notesOption()); }

// Leaving the switch out sets the newer protocol again, even after setNoteProtocol(true).
void DemoOfficeTalk::applyOptions(const QCommandLineParser &cli) { setNoteProtocol(cli.isSet(notesOption())); }

void DemoOfficeTalk::setNoteProtocol(bool notes) { noteProtocol = notes; }

// Changes the caller's document in place: a "copy" that is missing or not an object is replaced by
// an empty one, other texts in it are kept, and a document that is not an object is left
// untouched.
void DemoOfficeTalk::addToAccess(Json &access, const QString &lang) {
    if (!access.is_object())
        return;
    if (!access.contains("copy") || !access["copy"].is_object())
        access["copy"] = Json::object();
    for (const Words &w : kChatTexts)
        access["copy"][std::string("ov3_chat_") + w.key] = pick(w, lang);
    if (!noteProtocol)
        access["talk_version"] = 2;
}

// `lang` serves the GET answers alone; a POST takes its language from the "lang" field of its
// body. A call other than "talk" and "chat" gets no answer, so the caller can try elsewhere.
std::optional<FakeResponse> DemoOfficeTalk::answer(const testing_support::RecordedRequest &request, const QString &call,
                                                   const QString &lang) {
    const bool talk = call == QLatin1String("talk");
    if (!talk && call != QLatin1String("chat"))
        return std::nullopt;
    if (request.method == QLatin1String("POST")) {
        // A body that is missing or not an object is treated as empty, and both handlers then
        // refuse it with "unknown_op".
        const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
        return talk ? postTalk(body) : postChat(body);
    }
    if (talk) {
        const std::string thread = request.queryValue(QStringLiteral("thread")).toStdString();
        if (thread.empty())
            return refusal(400, "thread");
        return FakeResponse::json(threadDoc(threadOf(thread), lang));
    }
    return FakeResponse::json(chatDoc(request.queryValue(QStringLiteral("key")).toStdString(),
                                      request.queryValue(QStringLiteral("receipt")).toStdString(), lang));
}

// Message ids, replies and receipts start over with the threads and chats; the protocol switch is
// kept. References got from threadOf() do not survive it.
void DemoOfficeTalk::reset() { store() = Store{}; }

} // namespace devserver
