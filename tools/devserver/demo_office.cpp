/*
 * Plays the back office's live office for the desktop client: texts, map, people, a moving feed
 * and the mail sign-on. DemoOffice::answer() takes each request through the badge icons, the
 * sign-in check, the talk and control handlers and then the office calls. The "live" and "world"
 * calls share a stage that moves with the "live" polls, while "v3" works its feed out from a poll
 * number of its own, so no task, build or client is stored between polls. The switches and both
 * counters are file-wide variables, set through applyOptions() or the setters and shared by every
 * DemoOffice.
 */
#include "tools/devserver/demo_office.h"
#include "tools/devserver/demo_office_ctl.h"
#include "tools/devserver/demo_office_talk.h"

#include "framework/clock.h"
#include "testing/build_paths.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <vector>

namespace devserver {

namespace {

using Json = nlohmann::ordered_json;

// Kept outside the class, so the const answer() sees a change from the next request on, and every
// DemoOffice follows the same switch.
bool officeForbidden = false;
// The start value matches the default word of the --mail-ticket option.
DemoOffice::MailTicket officeMailTicket = DemoOffice::MailTicket::Ticket;

// One shape for every refusal: `error` is a fixed code word for the client to test, `message` a
// sentence to show, and the HTTP status goes beside the body.
FakeResponse officeRefusal(int status, const char *error, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"error", error}, {"message", message}}, status);
}

