/*
 * Serves a small help guide from tables compiled into the program. DemoWiki::answer routes a
 * request by path and then by action: the index, one topic or a search, each built as JSON from
 * kTopics in the asked language, with Japanese as the fallback. Index and topic answers go through
 * an entity tag, search answers do not. Two pieces of state are shared by all requests: the down
 * switch, and the base address from which picture links are made. The base has to be set before
 * the first index or topic is asked for, or those links come out without a host.
 */
#include "tools/devserver/demo_wiki.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>

#include <atomic>

namespace devserver {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using Json = nlohmann::ordered_json;

namespace {

// Atomic, so the switch can be flipped on one thread and read on another without a data race.
std::atomic<bool> wikiDown{false};

// A static inside a function is built on first use, so setBase works however early it is called.
// It stays empty until then.
QString &base() {
    static QString b;
    return b;
}

// One topic: where it sits, then its texts per language ("" when it has none).
struct DemoTopic {
    // roles and platforms are comma-separated lists, and an empty one means no restriction. topic
    // is the id of a screen, matching the ids listed in indexFor, while Texts::screen is that
    // screen's name as readers see it.
    const char *slug, *tab, *topic, *roles, *platforms, *image, *updated;
    struct Texts {
        const char *title, *summary, *screen;
        const char *blocks;  // JSON list of blocks
    } pt, en, ja;
};

// The order here is the order of the index and of search results. The Japanese texts must be
// filled in for each topic, since textsOf falls back to them without a further check. An empty
// title marks a language as absent, as with English in "calls". A picture is written as "@" and a
// name from kPictures, and blocksOf turns it into an address.
const DemoTopic kTopics[] = {
    {"first-steps", "start", "login", "", "", "welcome", "2026-01-12T09:00:00",
     {"Primeiros passos", "Entrar e conhecer a tela inicial", "Entrar",
      R"([{"t":"p","text":"O ZELTO reúne conversas, chamadas e o trabalho da empresa numa janela."},
          {"t":"h","l":2,"text":"Para entrar"},
          {"t":"li","n":1,"text":"Abra o ZELTO e escreva o seu e-mail."},
          {"t":"li","n":2,"text":"Escreva a senha e toque em Entrar."},
          {"t":"li","n":3,"text":"A lista de conversas aparece."},
          {"t":"note","text":"Esqueceu a senha? Peça ao administrador da empresa."},
          {"t":"img","src":"@welcome"}])"},
     {"First steps", "Sign in and meet the home screen", "Sign in",
      R"([{"t":"p","text":"ZELTO brings conversations, calls and the company's work into one window."},
          {"t":"h","l":2,"text":"To sign in"},
          {"t":"li","n":1,"text":"Open ZELTO and type your e-mail."},
          {"t":"li","n":2,"text":"Type the password and press Sign in."},
          {"t":"li","n":3,"text":"The conversation list shows."},
          {"t":"note","text":"Forgot the password? Ask your company's administrator."},
          {"t":"img","src":"@welcome"}])"},
     {"はじめての使い方", "ログインしてホーム画面を知る", "ログイン",
      R"([{"t":"p","text":"ZELTO は会話・通話・会社の仕事を一つのウィンドウにまとめます。"},
          {"t":"h","l":2,"text":"ログインするには"},
          {"t":"li","n":1,"text":"ZELTO を開き、メールアドレスを入力します。"},
          {"t":"li","n":2,"text":"パスワードを入力して「ログイン」を押します。"},
          {"t":"li","n":3,"text":"会話の一覧が表示されます。"},
          {"t":"note","text":"パスワードを忘れたときは会社の管理者に連絡してください。"},
          {"t":"img","src":"@welcome"}])"}},
    {"chat-list", "screens", "chats", "", "", "", "2026-01-10T09:00:00",
     {"A lista de conversas", "Fixar, arquivar e procurar conversas", "Chats",
      R"([{"t":"p","text":"As conversas mais recentes ficam no topo."},{"t":"li","text":"Clique com o botão direito para fixar."},
          {"t":"li","text":"Arraste uma conversa para um painel."}])"},
     {"The conversation list", "Pin, archive and find conversations", "Chats",
      R"([{"t":"p","text":"The latest conversations come first."},{"t":"li","text":"Right-click a row to pin it."},
          {"t":"li","text":"Drag a conversation onto a panel."}])"},
     {"会話の一覧", "固定・アーカイブ・検索", "チャット",
      R"([{"t":"p","text":"新しい会話が上に表示されます。"},{"t":"li","text":"右クリックで固定できます。"},
          {"t":"li","text":"会話をパネルにドラッグできます。"}])"}},
    {"chat-room", "screens", "chat_room", "", "", "room", "2026-01-08T09:00:00",
     {"Dentro de uma conversa", "Responder, reagir e enviar arquivos", "Conversa",
      R"([{"t":"p","text":"Escreva no campo de baixo e tecle Enter."},{"t":"img","src":"@room"},
          {"t":"h","l":3,"text":"Respostas"},{"t":"p","text":"Passe o dedo sobre uma mensagem para responder."}])"},
     {"Inside a conversation", "Reply, react and send files", "Conversation",
      R"([{"t":"p","text":"Type in the field below and press Enter."},{"t":"img","src":"@room"},
          {"t":"h","l":3,"text":"Replies"},{"t":"p","text":"Swipe a message to reply to it."}])"},
     {"トーク画面", "返信・リアクション・ファイル送信", "トーク画面",
      R"([{"t":"p","text":"下の欄に入力して Enter を押します。"},{"t":"img","src":"@room"},
          {"t":"h","l":3,"text":"返信"},{"t":"p","text":"メッセージをスワイプすると返信できます。"}])"}},
    {"calls", "screens", "calls", "", "desktop", "", "2026-01-05T09:00:00",
     {"Chamadas de voz e vídeo", "Ligar, atender e partilhar a tela", "Chamadas",
      R"([{"t":"p","text":"Toque no telefone no topo de uma conversa para ligar."},
          {"t":"note","text":"Use fones para evitar eco."}])"},
     {"", "", "", ""},
     {"音声・ビデオ通話", "発信・応答・画面共有", "通話",
      R"([{"t":"p","text":"会話の上部にある電話のアイコンで発信します。"},{"t":"note","text":"エコーを防ぐにはヘッドホンを使ってください。"}])"}},
    {"change-language", "faq", "settings", "", "", "", "2025-12-20T09:00:00",
     {"Como mudo o idioma?", "Configurações → Idioma", "Configurações",
      R"([{"t":"p","text":"Abra as configurações e escolha o idioma. A mudança vale na hora."}])"},
     {"How do I change the language?", "Settings → Language", "Settings",
      R"([{"t":"p","text":"Open the settings and pick a language. It applies at once."}])"},
     {"言語を変えるには？", "設定 → 言語", "設定", R"([{"t":"p","text":"設定を開いて言語を選びます。すぐに反映されます。"}])"}},
    {"who-sees-status", "faq", "status", "operator,manager", "", "", "2025-12-18T09:00:00",
     {"Quem vê o meu status?", "Privacidade das histórias", "Status",
      R"([{"t":"p","text":"Só as pessoas que você escolher."}])"},
     {"Who sees my status?", "Story privacy", "Status", R"([{"t":"p","text":"Only the people you choose."}])"},
     {"ストーリーは誰が見られる？", "ストーリーの公開範囲", "ストーリー", R"([{"t":"p","text":"あなたが選んだ人だけです。"}])"}},
    {"cannot-sign-in", "problems", "login", "", "", "", "2026-01-02T09:00:00",
     {"Não consigo entrar", "Senha, rede e conta bloqueada", "Entrar",
      R"([{"t":"li","n":1,"text":"Confira a rede."},{"t":"li","n":2,"text":"Confira a senha."},
          {"t":"note","text":"Depois de cinco tentativas a conta espera 15 minutos."}])"},
     {"I cannot sign in", "Password, network and a locked account", "Sign in",
      R"([{"t":"li","n":1,"text":"Check the network."},{"t":"li","n":2,"text":"Check the password."},
          {"t":"note","text":"After five tries the account waits 15 minutes."}])"},
     {"ログインできない", "パスワード・ネットワーク・ロック", "ログイン",
      R"([{"t":"li","n":1,"text":"ネットワークを確認します。"},{"t":"li","n":2,"text":"パスワードを確認します。"},
          {"t":"note","text":"5 回失敗すると 15 分間ロックされます。"}])"}},
    {"admin-users", "problems", "settings", "admin", "web", "", "2025-11-30T09:00:00",
     {"Um usuário novo não aparece", "Para administradores", "Configurações",
      R"([{"t":"p","text":"Confira se o usuário foi ativado no painel."}])"},
     {"A new user does not show", "For administrators", "Settings",
      R"([{"t":"p","text":"Check that the user was activated in the back office."}])"},
     {"新しいユーザーが表示されない", "管理者向け", "設定", R"([{"t":"p","text":"管理画面でユーザーが有効になっているか確認します。"}])"}},
};

