#!/usr/bin/env python3
"""Turns the text tables of data/l10n/ into one C++ source of constant arrays.

Usage: gen_text_tables.py DATA_DIR OUTPUT.cpp
       gen_text_tables.py --mail DATA_DIR OUTPUT.cpp   (the mail kit's tables, l10n/mail/)

The key sets are checked against data/l10n/layout.json before anything is
written: a table with a key too many or too few, a wrong count or a text that
is not a string stops the build with a message naming the file and the keys.
"""

import json
import os
import re
import sys

LANGS = ["pt", "ja", "en", "tl", "zh", "vi", "es"]
EXTRA = ["tl", "zh", "vi", "es"]

errors = []


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        errors.append(f"{path}: {e}")
        return {}


def check_texts(path, table):
    if not isinstance(table, dict):
        errors.append(f"{path}: not an object")
        return {}
    for k, v in table.items():
        if not isinstance(v, str) or v == "":
            errors.append(f"{path}: {k!r} is not a non-empty text")
    return table


def check_keys(path, have, want):
    have, want = set(have), set(want)
    if have != want:
        extra = sorted(have - want)
        missing = sorted(want - have)
        errors.append(f"{path}: key set differs; missing {missing[:10]}{' ...' if len(missing) > 10 else ''}"
                      f" ({len(missing)}), unexpected {extra[:10]}{' ...' if len(extra) > 10 else ''} ({len(extra)})")