// Every office text the client shows, in the three languages of the demo.
struct OfficeText {
    // The order of the columns in the table below: key, Portuguese, Japanese, English. Swapped
    // columns would still compile, as all four are plain texts.
    const char *key, *pt, *ja, *en;
};
// Sent whole with the "access" call. Placeholders such as {n} and {name} go out unfilled, and
// "ov3_phrases" holds several phrases parted by "|". Each key belongs here once: officeAccess()
// writes by key, so a second row would replace the first.
const OfficeText kOfficeTexts[] = {
    {"ov3_load_title", "Abrindo o escritório…", "オフィスを準備しています…", "Opening the office…"},
    {"ov3_phrases", "Acendendo as luzes|Ligando os monitores|Chamando os agentes",
     "照明をつけています|モニターを起動しています|エージェントを呼んでいます",
     "Switching on the lights|Waking the monitors|Calling the agents"},
    {"ov3_app_forbidden", "Você não tem acesso ao escritório.", "オフィスへのアクセス権がありません。",
     "You have no access to the office."},
    {"ov3_app_offline", "O escritório está fora do ar. Tentando de novo…", "オフィスに接続できません。再試行しています…",
     "The office is offline. Trying again…"},
    {"ov3_app_retry", "Tentar agora", "今すぐ再試行", "Try now"},
    {"ov3_cam_free", "Livre", "フリー", "Free"},
    {"ov3_cam_floor", "Andar", "フロア", "Floor"},
    {"ov3_cam_room", "Sala", "部屋", "Room"},
    {"ov3_cam_t", "Modo da câmera", "カメラモード", "Camera mode"},
    {"ov3_build_chip", "builds", "ビルド", "builds"},
    {"hud_queue", "fila", "待ち", "queue"},
    {"hud_working", "trabalhando", "作業中", "working"},
    {"hud_onsite", "no escritório", "出社", "on site"},
    {"ov3_map_changed", "O mapa do escritório mudou", "オフィスのマップが更新されました", "The office map changed"},
    {"ov3_map_new_rooms", "Novas salas: {n}", "新しい部屋: {n}", "New rooms: {n}"},
    {"feed_start", "{name} começou {what}", "{name}が{what}を開始", "{name} started {what}"},
    {"feed_event", "{name}: {what}", "{name}: {what}", "{name}: {what}"},
    {"feed_arrive", "{name} chegou", "{name}が到着", "{name} arrived"},
    {"feed_leave", "{name} saiu", "{name}が退出", "{name} left"},
    {"feed_fab_start", "{name} começou {p}", "{name}が{p}を開始", "{name} started {p}"},
    {"work_report", "um relatório", "レポート", "a report"},
    {"work_ocr", "a leitura de documentos", "書類の読み取り", "reading documents"},
    {"work_task", "uma tarefa", "タスク", "a task"},
    {"st_recent", "há {min} min", "{min}分前", "{min} min ago"},
    {"room_department", "Departamento", "部署", "Department"},
    {"room_clients", "Clientes", "顧客", "Clients"},
    {"room_fab", "Fábrica", "工場", "Factory"},
    {"ov3_room_builds", "Sala de builds", "ビルドルーム", "Build room"},
    {"ov3_upper_lobby", "Saguão do {f}º andar", "{f}階ロビー", "Floor {f} lobby"},
    {"ov3_upper_corridor", "Corredor do {f}º andar", "{f}階廊下", "Floor {f} corridor"},
    {"room_lobby", "Recepção", "受付", "Reception"},
    {"room_dock", "Doca", "搬入口", "Loading dock"},
    {"room_garage", "Garagem", "車庫", "Garage"},
    {"room_outside", "Rua", "通り", "Street"},
    {"room_rollcall", "Chamada", "点呼", "Roll call"},
    {"room_yard", "Pátio", "中庭", "Yard"},
    {"room_hub", "Central", "ハブ", "Hub"},
    {"room_cafe", "Café", "カフェ", "Café"},
    {"room_dining", "Refeitório", "食堂", "Dining room"},
    {"room_server", "Servidores", "サーバー室", "Server room"},
    {"room_cascade", "Cascata", "カスケード", "Cascade"},
    {"room_cron", "Agendador", "スケジューラー", "Scheduler"},
    {"room_corridor1", "Corredor", "廊下", "Corridor"},
    {"room_corridor2", "Corredor", "廊下", "Corridor"},
    {"room_exit", "Saída", "出口", "Exit"},
    {"room_fabentry", "Entrada da fábrica", "工場入口", "Factory entrance"},
    {"room_fabrest", "Descanso da fábrica", "工場休憩室", "Factory rest room"},
    {"room_saaslobby", "Produtos", "プロダクト", "Products"},
    {"room_tivra", "Tivra", "ティヴラ", "Tivra"},
    {"room_f2c1", "Corredor do 2º andar", "2階廊下", "Floor 2 corridor"},
    {"room_f2c2", "Corredor do 2º andar", "2階廊下", "Floor 2 corridor"},
    // The office feed: tasks, builds, the reception and the people in the rooms.
    {"ov3_feed_start", "{name} começou", "{name}が開始", "{name} started"},
    {"ov3_feed_done", "{name} concluída", "{name}が完了", "{name} done"},
    {"ov3_feed_fail", "{name} falhou {r}", "{name}が失敗 {r}", "{name} failed {r}"},
    {"ov3_feed_build_start", "Build {name} começou", "ビルド {name} を開始", "Build {name} started"},
    {"ov3_feed_build_done", "Build {name} pronto", "ビルド {name} が完了", "Build {name} done"},
    {"ov3_feed_build_fail", "Build {name} falhou", "ビルド {name} が失敗", "Build {name} failed"},
    {"ov3_feed_sale", "Venda: {p} {a}", "売上: {p} {a}", "Sale: {p} {a}"},
    {"ov3_feed_recep", "Recepção: {n} na fila", "受付: {n}人待ち", "Reception: {n} waiting"},
    {"ov3_team_name", "Tarefa {k}", "タスク {k}", "Task {k}"},
    {"ov3_recep_team_name", "Cliente {k}", "お客様 {k}", "Client {k}"},
    {"ov3_b_builder", "Build", "ビルド", "Build"},
    {"ov3_b_emu_actor", "Emulador", "エミュレーター", "Emulator"},
    {"ov3_phase_reading", "lendo", "読み込み中", "reading"},
    {"ov3_phase_editing", "editando", "編集中", "editing"},
    {"ov3_phase_testing", "testando", "テスト中", "testing"},
    {"ov3_phase_working", "trabalhando", "作業中", "working"},
    {"ov3_phase_quota", "aguardando cota", "クォータ待ち", "waiting for quota"},
    {"ov3_phase_waiting", "aguardando", "待機中", "waiting"},
    {"ov3_phase_paused", "pausada", "一時停止", "paused"},
    {"ov3_done", "Concluída!", "完了!", "Done!"},
    {"ov3_fail", "Falhou: {r}", "失敗: {r}", "Failed: {r}"},
    {"ov3_reason_error", "erro", "エラー", "error"},
    {"ov3_reason_slot", "sem vaga", "空きなし", "no free slot"},
    {"ov3_reason_timeout", "tempo esgotado", "タイムアウト", "timed out"},
    {"ov3_reason_tests", "testes", "テスト", "tests"},
    {"ov3_queue_pos", "Na fila: {n}", "待ち順: {n}", "In queue: {n}"},
    {"ov3_b_build", "Build", "ビルド", "Build"},
    {"ov3_b_emu", "Emulador", "エミュレーター", "Emulator"},
    {"ov3_b_done", "Pronto!", "完了!", "Done!"},
    {"ov3_b_failed", "Falhou", "失敗", "Failed"},
    {"ov3_sign_builds", "Builds {bu}/{bt} · Emu {eu}/{et} · Fila {qb}+{qe}", "ビルド {bu}/{bt} · エミュ {eu}/{et} · 待ち {qb}+{qe}",
     "Builds {bu}/{bt} · Emu {eu}/{et} · Queue {qb}+{qe}"},
    {"ov3_sign_wait", "VPS {u}/{t} · fila {q}", "VPS {u}/{t} · 待ち {q}", "VPS {u}/{t} · queue {q}"},
    {"ov3_recep_sign", "{w} aguardando · {s} em atendimento", "{w}人待ち · {s}人対応中", "{w} waiting · {s} served"},
    {"ov3_recep_call", "Próximo, por favor!", "次の方どうぞ!", "Next, please!"},
    {"ov3_recep_attendant", "Atendimento", "受付担当", "Reception"},
    {"ov3_recep_serving", "Em atendimento", "対応中", "Being served"},
    {"ov3_recep_waiting", "Na fila: {n}", "待ち順: {n}", "In line: {n}"},
    {"ov3_recep_wait_for", "esperando há {m}", "{m}待ち", "waiting {m}"},
    {"st_work", "trabalhando", "作業中", "working"},
    {"ov3_p_user", "Usuário", "ユーザー", "User"},
    {"ov3_p_title", "Visitante", "来訪者", "Visitor"},
    {"ov3_p_legend", "Presença informada pelo sistema de acesso", "入退室システムの在室情報", "Presence from the access system"},
    {"ov3_task", "Tarefa", "タスク", "Task"},
    {"room_label", "Sala", "部屋", "Room"},
    {"real_data", "dados reais", "実データ", "real data"},
    {"ov3_tab_summary", "Resumo", "概要", "Summary"},
    {"ov3_tab_now", "Agora", "現在", "Now"},
    {"ov3_tab_today", "Hoje", "今日", "Today"},
    {"ov3_tab_sales", "Vendas", "販売", "Sales"},
    {"ov3_tab_details", "Detalhes", "詳細", "Details"},
    {"ov3_b_step", "Etapa: {s}", "ステップ: {s}", "Step: {s}"},
    {"ov3_running_for", "Em execução há {m}", "{m}実行中", "Running for {m}"},
    {"ov3_b_src", "Dados dos servidores de build", "ビルドサーバーのデータ", "Data from the build servers"},
    {"ov3_resolver_actions", "Ações do agente", "エージェントの操作", "Agent actions"},
    {"ov3_b_slots", "Vagas {u}/{t}", "スロット {u}/{t}", "Slots {u}/{t}"},
    {"ov3_b_queue_build", "fila de build {n}", "ビルド待ち {n}", "build queue {n}"},
    {"ov3_b_queue_emu", "fila de emulador {n}", "エミュ待ち {n}", "emulator queue {n}"},
    {"ov3_b_offline", "offline", "オフライン", "offline"},
    {"ov3_b_cpu", "CPU {c}% · memória {m}% · disco livre {d} GB", "CPU {c}% · メモリ {m}% · 空き {d} GB", "CPU {c}% · memory {m}% · {d} GB free"},
    {"ov3_b_vps_note", "Máquina na nuvem", "クラウドマシン", "Cloud machine"},
    {"ov3_b_recent", "Recentes", "最近", "Recent"},
    {"ov3_p_online", "Online", "オンライン", "Online"},
    {"ov3_p_unavailable", "Sem dados de presença", "在室情報なし", "No presence data"},
    {"ov3_p_counts", "{n} online · {d} hoje", "{n}人在室 · 本日{d}人", "{n} online · {d} today"},
    {"st_idle", "Livre", "待機中", "Idle"},
    {"st_talk", "Conversando", "会話中", "Talking"},
    {"fab_kpi_inproc", "Em produção", "製造中", "In production"},
    {"ov3_bell", "Notificações do escritório", "オフィス通知", "Office notifications"},
    {"ov3_k_queue", "na fila", "待ち", "queued"},
    {"ov3_k_running", "rodando", "実行中", "running"},
    {"ov3_k_done_today", "concluídas hoje", "本日完了", "done today"},
    {"ov3_k_failed_today", "falhas hoje", "本日失敗", "failed today"},
    {"ov3_k_machines", "máquinas", "マシン", "machines"},
    {"ov3_k_waiting", "aguardando", "待ち", "waiting"},
    {"ov3_k_serving", "em atendimento", "対応中", "serving"},
    {"ov3_k_running_for", "rodando há", "実行時間", "running for"},
    {"ov3_k_files", "arquivos", "ファイル", "files"},
    {"ov3_k_people", "pessoas", "人", "people"},
    {"ov3_k_clients", "clientes", "顧客", "clients"},
    {"ov3_k_active", "ativos agora", "利用中", "active now"},
    {"ov3_k_sales_today", "vendas hoje", "本日の売上件数", "sales today"},
    {"ov3_k_amount", "valor", "金額", "amount"},
    {"ov3_tiers", "Clientes por plano", "プラン別顧客", "Clients by plan"},
    {"ov3_tier_paid", "pagos", "有料", "paid"},
    {"ov3_tier_trial", "em teste", "トライアル", "trial"},
    {"ov3_tier_free", "grátis", "無料", "free"},
    {"ov3_tier_pending", "pendentes", "保留", "pending"},
    {"ov3_tier_overdue", "em atraso", "延滞", "overdue"},
    {"ov3_lg_started", "iniciadas", "開始", "started"},
    {"ov3_lg_done", "concluídas", "完了", "done"},
    {"ov3_lg_failed", "falhas", "失敗", "failed"},
    {"ov3_lg_ok", "builds ok", "成功", "builds ok"},
    {"ov3_lg_fail", "builds com falha", "失敗", "failed builds"},
    {"ov3_lg_new", "novos contatos", "新規", "new contacts"},
    {"ov3_lg_msgs", "mensagens", "メッセージ", "messages"},
    {"ov3_lg_active", "clientes ativos", "利用中の顧客", "active clients"},
    {"ov3_lg_sales", "vendas", "売上", "sales"},
    {"ov3_lg_events", "eventos", "イベント", "events"},
    {"ov3_today_tasks", "Tarefas da fila por hora, hoje (horário do Japão)", "本日の時間別タスク（日本時間）", "Queue tasks per hour today (Japan time)"},
    {"ov3_today_builds", "Builds por hora, hoje", "本日の時間別ビルド", "Builds per hour today"},
    {"ov3_today_recep", "Recepção por hora, hoje", "本日の時間別受付", "Reception per hour today"},
    {"ov3_today_sampling", "Amostras a cada 5 minutos", "5分ごとのサンプル", "Sampled every 5 minutes"},
    {"ov3_today_sales", "Vendas por hora, hoje", "本日の時間別売上", "Sales per hour today"},
    {"ov3_today_events", "Eventos da sala por hora, hoje", "本日の時間別イベント", "Room events per hour today"},
    {"ov3_today_none", "Nada registrado hoje ainda", "本日の記録はまだありません", "Nothing recorded today yet"},
    {"ov3_table", "Tabela", "表", "Table"},
    {"ov3_now_none", "Ninguém por aqui agora", "現在はいません", "Nobody here right now"},
    {"ov3_more", "e mais {n}", "ほか{n}件", "and {n} more"},
    {"ov3_sales_none", "Nenhuma venda hoje", "本日の売上はありません", "No sales today"},
    {"ov3_sales_src", "Vendas do dia, do sistema de cobrança", "請求システムの本日の売上", "Today's sales, from billing"},
    {"ov3_recep_none", "Ninguém na recepção", "受付に誰もいません", "Nobody at reception"},
    {"ov3_recep_report", "relatório", "レポート", "report"},
    {"ov3_recep_chat", "conversa", "チャット", "chat"},
    {"ov3_recep_handoff", "passado a uma pessoa", "担当者へ引き継ぎ", "handed to a person"},
    {"ov3_recep_src", "Dados da recepção ao vivo", "受付のライブデータ", "Live reception data"},
    {"roomnote_lobby", "A recepção atende clientes das lojas SaaS.", "受付はSaaS顧客に対応します。", "Reception serves the SaaS clients."},
    {"roomnote_hub", "Aqui as tarefas da fila esperam por uma vaga.", "キューのタスクが空きを待つ場所です。", "Queue tasks wait here for a slot."},
    {"ov3_note_actions", "As ações vêm do registro da tarefa.", "操作はタスクのログから表示します。", "Actions come from the task's log."},
    {"ov3_no_actions", "Nenhuma ação registrada ainda", "操作記録はまだありません", "No actions recorded yet"},
    {"ov3_sec_result", "Resultado", "結果", "Result"},
    {"ov3_sec_queue", "Fila", "キュー", "Queue"},
    {"ov3_sec_engine", "Motor", "エンジン", "Engine"},
    {"ov3_sec_who", "Pedido por", "依頼者", "Requested by"},
    {"ov3_retry_yes", "Será tentada de novo", "再試行されます", "It will be retried"},
    {"ov3_retry_no", "Não será tentada de novo", "再試行されません", "It will not be retried"},
    {"ov3_account", "Conta", "アカウント", "Account"},
    {"ov3_model", "Modelo", "モデル", "Model"},
    {"ov3_note_cost", "Custos por conta, não por tarefa.", "費用はタスクではなくアカウント単位です。", "Costs are per account, not per task."},
    {"ov3_median", "Tarefas assim levam cerca de {m} min", "同様のタスクは約{m}分", "Tasks like this take about {m} min"},
    {"ov3_account_wait", "aguardando uma conta", "アカウント待ち", "waiting for an account"},
    {"ov3_account_unknown", "conta desconhecida", "アカウント不明", "unknown account"},
    {"ov3_model_unknown", "modelo desconhecido", "モデル不明", "unknown model"},
    {"ov3_requested_by", "pedida por {name}", "{name}の依頼", "requested by {name}"},
    {"ov3_requester_unknown", "solicitante desconhecido", "依頼者不明", "unknown requester"},
    {"ov3_age", "há {m}", "{m}前", "{m} ago"},
    {"ov3_wait_for", "aguardando {name}", "{name}待ち", "waiting for {name}"},
    {"ov3_editing", "editando {f}", "{f}を編集中", "editing {f}"},
    {"ov3_g_playing", "{n} jogando agora", "{n}人がプレイ中", "{n} playing now"},
    {"ov3_g_none", "Ninguém jogando", "プレイ中の人はいません", "Nobody playing"},
    {"ov3_g_nosrc", "Sem dados do jogo", "ゲームのデータがありません", "No game data"},
    {"ov3_g_lv", "nível {n}", "レベル{n}", "level {n}"},
    {"ov3_g_src", "Jogadores ao vivo do servidor do jogo", "ゲームサーバーのライブデータ", "Live players from the game server"},
    {"ov3_p_partial", "Alguns apps não informaram presença", "一部のアプリは在室情報を送っていません", "Some apps sent no presence"},
    {"ov3_p_today", "Hoje", "本日", "Today"},
    {"ov3_p_instances", "instâncias", "インスタンス", "instances"},
    {"ov3_ctl_title", "Controles", "操作", "Controls"},
    {"ov3_ctl_dry", "ensaio", "リハーサル", "rehearsal"},
    {"ov3_ctl_viewonly", "Só visualização", "閲覧のみ", "View only"},
    {"ov3_ctl_note", "Cada ação pede um código de confirmação.", "各操作には確認コードが必要です。", "Every action asks for a confirmation code."},
    {"ov3_ctl_running_note", "Uma tarefa rodando só pode ser vista.", "実行中のタスクは閲覧のみです。", "A running task can only be viewed."},
    {"ov3_ctl_view", "Registro", "ログ", "Log"},
    {"ov3_ctl_priority", "Priorizar", "優先", "Prioritise"},
    {"ov3_ctl_skip", "Pular", "スキップ", "Skip"},
    {"ov3_ctl_pause", "Pausar", "一時停止", "Pause"},
    {"ov3_ctl_defer", "Adiar 30 min", "30分延期", "Defer 30 min"},
    {"ov3_ctl_resume", "Retomar", "再開", "Resume"},
    {"ov3_ctl_slots", "Vagas", "スロット", "Slots"},
    {"ov3_ctl_slots_label", "Quantas vagas de tarefa?", "タスクのスロット数は？", "How many task slots?"},
    {"ov3_ctl_system", "o sistema", "システム", "the system"},
    {"ov3_ctl_confirm_t", "Confirmar ação", "操作の確認", "Confirm action"},
    {"ov3_ctl_confirm_q", "{a} em {t}?", "{t}に「{a}」を実行しますか？", "{a} on {t}?"},
    {"ov3_ctl_dry_text", "Modo de ensaio: nada será alterado.", "リハーサルモード：何も変更されません。", "Rehearsal mode: nothing will change."},
    {"ov3_ctl_type_code", "Digite o código", "コードを入力", "Type the code"},
    {"ov3_ctl_confirm", "Confirmar", "確認", "Confirm"},
    {"close", "Fechar", "閉じる", "Close"},
    {"ov3_ctl_view_empty", "O registro está vazio", "ログは空です", "The log is empty"},
    {"ov3_ctl_done_dry", "Ensaio concluído: nada foi alterado", "リハーサル完了：変更なし", "Rehearsal done: nothing changed"},
    {"ov3_ctl_done_queued", "Pedido na fila", "リクエストを受け付けました", "Request queued"},
    {"ov3_ctl_err_forbidden", "Sem permissão para controlar a fila", "キューを操作する権限がありません", "Not allowed to control the queue"},
    {"ov3_ctl_err_http", "Não foi possível falar com o servidor", "サーバーに接続できませんでした", "Could not reach the server"},
    {"ov3_ctl_err_bad_code", "Código incorreto", "コードが違います", "Wrong code"},
    {"ov3_ctl_err_expired", "O pedido expirou", "リクエストの期限が切れました", "The request expired"},
    {"ov3_ctl_err_range", "Escolha entre {min} e {max}", "{min}〜{max}で選んでください", "Choose between {min} and {max}"},
    {"ov3_push_title", "Notificações do escritório", "オフィス通知", "Office notifications"},
    {"ov3_push_blocked", "As notificações do escritório não podem ser configuradas nesta conta.", "このアカウントではオフィス通知を設定できません。", "Office notifications cannot be set up for this account."},
    {"ov3_push_enable", "Receber notificações", "通知を受け取る", "Receive notifications"},
    {"ov3_push_t_sale", "Vendas", "売上", "Sales"},
    {"ov3_push_t_task_fail", "Tarefas com falha", "失敗したタスク", "Failed tasks"},
    {"ov3_push_t_build_fail", "Builds com falha", "失敗したビルド", "Failed builds"},
    {"ov3_push_t_reception", "Clientes na recepção", "受付の顧客", "Clients at reception"},
    {"ov3_push_off_hint", "Desligado por padrão", "既定ではオフ", "Off by default"},
    {"ov3_push_quiet", "Horário de silêncio", "おやすみ時間", "Quiet hours"},
    {"ov3_push_note", "Horários no fuso do Japão.", "時間は日本時間です。", "Hours are Japan time."},
    {"ov3_push_save", "Salvar", "保存", "Save"},
    {"ov3_push_saved", "Salvo", "保存しました", "Saved"},
    {"ov3_push_err", "Não foi possível falar com o servidor", "サーバーに接続できませんでした", "Could not reach the server"},
};