struct DemoNews {
    const char *version, *date, *type, *image;
    const char *pt, *en, *ja;
};

// Rows of one version must stand together, because indexFor compares a row only with the group
// before it. These four rows make two groups: three items under 0.2.0 and one under 0.1.0. A
// version's date is taken from its first row.
const DemoNews kNews[] = {
    {"0.2.0", "2026-01-15", "new", "room", "Painéis lado a lado", "Panels side by side", "パネルを並べて表示"},
    {"0.2.0", "2026-01-15", "improved", "", "Listas mais rápidas", "Faster lists", "リストが高速に"},
    {"0.2.0", "2026-01-15", "fixed", "", "A bandeja não pisca mais", "The tray no longer flickers", "トレイのちらつきを修正"},
    {"0.1.0", "2025-12-01", "new", "", "Primeira versão", "First release", "最初のリリース"},
};

// Both the list of what picture() draws and the list of names answer() lets through. A name used
// in the tables but absent here would lead to a 404.
const QStringList kPictures = {QStringLiteral("welcome"), QStringLiteral("room")};

QByteArray picture(const QString &name) {
    // Both pictures are drawn on the first call for either one and kept, so later requests only
    // copy a byte array out of the hash.
    static const QHash<QString, QByteArray> drawn = [] {
        QHash<QString, QByteArray> out;
        for (const QString &n : kPictures) {
            const bool welcome = n == u"welcome";
            // "welcome" is 640 by 360 with three centred bars, like a sign-in form. "room" is 640
            // by 420 with five bars, alternately at x 32 and 240, like the two sides of a
            // conversation.
            QImage image(640, welcome ? 360 : 420, QImage::Format_RGB32);
            image.fill(welcome ? QColor(0xE8F0FE) : QColor(0xF4F6F8));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x0D6EFD));
            p.drawRoundedRect(QRectF(0, 0, image.width(), 48), 0, 0);
            p.setBrush(Qt::white);
            for (int i = 0; i < (welcome ? 3 : 5); ++i)
                p.drawRoundedRect(QRectF(welcome ? 180 : (i % 2 ? 240 : 32), 80 + i * 56.0, welcome ? 280 : 360, 40), 12, 12);
            p.end();
            // The PNG is written straight into the hash entry. The pointer holds because nothing
            // is inserted into the hash while this buffer lives.
            QBuffer buffer(&out[n]);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        return out;
    }();
    // Gives an empty array for an unknown name, which is why answer() checks the name first.
    return drawn.value(name);
}

