#!/usr/bin/env python3
"""Checks that the text-table generator refuses tables whose key sets differ
from the layout: each case copies data/, breaks one table and expects the
generator to stop with a message naming the file; the untouched copy must pass."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "gen_text_tables.py")


def edit(path, fn):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    fn(data)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False)


def first_key(path):
    with open(path, encoding="utf-8") as f:
        return next(iter(json.load(f)))


CASES = [
    ("zh gains the subtitle it must lack", "s/zh.json", lambda d: d.__setitem__("splash_subtitle", "副标题")),
    ("pt loses a key", "s/pt.json", lambda d: d.pop("common_ok")),
    ("tl gains a key the extra w tables lack", "w/tl.json", lambda d: d.__setitem__("typing_many", "{n} nagta-type…")),
    ("es loses a w key", "w/es.json", lambda d: d.pop("tab_chats")),
    ("an unknown key", "w/en.json", lambda d: d.__setitem__("no_such_key", "x")),
    ("a text table one entry short", "texts/vi.json", lambda d: d.pop(next(iter(d)))),
    ("an empty text", "s/ja.json", lambda d: d.__setitem__("common_ok", "")),
    ("a group with another key set", "groups/es.json", lambda d: d["notes"].pop(next(iter(d["notes"])))),
]

# The mail kit's tables (gen_text_tables.py --mail).
MAIL_CASES = [
    ("English loses a general key", "mail/general/en.json", lambda d: d.pop("acc_add")),
    ("a kit table lacks a language's text", "mail/kit/vi.json", lambda d: d.pop("kit_undo")),
    ("a translation of a key no table has", "mail/general/ja.json", lambda d: d.__setitem__("no_such_key", "x")),
    ("a translation loses its placeholder", "mail/q5/pt.json", lambda d: d.__setitem__("q5_att_saved", "Salvo")),
    ("the layout's count differs", "mail/layout.json", lambda d: d["tables"][4].__setitem__("count", 20)),
    ("the machine table loses a Spanish text", "mail/machine/es.json", lambda d: d.pop("folder_inbox")),
    ("Filipino loses an app text", "mail/app/fil.json", lambda d: d.pop("app_retry")),
]


def run(data_dir, out, mail=False):
    return subprocess.run([sys.executable, GEN] + (["--mail"] if mail else []) + [data_dir, out],
                          capture_output=True, text=True)


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.cpp")
        for mail in (False, True):
            clean = run(HERE, out, mail)
            if clean.returncode != 0:
                print("the tables as they stand are refused:\n" + clean.stderr)
                return 1
        for name, rel, fn, mail in [c + (False,) for c in CASES] + [c + (True,) for c in MAIL_CASES]:
            copy = os.path.join(tmp, "data")
            shutil.rmtree(copy, ignore_errors=True)
            shutil.copytree(os.path.join(HERE, "l10n"), os.path.join(copy, "l10n"))
            edit(os.path.join(copy, "l10n", rel), fn)
            r = run(copy, out + ".bad", mail)
            if r.returncode == 0 or rel not in r.stderr:
                print(f"not refused: {name} (exit {r.returncode}) {r.stderr}")
                failures += 1
            if os.path.exists(out + ".bad"):
                print(f"output written although refused: {name}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