// The map revision moves on every `officeRevMinutes` minutes (0: never), so
// the client rebuilds its world; odd revisions rename a room.
int officeRevMinutes = 0;

// Counts from the first call, not from the start of the server. With a new revision every 5
// minutes, 12 minutes after the first call gives 1 + 12 / 5 = 3, so "m3". Zero or less keeps "m1"
// for good and also guards the division.
QString officeMapRev() {
    static const framework::TimePoint started = framework::Clock::I().now();
    if (officeRevMinutes <= 0) return QStringLiteral("m1");
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(framework::Clock::I().now() - started).count();
    return QStringLiteral("m%1").arg(1 + minutes / officeRevMinutes);
}

// Given both in the "v3" manifest and in the "arte" document, which have to agree. It does not
// change while the server runs.
const QString kOfficeArtRev = QStringLiteral("a1");

// The "access" call: allowed, and the office's texts in the caller's language.
Json officeAccess(const QString &lang) {
    // Only "jp" and "pt" are matched; any other language, or none, gets English.
    Json copy = Json::object();
    for (const OfficeText &t : kOfficeTexts)
        copy[t.key] = lang == QLatin1String("jp") ? t.ja : lang == QLatin1String("pt") ? t.pt : t.en;
    Json access{{"ok", true}, {"allowed", true}, {"copy", copy}};
    DemoOfficeTalk::addToAccess(access, lang);
    return access;
}