QString pictureUrl(const QString &name) {
    QString b = base();
    // Accepts a base with or without a final slash, so the link has exactly one added where it is
    // needed.
    if (!b.endsWith(QLatin1Char('/'))) b += QLatin1Char('/');
    return b + QStringLiteral("wiki-img/") + name + QStringLiteral(".png");
}

// Skipping empty parts makes "" an empty list, not a list with one empty string; searchFor reads
// the empty list as "for everyone". "operator,manager" gives two entries.
QStringList listOf(const char *csv) { return QString::fromUtf8(csv).split(QLatin1Char(','), Qt::SkipEmptyParts); }

Json jsonList(const QStringList &items) {
    // Starts as an array so that an empty list is sent as [] and not as null.
    Json out = Json::array();
    for (const QString &i : items) out.push_back(i.toStdString());
    return out;
}

// The texts of `t` in `lang`, or the Japanese ones (and `fellBack`) when it has none.
const DemoTopic::Texts &textsOf(const DemoTopic &t, const QString &lang, bool &fellBack) {
    // Any language other than "pt" and "en" lands on Japanese here, including an empty one.
    const DemoTopic::Texts *texts = lang == u"pt" ? &t.pt : lang == u"en" ? &t.en : &t.ja;
    // The language is known but this topic has no text in it: "calls" in "en" takes the Japanese
    // texts.
    if (!*texts->title) {
        texts = &t.ja;
        fellBack = true;
    }
    // Catches what the title check cannot: for "fr" the Japanese texts were chosen directly and
    // their title is not empty. fellBack is only ever raised, never cleared, so the caller must
    // start it at false and may pass one flag through several calls.
    if (lang != u"pt" && lang != u"en" && lang != u"ja") fellBack = true;
    return *texts;
}