def c_str(text):
    if text is None:
        return "nullptr"
    out = ['"']
    for ch in text:
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20:
            out.append('\\%03o' % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def array(name, values):
    body = ",\n".join(c_str(v) for v in values)
    return f"const char *const {name}[] = {{\n{body}}};\n"


MAIL_LANGS = ["ja", "pt", "en", "fil", "zh", "vi", "es"]
PLACEHOLDER = re.compile(r"\{[a-z0-9_]+\}")


def mail_main(data_dir, out_path):
    """The mail kit's six tables: the key list and count of each table are
    fixed by l10n/mail/layout.json; the languages listed as complete must hold
    every key, the others a subset (their missing texts show in English); a
    translation must keep the English text's placeholders."""
    base = os.path.join(data_dir, "l10n", "mail")
    layout = load(os.path.join(base, "layout.json"))
    tables = layout.get("tables", []) if isinstance(layout, dict) else []
    keys_by_name = {}
    parts = []
    english = {}
    for t in tables:
        name = t["name"]
        if "keys_of" in t:
            keys = [k for other in t["keys_of"] for k in keys_by_name.get(other, [])]
        else:
            keys = t["keys"]
            if len(keys) != t["count"] or len(set(keys)) != len(keys):
                errors.append(f"{os.path.join(base, 'layout.json')} [{name}]: {len(keys)} keys ({len(set(keys))} distinct), expected {t['count']}")
        keys_by_name[name] = keys
        cols = {}
        for lang in t["langs"]:
            path = os.path.join(base, name, lang + ".json")
            table = check_texts(path, load(path))
            if lang in t["complete"]:
                check_keys(path, table.keys(), keys)
            else:
                unknown = sorted(set(table) - set(keys))
                if unknown:
                    errors.append(f"{path}: keys outside the table {unknown[:10]} ({len(unknown)})")
            cols[lang] = table
        if "en" in cols:
            english.update(cols["en"])
        for lang, table in cols.items():
            if lang == "en":
                continue
            for k, v in table.items():
                want = english.get(k)
                if isinstance(v, str) and want is not None and \
                        sorted(PLACEHOLDER.findall(v)) != sorted(PLACEHOLDER.findall(want)):
                    errors.append(f"{os.path.join(base, name, lang + '.json')}: {k!r} has placeholders "
                                  f"{sorted(PLACEHOLDER.findall(v))}, English {sorted(PLACEHOLDER.findall(want))}")
        cname = "k" + name.capitalize()
        parts.append(array(cname + "Keys", keys))
        refs = []
        for lang in MAIL_LANGS:
            if lang in cols:
                parts.append(array(f"{cname}_{lang}", [cols[lang].get(k) for k in keys]))
                refs.append(f"{cname}_{lang}")
            else:
                refs.append("nullptr")
        parts.append(f"const MailTable {cname} = {{{c_str(name)}, {len(keys)}, {cname}Keys, {{{', '.join(refs)}}}}};\n")
    if errors:
        for e in errors:
            print("mail text tables: " + e, file=sys.stderr)
        sys.exit(1)
    names = ", ".join("&k" + t["name"].capitalize() for t in tables)
    parts.append(f"const MailTable *const kMailTables[] = {{{names}}};\n"
                 f"const int kMailTableCount = {len(tables)};\n")
    src = ("// Generated from data/l10n/mail by data/gen_text_tables.py. Do not edit.\n"
           "#include \"ormail_kit/src/l10n/text_tables.h\"\n\n"
           "namespace ormail_kit::l10n {\n\n" + "\n".join(parts) + "\n} // namespace ormail_kit::l10n\n")
    tmp = out_path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(src)
    os.replace(tmp, out_path)


def main():
    if sys.argv[1] == "--mail":
        mail_main(sys.argv[2], sys.argv[3])
        return
    data_dir, out_path = sys.argv[1], sys.argv[2]
    base = os.path.join(data_dir, "l10n")
    layout = load(os.path.join(base, "layout.json"))
    parts = []

    # Keyed families: one file per language, missing keys per language fixed by the layout.
    for family, name in (("s", "S"), ("w", "W")):
        keys = layout[family]["keys"]
        missing = layout[family].get("missing", {})
        cols = []
        for lang in LANGS:
            path = os.path.join(base, family, lang + ".json")
            table = check_texts(path, load(path))
            want = [k for k in keys if k not in missing.get(lang, [])]
            check_keys(path, table.keys(), want)
            cols.append([table.get(k) for k in keys])
        parts.append(array(f"k{name}Keys", keys))
        for lang, col in zip(LANGS, cols):
            parts.append(array(f"k{name}_{lang}", col))
        parts.append(f"const KeyedTable k{name}Table = {{{len(keys)}, k{name}Keys, "
                     f"{{{', '.join(f'k{name}_{lang}' for lang in LANGS)}}}}};\n")

    # Plural forms: one file per language, each key maps to {"one", "other"}.
    plural_keys = layout["plurals"]["keys"]
    rows = []
    for lang in LANGS:
        path = os.path.join(base, "plurals", lang + ".json")
        table = load(path)
        check_keys(path, table.keys(), plural_keys)
        forms = table.get("outbox_pending", {})
        if not isinstance(forms, dict) or not set(forms) <= {"one", "other"} or not forms:
            errors.append(f"{path}: forms must be a non-empty object of \"one\"/\"other\"")
            forms = {}
        rows.append(f"{{{c_str(forms.get('one'))}, {c_str(forms.get('other'))}}}")
    parts.append("const PluralForms kOutboxPending[] = {\n" + ",\n".join(rows) + "};\n")

    # Call history: one file, every key with all seven languages.
    path = os.path.join(base, "call_history.json")
    ch = load(path)
    if len(ch) != layout["call_history"]:
        errors.append(f"{path}: {len(ch)} keys, expected {layout['call_history']}")
    ch_keys = list(ch.keys())
    for k, forms in ch.items():
        check_keys(f"{path} [{k}]", forms.keys(), LANGS)
        check_texts(f"{path} [{k}]", forms)
    parts.append(array("kChKeys", ch_keys))
    for lang in LANGS:
        parts.append(array(f"kCh_{lang}", [ch[k].get(lang) for k in ch_keys]))
    parts.append(f"const KeyedTable kCallHistoryTable = {{{len(ch_keys)}, kChKeys, "
                 f"{{{', '.join(f'kCh_{lang}' for lang in LANGS)}}}}};\n")

    # English-keyed tables of the extra languages: the same English texts in every language.
    def pairs(name, label, tables_for, count):
        ref = None
        cols = []
        for lang in EXTRA:
            path, table = tables_for(lang)
            check_texts(path, table)
            if len(table) != count:
                errors.append(f"{path}: {len(table)} entries in {label}, expected {count}")
            if ref is None:
                ref = list(table.keys())
            else:
                check_keys(f"{path} ({label})", table.keys(), ref)
            cols.append(table)
        ref = ref or []
        parts.append(array(f"k{name}En", ref))
        for lang, table in zip(EXTRA, cols):
            parts.append(array(f"k{name}_{lang}", [table.get(k) for k in ref]))
        parts.append(f"const EnglishKeyed k{name} = {{{len(ref)}, k{name}En, "
                     f"{{{', '.join(f'k{name}_{lang}' for lang in EXTRA)}}}}};\n")

    group_files = {lang: load(os.path.join(base, "groups", lang + ".json")) for lang in EXTRA}
    group_names = []
    for gname, count in layout["groups"]:
        cname = "Group" + "".join(p.capitalize() for p in gname.split("_"))
        group_names.append("k" + cname)

        def from_group(lang, gname=gname):
            path = os.path.join(base, "groups", lang + ".json")
            return f"{path} [{gname}]", group_files[lang].get(gname, {})

        pairs(cname, f"group {gname}", from_group, count)
    for lang in EXTRA:
        check_keys(os.path.join(base, "groups", lang + ".json"), group_files[lang].keys(),
                   [g for g, _ in layout["groups"]])
    parts.append("const EnglishKeyed *const kGroups[] = {" + ", ".join("&" + n for n in group_names) + "};\n")

    def file_table(folder):
        def get(lang):
            path = os.path.join(base, folder, lang + ".json")
            return path, load(path)
        return get

    pairs("Texts", "texts", file_table("texts"), layout["texts"])
    pairs("Molds", "molds", file_table("molds"), layout["molds"])

    if errors:
        for e in errors:
            print("text tables: " + e, file=sys.stderr)
        sys.exit(1)

    src = ("// Generated from data/l10n by data/gen_text_tables.py. Do not edit.\n"
           "#include \"zelto/l10n/text_tables.h\"\n\n"
           "namespace zelto::l10n::tables {\n\n" + "\n".join(parts) + "\n} // namespace zelto::l10n::tables\n")
    tmp = out_path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(src)
    os.replace(tmp, out_path)


if __name__ == "__main__":
    main()