// Reads the file again on every call, so an edited fixture shows without a restart. A missing file
// gives an empty object. Broken JSON gives a discarded value instead of an exception, which is why
// callers test is_object() before they use the result.
Json officeFixture(const char *name) {
    QFile file(testing_support::fixturePath(QStringLiteral("office/") + QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
        return Json::object();
    return Json::parse(file.readAll().toStdString(), nullptr, false);
}

// How many "live" polls the demo office has answered: its state moves on by
// one stage every three polls, round a cycle of five.
int officePolls = 0;

// Polls 0 to 2 are stage 0, polls 3 to 5 stage 1, polls 12 to 14 stage 4, and poll 15 starts again
// at stage 0.
int officeStage() { return (officePolls / 3) % 5; }

// The back office's time (UTC+9, "yyyy-MM-dd HH:mm:ss") of a Unix time.
std::string backOfficeAt(qint64 unixSecs) {
    // Shifts the moment by nine hours and prints it as UTC, so the time zone of the host plays no
    // part. Unix time 0 gives "1970-01-01 09:00:00".
    return QDateTime::fromSecsSinceEpoch(unixSecs, Qt::UTC)
        .addSecs(9 * 3600)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .toStdString();
}

std::string backOfficeNow() { return backOfficeAt(framework::Clock::I().wallNow().toSecsSinceEpoch()); }

// The "live" call: the fixture's agents and people, and at each stage one
// more happening: someone arrives, an agent starts a report, two agents talk.
Json officeLive(int stage) {
    // Each poll starts from a fresh copy of the fixture and adds what its stage calls for. The
    // conditions below are "at least", so a happening stays through the later stages and is gone
    // when the cycle starts again.
    Json live = officeFixture("demo_live.json");
    if (!live.is_object())
        return Json{{"ok", false}};
    // Taken once, so the event and the conversation of one answer carry the same time.
    const std::string at = backOfficeNow();
    if (stage >= 1)
        for (Json &p : live["people"])
            if (p.value("id", 0) == 4)
                p["present"] = true;
    // The event key holds the number of polls divided by three, so it is the same for the three
    // polls of a stage and new at the next: polls 6 to 8 give "ev-demo-2", polls 9 to 11
    // "ev-demo-3".
    if (stage >= 2) {
        live["working"].push_back(Json{{"agent_uid", 101}, {"kind", "report"}, {"key", "report-demo"}, {"room", "Design"}});
        live["events"].push_back(Json{{"agent_uid", 101}, {"event_key", "ev-demo-" + std::to_string(officePolls / 3)},
                                      {"created_at", at}, {"action", "report"}});
    }
    // Dividing by 15, the length of a full cycle, gives stages 3 and 4 the same key, so it stays
    // one conversation; the next cycle opens another.
    if (stage >= 3)
        live["conversations"].push_back(Json{{"a", 103}, {"b", 104}, {"key", "demo-" + std::to_string(officePolls / 15)},
                                             {"created_at", at}});
    live["ok"] = true;
    return live;
}

// The "world" call: the factory, whose second-shift worker clocks in at the
// last stage.
Json officeWorld(int stage) {
    Json world = officeFixture("demo_world.json");
    if (!world.is_object())
        return Json{{"ok", false}};
    // The stage comes from the "live" polls. Asking for the world does not move it on, so the
    // worker shows only in a world read while "live" stands at its last stage.
    if (stage >= 4)
        world["factory"]["workers"].push_back(
            Json{{"uid", 204}, {"name", "Sora Kudo"}, {"process", "furo"}, {"ticket", {{"id", 9}}}, {"color", "#3a7bd5"}});
    // Conversations from the office: agents, people and tasks open them.
    world["city"] = Json{{"enabled", true},
                         {"copy", {{"close", "Close"}, {"title", "Conversation"}}}};
    world["ok"] = true;
    return world;
}

// The badge icon of a product: a rounded square in a colour of its key with
// a white mark, made on request (public, like the back office's assets).
std::optional<FakeResponse> officeBadge(const RecordedRequest &request) {
    // The key is 1 to 64 small letters, digits, "_" or "-" just before ".png" at the end of the
    // path; another path gives no badge and the request goes on.
    static const QRegularExpression icon(QStringLiteral("/assets/orvane-app-badges/icons/([a-z0-9_-]{1,64})\\.png$"));
    const QRegularExpressionMatch m = icon.match(request.path);
    if (!m.hasMatch())
        return std::nullopt;
    const QString key = m.captured(1);
    // The hue depends on the key alone, so a product has the same colour each time its icon is
    // asked for.
    const quint32 hue = qHash(key) % 360;
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter's life before the image is saved, so all drawing is finished
        // by then.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(QColor::fromHsv(int(hue), 150, 220));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(4, 4, 88, 88), 22, 22);
        // No text: the devserver runs without a GUI application (no fonts).
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(28, 20, 40, 40));
        p.drawRoundedRect(QRectF(22, 66, 52, 12), 6, 6);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save() needs a device that is open for writing; the PNG lands in `bytes`, which the
    // buffer wraps.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return FakeResponse::text(bytes, 200, "image/png");
}

// Gives the map part of the fixture, or an empty object if the file or its "layout" is absent. The
// contains() test is needed because operator[] on a const document must not be given a key that is
// not there.
Json officeLayoutDoc() {
    const Json doc = officeFixture("demo_layout.json");
    return doc.is_object() && doc.contains("layout") ? doc["layout"] : Json::object();
}

// ---------------------------------------------------------------------------
// The office feed of the "v3" call. Every item has a course fixed by its
// number: it turns up at a set poll, moves on at set polls and ends, so a
// run of polls is the same run every time. Polls are 5 s apart in the app.

constexpr qint64 kFeedPollSecs = 5;
constexpr qint64 kStaleSecs = 600;  // the stale switch's age of "at"
// Makes feedOccupancy() date its answer kStaleSecs back; the people and counts in it stay as they
// are.
bool officeStale = false;
// Counts the "v3" polls only. The "live" call has its own counter, so neither moves the other's
// story on.
int officeFeedPolls = 0;

// A feed key: a letter and eight hexadecimal digits, one per item number.
std::string feedKey(char prefix, int n) {
    // Multiplying by an odd number modulo 2^32 gives each number a different result, so two items
    // with the same letter do not share a key. Item 0 becomes 1 * 2654435761, which makes
    // "t9e3779b1" for a task. The letter keeps tasks, builds, emulator runs and clients apart.
    const quint32 h = static_cast<quint32>(n + 1) * 2654435761u;
    char text[16];
    std::snprintf(text, sizeof text, "%c%08x", prefix, h);
    return text;
}

// 32-bit FNV-1a over the UTF-8 bytes, as the office links its people by it.
quint32 fnv1a(const std::string &text) {
    quint32 h = 0x811C9DC5u;
    for (const char c : text) {
        // The cast matters where char is signed: a byte above 127 would otherwise be widened with
        // ones and change the upper bits of the hash. The product is meant to wrap at 32 bits.
        h ^= static_cast<quint8>(c);
        h *= 16777619u;
    }
    return h;
}

// `key` goes into room names and task projects, `name` is the text shown, and `job` is the work
// that a task for this product is named after.
struct FeedProduct {
    const char *key, *name, *job;
};
// The demo layout's products (rooms "saas:" + key) and one job each.
const FeedProduct kFeedProducts[] = {
    {"ledger", "Ledger", "close export"}, {"shifts", "Shifts", "roster sync"}, {"quotes", "Quotes", "PDF layout"},
    {"fleet", "Fleet", "route import"},   {"tickets", "Tickets", "SLA report"}, {"atlas", "Atlas", "map tiles"},
};
constexpr int kProducts = int(std::size(kFeedProducts));

// The items that have ended by `poll`, latest last, at most six ("recent"
// lists): items are numbered in the order they turn up, and those from
// `firstLive` on may still be at work.
std::vector<int> lastEnded(int poll, int firstLive, int (*born)(int), int (*end)(int)) {
    // Starts six items before the first that may still be at work, as those can fill the list by
    // themselves. `born` has to grow with the number, since the loop stops at the first item that
    // has not turned up yet.
    constexpr int kRecent = 6;
    std::vector<int> ended;
    for (int i = std::max(0, firstLive - kRecent); born(i) <= poll; ++i)
        if (end(i) <= poll) ended.push_back(i);
    // Items do not end in the order they turn up: task 14 is held by its quota and ends at poll
    // 54, while task 15 ends at poll 53. The stable sort keeps number order where two end
    // together.
    std::stable_sort(ended.begin(), ended.end(), [end](int a, int b) { return end(a) < end(b); });
    if (ended.size() > std::size_t(kRecent)) ended.erase(ended.begin(), ended.end() - kRecent);
    return ended;
}

// VPS tasks: task i turns up at poll 3i, waits 1 to 3 polls in the queue,
// then reads, edits a file and tests (every fifth one held by its quota for
// two polls after reading) and ends; every fourth one fails.
constexpr int kTaskEvery = 3;
// The total that the client is told; nothing enforces it. Tasks leave the queue at polls 9q + 1,
// 9q + 5 and 9q + 9 and work for at most nine polls, so no more than three are at work at once.
// Shorter gaps or longer stages need a new look at this number.
constexpr int kTaskSlots = 4;

// One step of a task's course, lasting `polls` polls. An empty `now` means that there is nothing
// to show, and feedVps() then leaves the field out.
struct TaskStage {
    const char *state, *phase, *now;
    int polls;
};

// Task 4 reads for 2 polls, waits 2 for its quota, edits for 3 and tests for 2, nine in all; a
// task without the quota step takes seven. The quota step keeps the phase "reading" and changes
// only the state.
std::vector<TaskStage> taskStages(int i) {
    std::vector<TaskStage> stages{{"running", "reading", "Reading the request", 2}};
    if (i % 5 == 4) stages.push_back({"quota", "reading", "", 2});
    stages.push_back({"running", "editing", "lib/screens/home_screen.dart", 3});
    stages.push_back({"running", "testing", "Running the checks", 2});
    return stages;
}

int taskBorn(int i) { return kTaskEvery * i; }
// Gives 1, 2 or 3 polls, in turn by task number.
int taskQueued(int i) { return 1 + i % 3; }
// The first poll at which the task is no longer listed. Task 4 turns up at poll 12, waits 2 and
// works 9, so it ends at 23.
int taskEnd(int i) {
    int end = taskBorn(i) + taskQueued(i);
    for (const TaskStage &s : taskStages(i)) end += s.polls;
    return end;
}
// The longest queue, then reading, quota, editing and testing: 12 polls. feedVps() starts its
// search this far back, so a longer stage has to be added here too, or a task still at work would
// drop out of the list.
constexpr int kTaskLongest = 3 + 2 + 2 + 3 + 2;

// The task's stage at poll p (age past the queue), none while queued.
const TaskStage *taskStageAt(const std::vector<TaskStage> &stages, int age) {
    // The result points into the caller's vector and is good only as long as that lives. A
    // negative age would give the first stage, so feedVps() sorts out the queued tasks before it
    // asks.
    for (const TaskStage &s : stages) {
        if (age < s.polls) return &s;
        age -= s.polls;
    }
    // Reached when the age is past the last stage; feedVps() has skipped such tasks by then, so it
    // uses the pointer without a test.
    return nullptr;
}

// The task's names: its product in the name, in the project, or only in the
// title; every seventh task names no product and works in Design.
Json taskItem(int i) {
    Json task{{"key", feedKey('t', i)}};
    // Seven values for six products: the one left over is the task without a product, as in task
    // 13, "Design review #13".
    const int k = i % (kProducts + 1);
    if (k == kProducts) {
        task["short"] = "Onboarding review";
        task["name"] = "Design review #" + std::to_string(i);
        task["title"] = "Onboarding screens review";
        task["work"] = {{"project", ""}};
        return task;
    }
    const FeedProduct &p = kFeedProducts[k];
    task["short"] = std::string(p.name) + " " + p.job;
    // Three ways of naming the product, chosen apart from the product itself. As 3 and 7 share no
    // factor, 21 tasks in a row show each product in all three ways. Task 8 is Shifts and has it
    // in the title only: "Update Shifts roster sync".
    switch (i % 3) {
    case 0:
        task["name"] = std::string(p.key) + ": " + p.job;
        task["title"] = std::string(p.name) + " " + p.job;
        task["work"] = {{"project", ""}};
        break;
    case 1:
        task["name"] = "Customer request #" + std::to_string(i);
        task["title"] = std::string(p.name) + " " + p.job;
        task["work"] = {{"project", p.key}};
        break;
    default:
        task["name"] = "Customer request #" + std::to_string(i);
        task["title"] = "Update " + std::string(p.name) + " " + p.job;
        task["work"] = {{"project", ""}};
        break;
    }
    return task;
}

// What became of an ended task. The end time is worked out from the poll number and not taken from
// the clock, so it stays the same in later answers: task 3 ends at poll 17, 85 seconds after the
// epoch.
Json taskResult(int i, qint64 epochSecs) {
    Json r{{"key", feedKey('t', i)},
           {"ended", backOfficeAt(epochSecs + taskEnd(i) * kFeedPollSecs)},
           {"short", taskItem(i)["short"]}};
    // Tasks 3, 7, 11 and so on fail, and the reason alternates: 3 / 4 = 0 gives "slot", 7 / 4 = 1
    // gives "timeout", 11 / 4 = 2 gives "slot" again.
    if (i % 4 == 3) {
        r["outcome"] = "failed";
        r["reason"] = (i / 4) % 2 == 0 ? "slot" : "timeout";
    } else {
        r["outcome"] = "done";
    }
    return r;
}

// Lists the tasks that are queued or at work at this poll, then the ones that ended last. At poll
// 16 task 3 is testing, task 4 is held by its quota and task 5 is first in the queue, so one slot
// is in use.
Json feedVps(int poll, qint64 epochSecs) {
    Json tasks = Json::array();
    int queued = 0, running = 0;
    // Tasks before this number have ended for certain. In the first polls the result is negative
    // and is raised to 0.
    for (int i = std::max(0, (poll - kTaskLongest) / kTaskEvery); taskBorn(i) <= poll; ++i) {
        if (poll >= taskEnd(i)) continue;
        Json task = taskItem(i);
        // Polls since the task left the queue; below zero it is still waiting.
        const int age = poll - taskBorn(i) - taskQueued(i);
        if (age < 0) {
            task["state"] = "queue";
            // Positions follow the task numbers, so the task that turned up first stands first.
            task["queue_pos"] = ++queued;
        } else {
            const std::vector<TaskStage> stages = taskStages(i);
            const TaskStage *stage = taskStageAt(stages, age);
            task["state"] = stage->state;
            // taskItem() has put a "work" object into the task on each of its paths; the phase is
            // added beside the project. A queued task gets no phase.
            task["work"]["phase"] = stage->phase;
            if (*stage->now) task["work"]["now"] = stage->now;
            // A task held by its quota is listed but takes no slot.
            if (task["state"] == "running") ++running;
        }
        tasks.push_back(std::move(task));
    }
    Json recent = Json::array();
    for (const int i : lastEnded(poll, (poll - kTaskLongest) / kTaskEvery, taskBorn, taskEnd))
        recent.push_back(taskResult(i, epochSecs));
    return Json{{"available", true},
                {"slots", {{"used", running}, {"total", kTaskSlots}}},
                {"tasks", tasks},
                {"recent", recent}};
}

// Build machines, each with its build and emulator slots.
struct FeedMachine {
    // The two slot counts are totals for display. Builds are given out by number over all
    // machines, emulator runs over the first two only, so the Linux runner can have 0 emulator
    // slots.
    const char *key, *label;
    int buildSlots, emuSlots;
};
const FeedMachine kFeedMachines[] = {
    {"mac-a", "Mac mini A", 2, 1}, {"mac-b", "Mac mini B", 2, 1}, {"linux-1", "Linux runner", 2, 0}};
constexpr int kMachines = int(std::size(kFeedMachines));

// Builds: build j turns up at poll 3j, waits up to 3 polls in the queue
// (every fourth starts at once), then runs on machine j mod 3 through its
// five steps, one per poll; every fifth fails.
constexpr int kBuildEvery = 3;
// One step per poll, looked up by the polls since the build's start. kBuildRun is the length of
// this list, so a step added here also makes each build one poll longer.
const char *const kBuildSteps[] = {"Fetching sources", "Resolving packages", "Compiling", "Signing", "Uploading"};
constexpr int kBuildRun = int(std::size(kBuildSteps));
// Five names, used in turn. The failing builds are also one in five, j % 5 == 2, so it is the
// third name, the Ledger web build, that fails each time.
const char *const kBuildNames[] = {"ZELTO desktop: Linux build", "ZELTO iOS: TestFlight build",
                                   "Ledger web: release build", "Fleet Android: nightly build",
                                   "Tickets API: container image"};

int buildBorn(int j) { return kBuildEvery * j; }
// The wait runs through 0, 3, 2 and 1 polls. Build 1 turns up at poll 3, starts at 6 and ends at
// 11. Builds on one machine start at least 6 polls apart and run for 5, so a machine has no more
// than one at a time.
int buildStart(int j) { return buildBorn(j) + (j * 7) % 4; }
int buildEnd(int j) { return buildStart(j) + kBuildRun; }
// The longest wait and the run, 8 polls; as with the tasks, it sets how far back feedBuilds() has
// to look and must not be shorter than any build.
constexpr int kBuildLongest = 3 + kBuildRun;

std::string buildName(int j) { return kBuildNames[j % int(std::size(kBuildNames))]; }

// Emulator runs: run k is queued at poll 4k + 1 for 1 or 2 polls, then runs
// four polls (booting in the first) on machine k mod 2.
constexpr int kEmuEvery = 4;
constexpr int kEmuRun = 4;
const char *const kEmuNames[] = {"Emulator: iPhone 15", "Emulator: Pixel 8"};

int emuBorn(int k) { return kEmuEvery * k + 1; }
// Run 0 is queued at poll 1, starts at 2 and ends at 6; run 1 is queued at 5, starts at 7 and ends
// at 11. Runs on the same machine start 8 polls apart, so the single emulator slot is enough.
int emuStart(int k) { return emuBorn(k) + 1 + k % 2; }
int emuEnd(int k) { return emuStart(k) + kEmuRun; }
constexpr int kEmuLongest = 2 + kEmuRun;

// Sorts the builds and emulator runs of this poll into queues and machines, then adds up the
// machines. At poll 8 build 1 is at "Compiling" on mac-b, build 2 has just started on linux-1, and
// emulator run 1 is past its boot.
Json feedBuilds(int poll, qint64 epochSecs) {
    // One list per machine, made as empty arrays so that an idle machine is sent as [] and not as
    // null.
    std::vector<Json> running(kMachines, Json::array()), emulators(kMachines, Json::array());
    Json buildQueue = Json::array(), emuQueue = Json::array();
    for (int j = std::max(0, (poll - kBuildLongest) / kBuildEvery); buildBorn(j) <= poll; ++j) {
        if (poll >= buildEnd(j)) continue;
        Json job{{"key", feedKey('b', j)}, {"name", buildName(j)}};
        if (poll < buildStart(j)) {
            // The position is read before the push, so the first in the queue gets 1.
            job["pos"] = int(buildQueue.size()) + 1;
            buildQueue.push_back(std::move(job));
        } else {
            // Stays inside the list: builds at or past their end were skipped above and those not
            // yet started went to the queue, which leaves 0 to 4.
            job["step"] = kBuildSteps[poll - buildStart(j)];
            running[j % kMachines].push_back(std::move(job));
        }
    }
    // The extra 1 is there because run k is queued at poll 4k + 1 and not at 4k.
    for (int k = std::max(0, (poll - kEmuLongest - 1) / kEmuEvery); emuBorn(k) <= poll; ++k) {
        if (poll >= emuEnd(k)) continue;
        Json job{{"key", feedKey('e', k)}, {"name", kEmuNames[k % 2]}};
        if (poll < emuStart(k)) {
            job["pos"] = int(emuQueue.size()) + 1;
            emuQueue.push_back(std::move(job));
        } else {
            // True at the first poll of the run only; the field is sent as false afterwards.
            job["booting"] = poll == emuStart(k);
            emulators[k % 2].push_back(std::move(job));
        }
    }
    Json machines = Json::array();
    int buildUsed = 0, buildTotal = 0, emuUsed = 0, emuTotal = 0;
    // The used counts come from the lists built above, so they agree with the jobs shown under
    // each machine.
    for (int m = 0; m < kMachines; ++m) {
        const FeedMachine &fm = kFeedMachines[m];
        const int b = int(running[m].size()), e = int(emulators[m].size());
        buildUsed += b;
        buildTotal += fm.buildSlots;
        emuUsed += e;
        emuTotal += fm.emuSlots;
        machines.push_back(Json{{"key", fm.key},
                                {"label", fm.label},
                                {"online", true},
                                {"build", {{"used", b}, {"total", fm.buildSlots}}},
                                {"emu", {{"used", e}, {"total", fm.emuSlots}}},
                                {"running", running[m]},
                                {"emulators", emulators[m]}});
    }
    Json recent = Json::array();
    for (const int j : lastEnded(poll, (poll - kBuildLongest) / kBuildEvery, buildBorn, buildEnd)) {
        Json r{{"key", feedKey('b', j)},
               {"ended", backOfficeAt(epochSecs + buildEnd(j) * kFeedPollSecs)},
               {"ok", j % 5 != 2},
               {"name", buildName(j)}};
        if (j % 5 == 2) r["reason"] = "tests";
        recent.push_back(std::move(r));
    }
    // Sums over all machines: 6 build slots and 2 emulator slots, so "vagas_total" is 8. The key
    // names are part of the answer the client reads and have to stay as they are.
    const Json totals{{"build_used", buildUsed},
                      {"build_total", buildTotal},
                      {"emu_used", emuUsed},
                      {"emu_total", emuTotal},
                      {"maquinas_online", kMachines},
                      {"maquinas_total", kMachines},
                      {"vagas_usadas", buildUsed + emuUsed},
                      {"vagas_total", buildTotal + emuTotal},
                      {"fila_build", buildQueue.size()},
                      {"fila_emu", emuQueue.size()}};
    return Json{{"available", true},
                {"machines", machines},
                {"queues", {{"build", buildQueue}, {"emu", emuQueue}}},
                {"recent", recent},
                {"totals", totals}};
}

// The reception, in rounds of 16 polls: six clients arrive at the offsets
// below, each is served from its own offset for three polls and leaves.
constexpr int kReceptionRound = 16;
constexpr int kServeFor = 3;
// Both tables are read by the same index, so they need the same length, and a client must arrive
// before being served.
const int kClientArrives[] = {0, 1, 2, 4, 5, 9};
// Starts lie 2 polls apart and each takes 3, so at most two clients are served at once. The last
// one starts at 12 and leaves at 15, inside the round of 16. That has to stay so, since
// feedReception() looks at the current round only and would drop a client who runs over its end.
const int kClientServed[] = {2, 4, 6, 8, 10, 12};
constexpr int kRoundClients = int(std::size(kClientArrives));
// Nine names for six clients a round, so the same place in the next round gets another name.
const char *const kClientNames[] = {"Haruto", "Sofia", "Ren", "Beatriz", "Yuna", "Lucas", "Aoi", "Mariana", "Daiki"};

// Poll 20 is round 1, offset 4: the first two clients are being served, the third and fourth wait
// at positions 1 and 2, and the fifth comes one poll later.
Json feedReception(int poll, qint64 epochSecs) {
    const int round = poll / kReceptionRound, at = poll % kReceptionRound;
    Json serving = Json::array(), waiting = Json::array();
    for (int i = 0; i < kRoundClients; ++i) {
        if (at < kClientArrives[i] || at >= kClientServed[i] + kServeFor) continue;
        // The client's number over all rounds gives each visit its own key. "since" below is the
        // Unix time of the arrival, worked out from the epoch, so it stands still while the client
        // waits.
        const int c = round * kRoundClients + i;
        Json client{{"key", feedKey('c', c)},
                    {"first", kClientNames[c % int(std::size(kClientNames))]},
                    {"product", kFeedProducts[c % kProducts].name},
                    {"since", epochSecs + (round * kReceptionRound + kClientArrives[i]) * kFeedPollSecs}};
        if (at >= kClientServed[i]) {
            serving.push_back(std::move(client));
        } else {
            client["pos"] = int(waiting.size()) + 1;
            waiting.push_back(std::move(client));
        }
    }
    return Json{{"available", true},
                {"attendants", {35, 120}},
                {"totals", {{"waiting", waiting.size()}, {"serving", serving.size()}}},
                {"serving", serving},
                {"waiting", waiting}};
}

// A sale every 7 polls, in one of the product rooms; the last two are listed.
constexpr int kSaleEvery = 7;

Json feedFronts(int poll) {
    Json flash = Json::array();
    // Sale n falls on poll 7n. Poll 21 lists sales 2 and 3, poll 7 only sale 1, and before that
    // the list is empty. The key comes from the number, so a sale keeps it for as long as it is
    // listed.
    for (int n = std::max(1, poll / kSaleEvery - 1); n * kSaleEvery <= poll; ++n) {
        const FeedProduct &p = kFeedProducts[n % kProducts];
        flash.push_back(Json{{"key", "sale-" + std::to_string(n)},
                             {"room", std::string("saas:") + p.key},
                             {"product", p.name},
                             {"amount", 1200 + (n * 370) % 2500}});
    }
    return Json{{"available", true}, {"flash", flash}};
}

// Who is in which room: ten people, each online for 15 polls in 20 at an
// offset of their own (so at every poll one comes or goes), in the rooms they
// belong to by weight. The first two are people 1 and 2 of the live
// document, linked by uid and by key; the fifth is anonymous.
struct FeedMember {
    // `room` has to be one of kOccupancyRooms; a count for another room would be made but not
    // sent.
    const char *room;
    double weight;
};
struct FeedPerson {
    // An empty name makes the person anonymous in the answer.
    const char *key, *name;
    std::vector<FeedMember> rooms;
};
// The rooms that get counts, in the order they are sent. The "saas:" ones are built from the
// product keys, so a renamed product has to be changed here too.
const char *const kOccupancyRooms[] = {"dept:15", "dept:3", "dept:8", "dept:12", "cafe",
                                       "saas:ledger", "saas:shifts", "saas:quotes", "saas:fleet",
                                       "saas:tickets", "saas:atlas"};
const char *const kClosedRoom = "dept:12";  // its presence is not reported
constexpr int kOnlineFor = 15, kOnlineRound = 20;

const std::vector<FeedPerson> &feedPeople() {
    // The order counts: the place in this list sets the person's online hours in personOnline(),
    // and feedOccupancy() links the first two to people of the live document.
    static const std::vector<FeedPerson> people = {
        {"u-aiko", "Aiko Tanaka", {{"dept:15", 3}, {"cafe", 1}}},
        {"u-kenji", "Kenji Mori", {{"dept:3", 2}, {"saas:ledger", 1}}},
        {"u-mei", "Mei Arai", {{"saas:ledger", 2}, {"saas:tickets", 1}}},
        {"u-taro", "Taro Ishii", {{"dept:8", 3}, {"cafe", 1}}},
        {"u-guest", "", {{"dept:15", 1}, {"saas:shifts", 1}}},
        {"u-rina", "Rina Ota", {{"saas:tickets", 2}, {"dept:15", 1}}},
        {"u-sho", "Sho Kaneda", {{"dept:3", 1}, {"dept:8", 1}, {"cafe", 1}}},
        {"u-nana", "Nana Fujii", {{"saas:fleet", 2}, {"saas:quotes", 1}}},
        {"u-ken", "Ken Abe", {{"dept:12", 2}, {"cafe", 1}}},
        {"u-yui", "Yui Hara", {{"saas:quotes", 1}, {"saas:atlas", 1.5}}},
    };
    return people;
}

// Person 0 is online at polls 0 to 14 and away at 15 to 19. Person 1 runs two polls ahead, so is
// away at 13 to 17 and back at 18.
bool personOnline(int person, int poll) { return (poll + 2 * person) % kOnlineRound < kOnlineFor; }

Json feedOccupancy(int poll, qint64 nowSecs) {
    const std::vector<FeedPerson> &all = feedPeople();
    Json people = Json::array();
    // `members` counts everyone who belongs to a room, `online` only those present now. A room
    // that nobody has entered is read as 0, as operator[] on the map makes the entry.
    std::map<std::string, int> online, members;
    for (int i = 0; i < int(all.size()); ++i) {
        const FeedPerson &p = all[i];
        for (const FeedMember &m : p.rooms) ++members[m.room];
        if (!personOnline(i, poll)) continue;
        Json rooms = Json::array();
        for (const FeedMember &m : p.rooms) {
            rooms.push_back(Json{{"key", m.room}, {"weight", m.weight}});
            ++online[m.room];
        }
        Json person{{"key", p.key}, {"rooms", rooms}};
        // The field "anonymous" takes the place of the name, so a client finds one or the other.
        if (*p.name) person["name"] = p.name;
        else person["anonymous"] = true;
        if (i == 0) person["actor_uid"] = 1;
        // The second person is linked by the hash of "u:2" in hexadecimal instead of by uid. "%x"
        // writes no leading zeros, so the other side has to print its hash in the same way to find
        // a match.
        if (i == 1) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", fnv1a("u:2"));
            person["actor_key"] = hex;
        }
        people.push_back(std::move(person));
    }
    Json rooms = Json::array();
    // The seen-today number is the room's people plus one for every 20 polls, at most 5 more:
    // "dept:15" has three people and shows 5 at poll 45. The closed room is marked as not
    // available but still carries its numbers. It is compared as string_view, by its text and not
    // by the pointer.
    for (const char *key : kOccupancyRooms) {
        // Seen today: its people, and more of the others as the day goes on.
        rooms.push_back(Json{{"key", key},
                             {"available", std::string_view(key) != kClosedRoom},
                             {"online", online[key]},
                             {"today", members[key] + std::min(poll / 20, 5)}});
    }
    // In stale mode only the date of the answer moves, by 600 seconds.
    return Json{{"rooms", rooms}, {"people", people}, {"at", officeStale ? nowSecs - kStaleSecs : nowSecs}};
}