// The fields shared by the index, a topic and a search result; topicFor adds the blocks and
// searchFor the snippet. A new field here therefore shows in all three.
Json card(const DemoTopic &t, const DemoTopic::Texts &texts) {
    return {{"slug", t.slug},       {"title", texts.title},           {"summary", texts.summary},
            {"tab", t.tab},         {"screen", texts.screen},         {"topic", t.topic},
            {"roles", jsonList(listOf(t.roles))}, {"platforms", jsonList(listOf(t.platforms))},
            {"updated_at", t.updated}};
}

// Parses on each call and throws on malformed JSON. The texts must come from textsOf, since the
// empty blocks of an absent language would not parse. rfind('@', 0) == 0 tests only the first
// character: "@room" becomes the address of room.png, and any other src is left as it is.
Json blocksOf(const DemoTopic::Texts &texts) {
    Json blocks = Json::parse(texts.blocks);
    for (Json &b : blocks)
        if (b.contains("src") && b["src"].get<std::string>().rfind('@', 0) == 0)
            b["src"] = pictureUrl(QString::fromStdString(b["src"].get<std::string>().substr(1))).toStdString();
    return blocks;
}

Json indexFor(const QString &lang) {
    // One flag for the whole index: in "en" the single topic without English raises it, although
    // the other topics are in English.
    bool fellBack = false;
    Json topics = Json::array();
    for (const DemoTopic &t : kTopics) topics.push_back(card(t, textsOf(t, lang, fellBack)));
    Json news = Json::array();
    for (const DemoNews &n : kNews) {
        // Opens a new group when the version differs from the last one's. The empty() test comes
        // first because back() needs an element.
        if (news.empty() || news.back()["version"] != n.version) news.push_back({{"version", n.version}, {"date", n.date}, {"items", Json::array()}});
        Json item = {{"type", n.type}, {"text", lang == u"pt" ? n.pt : lang == u"en" ? n.en : n.ja}};
        // An item without a picture gets no "image" key at all, not an empty one.
        if (*n.image) item["image"] = pictureUrl(QString::fromUtf8(n.image)).toStdString();
        news.back()["items"].push_back(item);
    }
    Json screens = Json::array();
    for (const char *id : {"login", "chats", "chat_room", "calls", "status", "settings"}) screens.push_back({{"id", id}});
    return {{"lang_fallback", fellBack},
            {"topics", topics},
            {"news", news},
            {"facets",
             {{"screens", screens}, {"roles", {"operator", "manager", "admin"}}, {"platforms", {"desktop", "web"}}}}};
}

Json topicFor(const QString &lang, const QString &slug) {
    for (const DemoTopic &t : kTopics) {
        if (slug != QLatin1String(t.slug)) continue;
        bool fellBack = false;
        const DemoTopic::Texts &texts = textsOf(t, lang, fellBack);
        Json topic = card(t, texts);
        topic["blocks"] = blocksOf(texts);
        return {{"topic", topic}, {"lang_fallback", fellBack}};
    }
    // A null value stands for an unknown slug, and answer() turns it into a 404.
    return Json();
}

Json searchFor(const QString &lang, const RecordedRequest &r) {
    // Trimmed and lowered like the texts it is compared with. An empty query is contained in every
    // text, so it lists all topics the filters let through.
    const QString q = r.queryValue(QStringLiteral("q")).trimmed().toLower();
    const QString topicFilter = r.queryValue(QStringLiteral("topic")), role = r.queryValue(QStringLiteral("role")),
                  platform = r.queryValue(QStringLiteral("platform"));
    Json results = Json::array();
    for (const DemoTopic &t : kTopics) {
        bool fellBack = false;
        // Searches the texts the reader would be shown, so with "en" the "calls" topic is matched
        // by its Japanese title or summary. The flag is not passed on in the results.
        const DemoTopic::Texts &texts = textsOf(t, lang, fellBack);
        const QString title = QString::fromUtf8(texts.title), summary = QString::fromUtf8(texts.summary);
        if (!topicFilter.isEmpty() && topicFilter != QLatin1String(t.topic)) continue;
        // A topic without roles passes any role filter. For role "operator" only "admin-users"
        // drops out, as it names "admin" alone. The platform test below works the same way: "web"
        // drops "calls".
        if (!role.isEmpty() && !listOf(t.roles).isEmpty() && !listOf(t.roles).contains(role)) continue;
        if (!platform.isEmpty() && !listOf(t.platforms).isEmpty() && !listOf(t.platforms).contains(platform)) continue;
        if (!title.toLower().contains(q) && !summary.toLower().contains(q)) continue;
        Json c = card(t, texts);
        c["snippet"] = summary.toStdString();
        results.push_back(c);
    }
    return {{"results", results}};
}

