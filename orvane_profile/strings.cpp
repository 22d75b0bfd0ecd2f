/*
 * Holds the interface texts in four languages and finds the right one by key. A lookup goes
 * through t(): index() leads from the key to its row, column() from the language to the place
 * within the row, and the placeholders are filled last. Gaps never stop the screen: an unknown key
 * stands for itself, and an unknown language or an empty text falls back to Japanese. The order of
 * the languages is shared by the rows and kLanguages and has to stay the same in both.
 */
#include "orvane_profile/strings.h"

#include <QHash>

namespace orvane_profile {

namespace {

// One row per key: Japanese, Portuguese, English, Filipino.
struct TextRow {
    // Plain ASCII: index() decodes it as Latin-1 while t() decodes the caller's key as UTF-8, and
    // the two agree only for ASCII.
    const char *key;
    // In the order of kLanguages. The first text must be there, since t() falls back to it; a row
    // written with fewer than four gets null pointers for the rest, which t() treats like empty
    // texts.
    const char *texts[4];
};

// The single source of the texts. Placeholders such as {n} and {d} are filled by name, so a
// translation may move them within the sentence but must keep the names that the caller passes.
// The names after "st_" are the wire names of ProfileStatus, so a new status needs a row here. The
// literals are read as UTF-8, which the file's encoding and the compiler's settings have to match.
// Keys must be unique: of two equal ones, the later row would replace the earlier in index().
const TextRow kTexts[] = {
    {"purpose_default",
     {"登録された情報と書類は、業務の手配・安全管理・お支払いのためだけに使い、会社の担当者だけが確認します。",
      "Seus dados e documentos são usados só para organizar o trabalho, manter a segurança de todos e fazer seus pagamentos, e só os responsáveis da empresa podem vê-los.",
      "Your details and documents are used only to arrange work, keep everyone safe and pay you, and only the company staff in charge can see them.",
      "Ang iyong detalye at dokumento ay ginagamit lamang para sa pag-aayos ng trabaho, kaligtasan ng lahat at pagbabayad sa iyo, at ang mga tauhan lang ng kumpanya na may hawak nito ang makakakita."}},
    {"consent", {"上記の利用目的に同意します", "Concordo com a finalidade acima", "I agree to the purpose above", "Sumasang-ayon ako sa layuning nasa itaas"}},
    {"consent_needed",
     {"保存するには利用目的への同意が必要です。", "Para salvar, é preciso concordar com a finalidade.",
      "Please agree to the purpose before saving.", "Pakisang-ayunan muna ang layunin bago mag-save."}},
    {"sec_personal", {"基本情報", "Dados pessoais", "Personal details", "Personal na detalye"}},
    {"sec_photos", {"写真", "Fotos", "Photos", "Mga larawan"}},
    {"sec_docs", {"書類", "Documentos", "Documents", "Mga dokumento"}},
    {"save", {"保存", "Salvar", "Save", "I-save"}},
    {"saved", {"保存しました", "Salvo", "Saved", "Na-save"}},
    {"retry", {"再試行", "Tentar de novo", "Try again", "Subukan muli"}},
    {"error",
     {"エラーが発生しました。もう一度お試しください。", "Algo deu errado. Tente de novo.", "Something went wrong. Please try again.",
      "May nangyaring mali. Pakisubukan muli."}},
    {"offline",
     {"通信できません。電波の良い場所でもう一度お試しください。", "Sem conexão. Tente de novo onde houver sinal.",
      "No connection. Please try again where you have signal.", "Walang koneksyon. Subukan muli kung saan may signal."}},
    {"required", {"必須", "Obrigatório", "Required", "Kailangan"}},
    {"optional", {"任意", "Opcional", "Optional", "Opsyonal"}},
    {"missing_count", {"あと {n} 件で完了", "Faltam {n} itens", "{n} items left", "{n} pa ang kulang"}},
    {"missing_one", {"あと 1 件で完了", "Falta 1 item", "1 item left", "1 na lang ang kulang"}},
    {"complete", {"すべて登録済みです", "Tudo registrado", "Everything is registered", "Kumpleto na ang lahat"}},
    {"source_revave",
     {"この情報は会社の社員台帳と同じものです。ここで変更すると台帳も更新されます。",
      "Estes são os mesmos dados do seu cadastro de funcionário na empresa. Mudanças aqui atualizam esse cadastro.",
      "These are the same details as your company employee record. Changes here update that record.",
      "Ito rin ang detalye sa iyong employee record sa kumpanya. Ang pagbabago rito ay mag-a-update sa record na iyon."}},
    {"read_only",
     {"この情報は会社が管理しています。変更は担当者にご連絡ください。",
      "A empresa gerencia estes dados. Para mudá-los, fale com o responsável.",
      "Your company manages these details. Please contact the person in charge to change them.",
      "Ang kumpanya ang namamahala sa mga detalyeng ito. Makipag-ugnayan sa namamahala para baguhin."}},
    {"postal_search", {"住所を検索", "Buscar endereço", "Find address", "Hanapin ang address"}},
    {"postal_hint",
     {"郵便番号（7桁）を入れると住所を自動入力します", "Digite o CEP japonês de 7 dígitos para preencher o endereço",
      "Enter the 7-digit postal code to fill in the address", "Ilagay ang 7-digit na postal code para mapunan ang address"}},
    {"postal_none",
     {"この郵便番号の住所が見つかりませんでした", "Nenhum endereço encontrado para este código postal",
      "No address found for this postal code", "Walang nahanap na address para sa postal code na ito"}},
    {"postal_pick", {"住所を選んでください", "Escolha o endereço", "Choose the address", "Piliin ang address"}},
    {"take_photo", {"撮影する", "Tirar foto", "Take photo", "Kumuha ng larawan"}},
    {"from_gallery", {"ギャラリーから選ぶ", "Escolher da galeria", "Choose from gallery", "Pumili sa gallery"}},
    {"retake", {"撮り直す", "Tirar de novo", "Retake", "Kunan muli"}},
    {"use_photo", {"この写真を使う", "Usar esta foto", "Use this photo", "Gamitin ang larawang ito"}},
    {"uploading", {"送信中…", "Enviando…", "Sending…", "Ipinapadala…"}},
    {"reading", {"書類を読み取っています…", "Lendo o documento…", "Reading the document…", "Binabasa ang dokumento…"}},
    {"ocr_done",
     {"読み取りました。内容を確認して、違うところは直してください。", "Lemos o documento. Confira e corrija o que estiver diferente.",
      "We read the document. Check it and fix anything that is different.",
      "Nabasa na ang dokumento. Suriin ito at itama ang anumang naiiba."}},
    {"ocr_empty",
     {"自動で読み取れませんでした。手で入力してください。", "Não conseguimos ler automaticamente. Digite os dados.",
      "We could not read it automatically. Please type it in.", "Hindi ito awtomatikong nabasa. Paki-type na lang."}},
    {"confirm_send", {"確認して提出", "Conferir e enviar", "Check and submit", "Suriin at isumite"}},
    {"sent_review",
     {"提出しました。会社の確認をお待ちください。", "Enviado. A empresa vai conferir.", "Submitted. Your company will review it.",
      "Naisumite na. Susuriin ito ng iyong kumpanya."}},
    {"guide_face",
     {"顔を枠の中に合わせ、正面を向いて撮影してください。帽子・マスク・サングラスは外してください。",
      "Encaixe o rosto no contorno, olhando para a frente. Tire boné, máscara e óculos escuros.",
      "Fit your face in the outline, facing forward. Remove cap, mask and sunglasses.",
      "Ilagay ang mukha sa loob ng guhit, nakaharap nang diretso. Alisin ang cap, mask at sunglasses."}},
    {"guide_body",
     {"頭から足まで全身が枠に入るように、少し離れて撮影してください。",
      "Afaste-se até o corpo inteiro, da cabeça aos pés, caber no contorno.",
      "Step back until your whole body, head to feet, fits in the outline.",
      "Umatras hanggang magkasya ang buong katawan, ulo hanggang paa, sa guhit."}},
    {"guide_card",
     {"書類を枠いっぱいに合わせ、光の反射がないように撮影してください。",
      "Encaixe o documento no quadro, sem reflexo de luz.", "Fit the document in the frame, with no light glare.",
      "Ilagay ang dokumento sa frame, walang silaw ng ilaw."}},
    {"guide_mynumber",
     {"マイナンバーカードは「表面」だけ撮影してください。裏面（個人番号）は撮影しないでください。",
      "Fotografe só a FRENTE do cartão My Number. Não fotografe o verso (o número).",
      "Take a photo of the FRONT of the My Number card only. Do not photograph the back (the number).",
      "Kunan lamang ang HARAP ng My Number card. Huwag kunan ang likod (ang numero)."}},
    {"mynumber_masked",
     {"個人番号は保存しません（下4桁以外は隠します）", "O My Number não é guardado (só os 4 últimos dígitos aparecem)",
      "Your My Number is not stored (only the last 4 digits are shown)",
      "Hindi itinatago ang iyong My Number (ang huling 4 na digit lang ang makikita)"}},
    {"expiring", {"有効期限まであと {n} 日", "Vence em {n} dias", "Expires in {n} days", "Mag-e-expire sa loob ng {n} araw"}},
    {"expired_on", {"有効期限切れ（{d}）", "Vencido ({d})", "Expired ({d})", "Expired na ({d})"}},
    {"no_photo", {"未登録", "Sem foto", "No photo", "Walang larawan"}},
    {"tap_to_add", {"タップして登録", "Toque para adicionar", "Tap to add", "I-tap para magdagdag"}},
    {"review_note", {"会社からのコメント", "Comentário da empresa", "Comment from your company", "Komento ng iyong kumpanya"}},
    {"doc_files", {"提出された画像", "Imagens enviadas", "Submitted images", "Mga naisumiteng larawan"}},
    {"date_hint", {"例：2028-05-31", "ex.: 2028-05-31", "e.g. 2028-05-31", "hal. 2028-05-31"}},
    {"st_incomplete", {"未完了", "Incompleto", "Incomplete", "Hindi kumpleto"}},
    {"st_in_review", {"確認中", "Em análise", "Under review", "Sinusuri"}},
    {"st_approved", {"承認済み", "Aprovado", "Approved", "Aprubado"}},
    {"st_expired", {"期限切れ", "Vencido", "Expired", "Expired"}},
    {"st_rejected", {"差し戻し", "Devolvido", "Sent back", "Ibinalik"}},
    {"st_missing", {"未提出", "Não enviado", "Not submitted", "Hindi naisumite"}},
    {"side_front", {"表面", "Frente", "Front", "Harap"}},
    {"side_back", {"裏面", "Verso", "Back", "Likod"}},
    {"ph_face", {"顔写真", "Foto do rosto", "Face photo", "Larawan ng mukha"}},
    {"ph_body", {"全身写真", "Foto de corpo inteiro", "Full-body photo", "Larawan ng buong katawan"}},
    {"f_name_kanji", {"氏名（漢字）", "Nome (kanji)", "Name (kanji)", "Pangalan (kanji)"}},
    {"f_name_kana", {"氏名（フリガナ）", "Nome (katakana)", "Name (katakana)", "Pangalan (katakana)"}},
    {"f_birth_date", {"生年月日", "Data de nascimento", "Date of birth", "Petsa ng kapanganakan"}},
    {"f_phone", {"電話番号", "Telefone", "Phone", "Telepono"}},
    {"f_postal_code", {"郵便番号", "Código postal", "Postal code", "Postal code"}},
    {"f_address", {"住所", "Endereço", "Address", "Address"}},
    {"f_emergency_name", {"緊急連絡先（氏名）", "Contato de emergência (nome)", "Emergency contact (name)", "Emergency contact (pangalan)"}},
    {"f_emergency_phone", {"緊急連絡先（電話）", "Contato de emergência (telefone)", "Emergency contact (phone)", "Emergency contact (telepono)"}},
    {"f_emergency_relation", {"緊急連絡先（続柄）", "Contato de emergência (parentesco)", "Emergency contact (relation)", "Emergency contact (kaugnayan)"}},
    {"f_nationality", {"国籍", "Nacionalidade", "Nationality", "Nasyonalidad"}},
    {"f_number", {"番号", "Número", "Number", "Numero"}},
    {"f_name", {"氏名", "Nome", "Name", "Pangalan"}},
    {"f_expires_on", {"有効期限", "Validade", "Expiry date", "Petsa ng pag-expire"}},
    {"f_issued_on", {"交付日", "Data de emissão", "Issue date", "Petsa ng pag-isyu"}},
    {"f_license_class", {"免許の種類", "Categoria da habilitação", "License class", "Uri ng lisensya"}},
    {"f_conditions", {"条件等", "Condições (ex.: óculos)", "Conditions (e.g. glasses)", "Kondisyon (hal. salamin)"}},
    {"f_plate_number", {"登録番号（ナンバー）", "Placa", "Plate number", "Plate number"}},
    {"f_vehicle_model", {"車名・型式", "Modelo do veículo", "Vehicle model", "Modelo ng sasakyan"}},
    {"f_owner_name", {"所有者の氏名", "Nome do proprietário", "Owner's name", "Pangalan ng may-ari"}},
    {"f_user_name", {"使用者の氏名", "Nome do usuário", "User's name", "Pangalan ng gumagamit"}},
    {"f_chassis_number", {"車台番号", "Número do chassi", "Chassis number", "Chassis number"}},
    {"f_insurer", {"保険会社", "Seguradora", "Insurer", "Insurer"}},
    {"f_policy_number", {"証券番号", "Número da apólice", "Policy number", "Policy number"}},
    {"f_starts_on", {"保険期間の開始日", "Início da vigência", "Start date", "Petsa ng pagsisimula"}},
    {"f_status_of_residence", {"在留資格", "Status de residência", "Status of residence", "Status of residence"}},
    {"f_work_restriction", {"就労制限の有無", "Restrição de trabalho", "Work restriction", "Limitasyon sa trabaho"}},
    {"f_my_number_masked", {"個人番号（保存しません）", "My Number (não é guardado)", "My Number (not stored)", "My Number (hindi itinatago)"}},
    {"f_bank_name", {"銀行名", "Banco", "Bank name", "Pangalan ng bangko"}},
    {"f_branch_name", {"支店名", "Agência", "Branch name", "Sangay"}},
    {"f_account_type", {"口座種別", "Tipo de conta", "Account type", "Uri ng account"}},
    {"f_account_number", {"口座番号", "Número da conta", "Account number", "Account number"}},
    {"f_account_holder", {"口座名義（カナ）", "Titular da conta (katakana)", "Account holder (katakana)", "May-ari ng account (katakana)"}},
    {"d_drivers_license", {"運転免許証", "Carteira de motorista", "Driver's license", "Lisensya sa pagmamaneho"}},
    {"d_vehicle_inspection", {"車検証", "Certificado de inspeção veicular (車検証)", "Vehicle inspection certificate (車検証)", "Sertipiko ng inspeksyon ng sasakyan (車検証)"}},
    {"d_insurance_jibaiseki", {"自賠責保険証明書", "Seguro obrigatório (自賠責)", "Compulsory insurance (自賠責)", "Compulsory insurance (自賠責)"}},
    {"d_insurance_voluntary", {"任意保険証券", "Seguro voluntário (任意保険)", "Voluntary insurance (任意保険)", "Voluntary insurance (任意保険)"}},
    {"d_residence_card", {"在留カード", "Cartão de residente (在留カード)", "Residence card (在留カード)", "Residence card (在留カード)"}},
    {"d_my_number_card", {"マイナンバーカード", "Cartão My Number", "My Number card", "My Number card"}},
    {"d_bank_account", {"振込口座（通帳・キャッシュカード）", "Conta para pagamento (caderneta/cartão)", "Payment account (passbook/cash card)", "Account para sa bayad (passbook/cash card)"}},
};

// The position of a code here is its column in TextRow::texts. A further language needs an entry
// here, a larger texts array, a text in the rows and a higher bound in column(), all in the same
// order.
const char *const kLanguages[] = {"ja", "pt", "en", "tl"};

// Gives the place of a language within a row: "ja" is 0, "pt" 1, "en" 2 and "tl" 3. The comparison
// is exact, so "PT" or "fil" would not be found; bringing codes into this form is the work of
// _norm().
int column(const QString &lang) {
    for (int i = 0; i < 4; ++i)
        if (lang == QLatin1String(kLanguages[i])) return i;
    // An unknown code gets the Japanese column, the same fallback as in _norm(), so the result is
    // a valid index for any input.
    return 0;
}

// Gives the table from key to row, so that a lookup need not walk through kTexts, which matters
// because a redraw of the screen asks for many texts.
const QHash<QString, const TextRow *> &index() {
    // Built once, on the first call, by the lambda that is run on the spot; C++ makes the
    // initialization of such a static safe even when several threads come first together. Later
    // calls return the same table.
    static const QHash<QString, const TextRow *> rows = [] {
        QHash<QString, const TextRow *> out;
        // Stores the address of the row and not a copy. The loop variable has to be a reference
        // for that: taken by value, each address would point to a temporary that is gone after its
        // turn. kTexts itself lives as long as the program.
        for (const TextRow &row : kTexts) out.insert(QString::fromLatin1(row.key), &row);
        return out;
    }();
    return rows;
}

} // namespace

// Brings a language code into one of the four forms that column() knows. "FIL" becomes "tl", "JP"
// becomes "ja" and "EN" becomes "en". Only whole codes match: "pt-BR" turns into "pt-br", equals
// none of them and gives "ja", as does an empty code.
QString ProfileStrings::_norm(const QString &code) {
    const QString c = code.toLower();
    // Filipino goes by two codes, "fil" and the older "tl" of Tagalog; the table knows it under
    // the second.
    if (c == u"fil" || c == u"tl") return QStringLiteral("tl");
    // "jp" is the code of the country and not of the language, but it is accepted for Japanese.
    if (c == u"jp") return QStringLiteral("ja");
    // Compared with the lower-case form, which is also what is returned, so the caller's capitals
    // do not get through.
    for (const char *lang : kLanguages)
        if (c == QLatin1String(lang)) return c;
    return QStringLiteral("ja");
}

// Lets callers pass a plain literal, or a choice between two, without wrapping it in a QString;
// the work is done by the overload below.
QString ProfileStrings::t(const char *key, const std::map<QString, QString> &params) const {
    return t(QString::fromUtf8(key), params);
}

// Gives the text of a key in the current language with the placeholders filled in. Nothing here
// fails: each missing piece has a substitute, so a forgotten row shows up on the screen as its
// bare key.
QString ProfileStrings::t(const QString &key, const std::map<QString, QString> &params) const {
    // value() gives a null pointer for a key that the table does not have and, unlike operator[],
    // adds no entry.
    const TextRow *row = index().value(key);
    QString text = key;
    if (row) {
        const char *chosen = row->texts[column(lang_)];
        // A null or empty translation gives way to the Japanese text, so a row may be added before
        // it is fully translated.
        text = QString::fromUtf8(chosen && *chosen ? chosen : row->texts[0]);
    }
    // Replaces each occurrence of the name in braces: "{n} items left" with n = "3" becomes "3
    // items left". A parameter that the text does not mention has no effect, and a placeholder
    // without a parameter stays visible, braces included.
    for (const auto &[name, value] : params) text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}

} // namespace orvane_profile