// Whole Unix seconds, from the same clock object as the map revision.
qint64 wallSecs() { return framework::Clock::I().wallMicros() / 1000000; }

// The "mapa" document of a revision: the upper floors and products of the
// demo layout. Another revision than the current one answers the current.
Json officeMapa() {
    // Reads the fixture and changes a copy of its floors, so the new name does not last beyond
    // this answer.
    const Json layout = officeLayoutDoc();
    const QString rev = officeMapRev();
    Json floors = layout.value("upper", Json::array());
    // mid(1) drops the "m", and the even revisions give the room "game:quiz" another name: "m2"
    // has it, "m3" has the fixture's own name again. So each step of the revision brings a change
    // that can be seen.
    if (rev.mid(1).toInt() % 2 == 0)
        for (Json &floor : floors)
            for (Json &room : floor["rooms"])
                if (room.value("key", "") == "game:quiz") room["name"] = "Quiz night";
    return Json{{"ok", true}, {"rev", rev.toStdString()}, {"floors", floors},
                {"products", layout.value("saasProducts", Json::array())}};
}

// The "arte" document: no looks of its own, so every character keeps the
// look its seed gives.
Json officeArte() {
    // Json::object() is written out so that the client gets {} and not null.
    return Json{{"ok", true}, {"rev", kOfficeArtRev.toStdString()}, {"agents", Json::object()}, {"uid_key", Json::object()}};
}