FakeResponse tagged(const Json &body, const RecordedRequest &r) {
    const QByteArray text = QByteArray::fromStdString(body.dump());
    // The first 16 hex digits of the body's SHA-1, in the quotes an entity tag needs. ordered_json
    // writes keys in the order they were added, so equal content gives an equal tag. The picture
    // links are part of the body, so a new base changes the tag too.
    const QByteArray tag = '"' + QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().left(16) + '"';
    // The client already holds this very body, so only the tag goes back. The whole header must
    // equal the tag; otherwise the full body is sent.
    if (r.header("If-None-Match") == tag) return FakeResponse::text("", 304).withHeader("ETag", tag);
    return FakeResponse::text(text, 200, "application/json; charset=utf-8").withHeader("ETag", tag);
}

} // namespace

// Must run before the parser processes the command line, and applyOptions after it.
void DemoWiki::addOptions(QCommandLineParser &cli) {
    cli.addOption(QCommandLineOption(QStringLiteral("wiki-down"),
                                     QStringLiteral("Answer every help-wiki call with 503 (GET /demo/wiki_down?on=0 ends it).")));
}

void DemoWiki::applyOptions(const QCommandLineParser &cli) { setDown(cli.isSet(QStringLiteral("wiki-down"))); }
void DemoWiki::setDown(bool isDown) { wikiDown = isDown; }
bool DemoWiki::down() { return wikiDown; }
void DemoWiki::setBase(const QString &b) { base() = b; }

std::optional<FakeResponse> DemoWiki::answer(const RecordedRequest &r) {
    // Checked before the down switch is looked at, or a wiki that is down could not be brought up
    // again by request. Only on=0 ends it; any other value, or none, switches it down.
    if (r.path == u"/demo/wiki_down") {
        setDown(r.queryValue(QStringLiteral("on")) != u"0");
        return FakeResponse::json({{"ok", true}, {"down", down()}});
    }
    if (r.path.startsWith(QLatin1String("/wiki-img/"))) {
        if (down()) return FakeResponse::text("down", 503);
        const QString name = r.path.mid(10).chopped(4);
        // Only names in kPictures pass, so picture() is not asked for one it has not drawn.
        if (!r.path.endsWith(QLatin1String(".png")) || !kPictures.contains(name)) return FakeResponse::text("not found", 404);
        return FakeResponse::text(picture(name), 200, "image/png");
    }
    if (r.path != u"/api/wiki/v1.php") return std::nullopt;
    // Comes before the method and action checks, so while down even a wrong call gets the 503.
    if (down()) return FakeResponse::json({{"ok", false}, {"error", "wiki_down"}}, 503);
    if (r.method != u"GET") return FakeResponse::text("method not allowed", 405);
    // Lowered because textsOf compares exactly: "PT" finds Portuguese, while "pt-BR" becomes
    // "pt-br" and gets Japanese with the fallback flag.
    QString lang = r.queryValue(QStringLiteral("ui_lang")).toLower();
    const QString action = r.queryValue(QStringLiteral("action"));
    if (action == u"index") return tagged(indexFor(lang), r);
    if (action == u"topic") {
        const Json topic = topicFor(lang, r.queryValue(QStringLiteral("slug")));
        if (topic.is_null()) return FakeResponse::json({{"ok", false}, {"error", "not_found"}}, 404);
        return tagged(topic, r);
    }
    if (action == u"search") return FakeResponse::json(searchFor(lang, r));
    return FakeResponse::json({{"ok", false}, {"error", "unknown_action"}}, 400);
}

} // namespace devserver