// The "layout" call: the office's texts ("copy") and its map ("layout"), kept
// as a fixture the office tests read too.
FakeResponse officeLayout() {
    // Sends the file as it stands, without parsing it, so both "copy" and "layout" reach the
    // client. A missing file is told as an error 500 here, whereas officeLayoutDoc() turns it into
    // an empty map.
    QFile file(testing_support::fixturePath(QStringLiteral("office/demo_layout.json")));
    if (!file.open(QIODevice::ReadOnly))
        return officeRefusal(500, "no_layout", "The demo office layout is missing.");
    return FakeResponse::text(file.readAll(), 200, "application/json");
}

// An hourly series of today up to the hour in Japan: made from its seed,
// below `top`, with the hours still to come at 0.
Json demoHours(int nowHour, int seed, int top) {
    // Hours before 7 are 0 too, as a night without work. With seed 4 and top 9, at 10 o'clock the
    // hours 7 to 10 read 2, 0, 7 and 5 and the rest 0. `top` must not be 0, as it divides. Past
    // hours depend on the seed alone, so they do not jump between polls.
    Json v = Json::array();
    for (int h = 0; h < 24; ++h)
        v.push_back(h > nowHour || h < 7 ? 0 : (h * 7 + seed * 13) % top);
    return v;
}

const char *const kSaleClients[] = {"Kobe Foods", "Sato Clinic", "Hara Logistics", "Mori Studio", "Aoba Realty"};

// What the room panel reads beside the feed: the hourly series of the VPS
// tasks, builds and reception, the day's sales, the products' figures, the
// finished tasks of the day and the players of two game rooms.
void addPanelData(Json &doc, int poll, qint64 epochSecs, qint64 nowSecs) {
    // Nine hours are added before the modulo, so 16:00 UTC gives 25 % 24 = 1, the hour in Japan.
    // At that hour each series is still all zeros.
    const int hour = int((nowSecs / 3600 + 9) % 24);
    doc["vps"]["hours"] = {{"started", demoHours(hour, 1, 7)}, {"done", demoHours(hour, 2, 6)}, {"failed", demoHours(hour, 3, 3)}};
    // Reuses the list that feedVps() made, which is why the feed has to be in the document before
    // this function runs.
    doc["vps"]["today"] = doc["vps"]["recent"];
    doc["builds"]["hours"] = {{"ok", demoHours(hour, 4, 9)}, {"fail", demoHours(hour, 5, 3)}};
    doc["reception"]["hours"] = {{"new", demoHours(hour, 6, 5)}, {"msgs", demoHours(hour, 7, 14)}};
    Json sales = Json::array();
    // Nine sales from the start, and one more every 7 polls, the same pace as the sales in
    // feedFronts(). Times are counted back from now in steps of 1500 seconds: at poll 14 there are
    // 11 sales, the oldest 16500 seconds ago and the newest 1500. They move along with the clock.
    for (int n = 0; n < 9 + poll / kSaleEvery; ++n) {
        const FeedProduct &p = kFeedProducts[n % kProducts];
        sales.push_back(Json{{"at", nowSecs - (9 + poll / kSaleEvery - n) * 1500},
                             {"amount", 1200 + (n * 370) % 2500},
                             {"product", p.name},
                             {"client", kSaleClients[n % int(std::size(kSaleClients))]},
                             {"room", std::string("saas:") + p.key}});
    }
    Json products = Json::array();
    // The figures follow from the product's place in the table, with different mixes for the plan
    // tiers: Shifts, at k = 1, has a total of 57, 29 paid, 5 on trial, none free, 1 pending and 2
    // overdue. Only "active_now" moves with the poll, between 3 and 11.
    for (int k = 0; k < kProducts; ++k) {
        const FeedProduct &p = kFeedProducts[k];
        products.push_back(Json{{"key", p.key},
                                {"total", 40 + k * 17},
                                {"active_now", 3 + (k * 5 + poll) % 9},
                                {"count", {{"paid", 20 + k * 9}, {"trial", 4 + k}, {"free", k % 2 == 0 ? 11 : 0}, {"pending", k % 3}, {"overdue", k == 1 ? 2 : 0}}},
                                {"series", {{"active", demoHours(hour, 8 + k, 12)}}},
                                {"flow", {{"n", demoHours(hour, 9 + k, 3)}}}});
    }
    // Added beside the "available" and "flash" fields that feedFronts() has already written.
    doc["fronts"]["sales"] = sales;
    doc["fronts"]["products"] = products;
    doc["fronts"]["sales_total"] = {{"flow", demoHours(hour, 10, 4)}};
    const char *const firsts[] = {"Haru", "Mio", "Sora", "Kai", "Emi"};
    Json roster = Json::array();
    // Levels run 3, 7, 11, 15, 19, and the platforms take turns, starting with Android.
    for (int i = 0; i < 5; ++i)
        roster.push_back(Json{{"first", firsts[i]}, {"level", 3 + i * 4}, {"platform", i % 2 ? "ios" : "android"}});
    // Takes the place of the empty list from v3Document(). One room reports 11 players but names
    // only five, the other is empty, so a client meets both cases.
    doc["games"]["games"] = Json::array({Json{{"key", "game:quiz"}, {"players", 11}, {"roster", roster}},
                                         Json{{"key", "game:racer"}, {"players", 0}, {"roster", Json::array()}}});
}

} // namespace

// The "v3" call: the manifest with the map and art revisions, the games and
// the office feed.
Json DemoOffice::v3Document(int poll, qint64 epochSecs, qint64 nowSecs) {
    // Apart from the map revision and the stale switch, the document follows from the arguments,
    // so the same three values give the same feed. `epochSecs` is the time of poll 0, from which
    // ends and arrivals are dated; `nowSecs` dates the occupancy and the panel's figures.
    Json doc{{"ok", true},
                {"view", "full"},
                {"manifest", {{"map_rev", officeMapRev().toStdString()}, {"art_rev", kOfficeArtRev.toStdString()}}},
                {"games", {{"games", Json::array()}}},
                {"vps", feedVps(poll, epochSecs)},
                {"builds", feedBuilds(poll, epochSecs)},
                {"reception", feedReception(poll, epochSecs)},
                {"fronts", feedFronts(poll)},
                {"occupancy", feedOccupancy(poll, nowSecs)}};
    // Comes last because it reads the recent tasks and adds fields to the parts filled in above.
    addPanelData(doc, poll, epochSecs, nowSecs);
    return doc;
}

void DemoOffice::setForbidden(bool f) { officeForbidden = f; }
void DemoOffice::setStale(bool stale) { officeStale = stale; }
void DemoOffice::setMailTicket(MailTicket kind) { officeMailTicket = kind; }

// Each option is a function-local static, so addOptions() and applyOptions() work with the same
// object, made on first use.
static const QCommandLineOption &officeForbiddenOption() {
    static const QCommandLineOption o(QStringLiteral("office-forbidden"), QStringLiteral("Refuse the live office with 403."));
    return o;
}

static const QCommandLineOption &officeMailTicketOption() {
    static const QCommandLineOption o(QStringLiteral("mail-ticket"),
                                      QStringLiteral("What the mail sign-on answers: ticket, message or none."),
                                      QStringLiteral("kind"), QStringLiteral("ticket"));
    return o;
}

static const QCommandLineOption &officeStaleOption() {
    // The help text says ten minutes, which is kStaleSecs; the two have to be changed together.
    static const QCommandLineOption o(QStringLiteral("office-stale"),
                                      QStringLiteral("Date the office's occupancy ten minutes back, so it reads as stale."));
    return o;
}

static const QCommandLineOption &officeRevOption() {
    // The default "0" means that the revision stays at "m1".
    static const QCommandLineOption o(QStringLiteral("office-rebuild-every"),
                                      QStringLiteral("Raise the office's map revision every this many minutes."),
                                      QStringLiteral("minutes"), QStringLiteral("0"));
    return o;
}

void DemoOffice::setRebuildEvery(int minutes) { officeRevMinutes = minutes; }

// Has to run before the command line is parsed, and applyOptions() after it, since the parser
// knows only the options it was given.
void DemoOffice::addOptions(QCommandLineParser &cli) {
    cli.addOption(officeForbiddenOption());
    cli.addOption(officeRevOption());
    cli.addOption(officeStaleOption());
    cli.addOption(officeMailTicketOption());
    DemoOfficeTalk::addOptions(cli);
    DemoOfficeCtl::addOptions(cli);
}

// False means that a value was wrong and the reason has been printed to stderr. The switches
// handled before that point are already set, so a caller should not carry on with them.
bool DemoOffice::applyOptions(const QCommandLineParser &cli) {
    setForbidden(cli.isSet(officeForbiddenOption()));
    setStale(cli.isSet(officeStaleOption()));
    DemoOfficeTalk::applyOptions(cli);
    DemoOfficeCtl::applyOptions(cli);
    bool minutesOk = false;
    // toInt() gives 0 for text that is not a number, and 0 is a valid setting, so only the flag
    // can tell "abc" from "0".
    const int minutes = cli.value(officeRevOption()).toInt(&minutesOk);
    if (!minutesOk || minutes < 0) {
        std::fprintf(stderr, "zelto_devserver: --office-rebuild-every takes a number of minutes\n");
        return false;
    }
    setRebuildEvery(minutes);
    // The words are matched exactly, capitals included. Without the option the parser gives its
    // default, "ticket".
    const QString word = cli.value(officeMailTicketOption());
    if (word == QLatin1String("ticket")) setMailTicket(MailTicket::Ticket);
    else if (word == QLatin1String("message")) setMailTicket(MailTicket::MessageOnly);
    else if (word == QLatin1String("none")) setMailTicket(MailTicket::Neither);
    else {
        std::fprintf(stderr, "zelto_devserver: --mail-ticket takes ticket, message or none\n");
        return false;
    }
    return true;
}

bool DemoOffice::authorized(const RecordedRequest &request) const {
    // The first test keeps an office without a token closed: otherwise a header of just "Bearer "
    // would equal the text built from the empty token.
    return !token_.isEmpty() && request.header("Authorization") == "Bearer " + token_.toUtf8();
}

std::optional<FakeResponse> DemoOffice::answer(const RecordedRequest &request) const {
    const bool office = request.path.endsWith(QLatin1String("/api/mobile/revave/v1/office_v3.php"));
    const bool mail = request.path.endsWith(QLatin1String("/api/mobile/zelto_mail.php"));
    // Badge icons come before the sign-in check and need no token. A path that is not a badge
    // falls through to the tests below.
    if (request.method == QLatin1String("GET"))
        if (auto badge = officeBadge(request)) return badge;
    // No answer tells the caller that the request is not for the office; from here on each path
    // ends in an answer.
    if (!office && !mail) return std::nullopt;
    // Stands before the forbidden switch, so a request without a valid token gets 401 and not 403,
    // even with --office-forbidden.
    if (!authorized(request)) return officeRefusal(401, "unauthorized", "Sign in first.");
    if (office) {
        if (officeForbidden) return officeRefusal(403, "forbidden", "The office is not open to this account.");
        const QString lang = request.queryValue(QStringLiteral("screen_lang"));
        // Talk and control get the first look at the call. They have to stay above the general
        // POST answer, which would otherwise take their POST requests and report success without
        // doing anything.
        if (auto talk = DemoOfficeTalk::answer(request, request.queryValue(QStringLiteral("call")), lang)) return talk;
        if (auto ctl = DemoOfficeCtl::answer(request, request.queryValue(QStringLiteral("call")))) return ctl;
        // Any other POST is told "ok" with the name of its call, and nothing is stored.
        if (request.method == QLatin1String("POST"))
            return FakeResponse::json(Json{{"ok", true}, {"call", request.queryValue(QStringLiteral("call")).toStdString()}});
        const QString call = request.queryValue(QStringLiteral("call"));
        if (call == QLatin1String("layout"))
            return officeLayout();
        if (call == QLatin1String("live")) {
            // The answer is built before the counter moves, so the stage and the event keys inside
            // it come from the same poll number, and the first answer is stage 0.
            const Json live = officeLive(officeStage());
            ++officePolls;
            return FakeResponse::json(live);
        }
        // Reads the stage without moving it, so the world can be asked for at any time without
        // upsetting the course of "live".
        if (call == QLatin1String("world"))
            return FakeResponse::json(officeWorld(officeStage()));
        if (call == QLatin1String("access")) return FakeResponse::json(officeAccess(lang));
        if (call == QLatin1String("v3")) {
            // Set at the first "v3" call and kept, so poll 0 falls on the epoch and dates worked
            // out from it do not shift between answers.
            static const qint64 epoch = wallSecs();
            // The counter is shared by all callers and moves by one per request, whatever the time
            // between them. Two clients polling at once therefore move the feed on twice as fast,
            // while its dates still count 5 seconds a poll.
            return FakeResponse::json(v3Document(officeFeedPolls++, epoch, wallSecs()));
        }
        if (call == QLatin1String("mapa")) return FakeResponse::json(officeMapa());
        if (call == QLatin1String("arte")) return FakeResponse::json(officeArte());
        return officeRefusal(400, "unknown_call", "Which call?");
    }
    // A request without a JSON body gives an empty action and so ends in the refusal below.
    const std::string action = request.json ? request.json->value("action", std::string()) : std::string();
    if (request.method != QLatin1String("POST") || action != "webmail_ticket")
        return officeRefusal(400, "unknown_action", "Which action?");
    switch (officeMailTicket) {
    case MailTicket::Ticket:
        // A new random 64-bit number in hexadecimal for each request; it is not kept here.
        return FakeResponse::json(
            Json{{"ok", true}, {"ott", "demo-ott-" + QString::number(QRandomGenerator::system()->generate64(), 16).toStdString()}});
    case MailTicket::MessageOnly:
        return FakeResponse::json(Json{{"ok", false}, {"message", "Mail is not enabled for this account."}});
    // Leaves the switch for the bare {"ok": false} below, with neither a ticket nor a message, so
    // the client has to find its own words.
    case MailTicket::Neither:
        break;
    }
    return FakeResponse::json(Json{{"ok", false}});
}

} // namespace devserver
