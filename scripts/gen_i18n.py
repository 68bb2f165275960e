#!/usr/bin/env python3
"""Turns po/*.po into the constant translation tables of i18n_data.

The template po/dustwren.pot lists the keys (the English texts); their number is whatever the
template holds. Every language of the table below needs po/<code>.po with a non-empty
translation of every key, holding as many "%s" as the key and no other conversion. Keys come
out in strcmp (byte) order, as the binary search needs them.

Plural forms. A text that puts a number before a noun keeps its ordinary entry (what tr()
returns) and has a second entry of the same msgid under the context "plural", in the gettext
way:

    msgctxt "plural"
    msgid "%s item selected"
    msgid_plural "%s items selected"
    msgstr[0] "..."
    msgstr[1] "..."

The msgid is the English singular and the template's msgid_plural the English plural: English
has no catalogue of its own, its rule is n != 1 and its two forms are these two texts (the same
text twice where English reads alike for every number).
The template decides which keys have such an entry; every catalogue then gives each of them
exactly as many forms as its Plural-Forms header's rule has, each form with the key's "%s".
The header's expression is parsed (never evaluated as code) and must give the same form as the
standard rule of its language for every number tried; the tables carry that rule's id and the
engine implements the few rules itself.

Anything else stops the build with a message naming the file, the key and the fault.
"""
import argparse
import os
import re
import sys


def _east_slavic(n):
    if n % 10 == 1 and n % 100 != 11:
        return 0
    return 1 if 2 <= n % 10 <= 4 and (n % 100 < 10 or n % 100 >= 20) else 2


def _polish(n):
    if n == 1:
        return 0
    return 1 if 2 <= n % 10 <= 4 and (n % 100 < 10 or n % 100 >= 20) else 2


def _czech(n):
    return 0 if n == 1 else 1 if 2 <= n <= 4 else 2


def _romanian(n):
    return 0 if n == 1 else 1 if n == 0 or 0 < n % 100 < 20 else 2


def _arabic(n):
    if n <= 2:
        return n
    return 3 if 3 <= n % 100 <= 10 else 4 if n % 100 >= 11 else 5


# The standard plural rules, one per language family: id, the enumerator the engine knows it
# by, the number of forms, and the form it picks for a number.
RULES = {
    "one_form": ("OneForm", 1, lambda n: 0),
    "not_one": ("NotOne", 2, lambda n: int(n != 1)),
    "above_one": ("AboveOne", 2, lambda n: int(n > 1)),
    "east_slavic": ("EastSlavic", 3, _east_slavic),
    "czech": ("Czech", 3, _czech),
    "polish": ("Polish", 3, _polish),
    "romanian": ("Romanian", 3, _romanian),
    "arabic": ("Arabic", 6, _arabic),
}

# code, native name, right to left, plural rule; the order of the language table. Portuguese
# is written in its Brazilian form, whose rule puts 0 with 1.
LANGUAGES = [
    ("ar", "العربية", True, "arabic"), ("cs", "Čeština", False, "czech"),
    ("da", "Dansk", False, "not_one"), ("de", "Deutsch", False, "not_one"),
    ("el", "Ελληνικά", False, "not_one"), ("en", "English", False, "not_one"),
    ("es", "Español", False, "not_one"), ("fi", "Suomi", False, "not_one"),
    ("fr", "Français", False, "above_one"), ("he", "עברית", True, "not_one"),
    ("hu", "Magyar", False, "not_one"), ("it", "Italiano", False, "not_one"),
    ("ja", "日本語", False, "one_form"), ("ko", "한국어", False, "one_form"),
    ("nl", "Nederlands", False, "not_one"), ("pl", "Polski", False, "polish"),
    ("pt", "Português", False, "above_one"), ("ro", "Română", False, "romanian"),
    ("ru", "Русский", False, "east_slavic"), ("sv", "Svenska", False, "not_one"),
    ("tr", "Türkçe", False, "not_one"), ("zh", "中文", False, "one_form"),
]
MAX_PLURAL_FORMS = max(count for _enum, count, _fn in RULES.values())
PLURAL_CONTEXT = "plural"

# The numbers a header's rule is compared on: every remainder modulo 100 several times over,
# and some large counts.
SAMPLE = list(range(0, 1200)) + [10**6 + i for i in range(0, 200)] + [2**31 + 1, 10**12 + 21]

ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "r": "\r"}


class CatalogError(Exception):
    pass


def unquote(text, where):
    text = text.strip()
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise CatalogError(f"{where}: expected a quoted string, got {text!r}")
    body, out, i = text[1:-1], [], 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            if i + 1 >= len(body) or body[i + 1] not in ESCAPES:
                raise CatalogError(f"{where}: unknown escape in {text!r}")
            out.append(ESCAPES[body[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


class Entry:
    """One entry of a catalogue: its context, msgid, msgid_plural, msgstr or msgstr[n]."""

    def __init__(self, line, fuzzy):
        self.line = line
        self.fuzzy = fuzzy
        self.ctxt = None
        self.msgid = None
        self.plural = None
        self.msgstr = None
        self.forms = {}


FIELD = re.compile(r"^(msgctxt|msgid_plural|msgid|msgstr\[(\d+)\]|msgstr)\s+(\".*)$")


def parse_po(path):
    """Returns (header text, entries) of a catalogue; the header is the msgstr of msgid ""."""
    entries, cur, field, fuzzy = [], None, None, False
    lines = open(path, encoding="utf-8").read().split("\n")

    def append(where, text):
        if field[0] == "forms":
            cur.forms[field[1]] += text
        else:
            setattr(cur, field[0], getattr(cur, field[0]) + text)

    for n, raw in enumerate(lines, 1):
        line = raw.strip()
        where = f"{path}:{n}"
        if line.startswith("#,"):
            # An entry may carry several flag lines ("#, fuzzy" and then "#, c-format").
            fuzzy = fuzzy or "fuzzy" in line[2:].replace(" ", "").split(",")
            continue
        if not line or line.startswith("#"):
            continue
        m = FIELD.match(line)
        if m:
            name, index, rest = m.group(1), m.group(2), m.group(3)
            value = unquote(rest, where)
            # A context or a msgid starts the next entry, unless a context has just started it.
            if name == "msgctxt" or (name == "msgid" and (cur is None or cur.msgid is not None)):
                cur = Entry(n, fuzzy)
                entries.append(cur)
                fuzzy = False
            if cur is None:
                raise CatalogError(f"{where}: {name} without msgid")
            if name == "msgctxt":
                cur.ctxt, field = value, ("ctxt",)
            elif name == "msgid":
                cur.msgid, field = value, ("msgid",)
            elif cur.msgid is None:
                raise CatalogError(f"{where}: {name} before msgid")
            elif name == "msgid_plural":
                cur.plural, field = value, ("plural",)
            elif name == "msgstr":
                cur.msgstr, field = value, ("msgstr",)
            else:
                i = int(index)
                if i in cur.forms:
                    raise CatalogError(f"{where}: msgstr[{i}] given twice")
                cur.forms[i], field = value, ("forms", i)
        elif line.startswith('"'):
            if cur is None or field is None:
                raise CatalogError(f"{where}: continuation line outside an entry")
            append(where, unquote(line, where))
        else:
            raise CatalogError(f"{where}: cannot read {raw!r}")

    header = None
    body = []
    for e in entries:
        where = f"{path}:{e.line}"
        if e.msgid is None:
            raise CatalogError(f"{where}: context without msgid")
        if e.ctxt is None and e.msgid == "":
            header = e.msgstr or ""
            continue
        if e.ctxt is not None and e.ctxt != PLURAL_CONTEXT:
            raise CatalogError(f"{where}: unknown context {e.ctxt!r} (only {PLURAL_CONTEXT!r})")
        if e.ctxt == PLURAL_CONTEXT:
            if e.plural is None or e.msgstr is not None:
                raise CatalogError(
                    f"{where}: the {PLURAL_CONTEXT!r} entry of {e.msgid!r} needs msgid_plural "
                    "and msgstr[n]")
        elif e.plural is not None or e.forms:
            raise CatalogError(
                f"{where}: plural forms of {e.msgid!r} belong under msgctxt {PLURAL_CONTEXT!r}")
        elif e.msgstr is None:
            raise CatalogError(f"{where}: {e.msgid!r} has no msgstr")
        body.append(e)
    return header, body


# [ plural expressions ]

TOKEN = re.compile(r"\s*(?:(\d+)|(n)|(\|\||&&|==|!=|<=|>=|[<>?:()!%*/+-]))")


def tokenize(text):
    pos, out = 0, []
    text = text.rstrip()
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m or m.end() == pos:
            raise ValueError(f"unexpected {text[pos:]!r}")
        out.append(m.group(1) or m.group(2) or m.group(3))
        pos = m.end()
    return out


def parse_expression(text):
    """A C expression of n as gettext allows it, as a function of n; ValueError if malformed."""
    tokens = tokenize(text)
    pos = 0

    def peek():
        return tokens[pos] if pos < len(tokens) else None

    def take(expected=None):
        nonlocal pos
        tok = peek()
        if tok is None or (expected is not None and tok != expected):
            raise ValueError(f"expected {expected or 'more'} at token {pos}")
        pos += 1
        return tok

    def binary(next_level, ops):
        def level():
            left = next_level()
            while peek() in ops:
                op = take()
                right = next_level()
                left = (lambda a, b, o: lambda n: ops[o](a(n), b(n)))(left, right, op)
            return left
        return level

    def divide(a, b):
        if b == 0:
            raise ZeroDivisionError("division by zero")
        return a // b

    def modulo(a, b):
        if b == 0:
            raise ZeroDivisionError("modulo by zero")
        return a % b

    def primary():
        tok = take()
        if tok == "(":
            inner = ternary()
            take(")")
            return inner
        if tok == "!":
            operand = primary()
            return lambda n: int(not operand(n))
        if tok == "n":
            return lambda n: n
        if tok.isdigit():
            value = int(tok)
            return lambda n: value
        raise ValueError(f"unexpected {tok!r}")

    mul = binary(primary, {"*": lambda a, b: a * b, "/": divide, "%": modulo})
    add = binary(mul, {"+": lambda a, b: a + b, "-": lambda a, b: a - b})
    rel = binary(add, {"<": lambda a, b: int(a < b), "<=": lambda a, b: int(a <= b),
                       ">": lambda a, b: int(a > b), ">=": lambda a, b: int(a >= b)})
    eq = binary(rel, {"==": lambda a, b: int(a == b), "!=": lambda a, b: int(a != b)})
    conj = binary(eq, {"&&": lambda a, b: int(bool(a) and bool(b))})
    disj = binary(conj, {"||": lambda a, b: int(bool(a) or bool(b))})

    def ternary():
        cond = disj()
        if peek() != "?":
            return cond
        take("?")
        yes = ternary()
        take(":")
        no = ternary()
        return lambda n: yes(n) if cond(n) else no(n)

    fn = ternary()
    if pos != len(tokens):
        raise ValueError(f"unexpected {tokens[pos]!r} after the expression")
    return fn


PLURAL_FORMS = re.compile(r"^\s*nplurals\s*=\s*(\d+)\s*;\s*plural\s*=\s*(.+?)\s*;?\s*$")


def plural_rule(header, path, code):
    """The id of the standard rule the header's Plural-Forms states; refuses anything else."""
    forms_text = None
    for line in (header or "").split("\n"):
        name, _, value = line.partition(":")
        if name.strip().lower() == "plural-forms":
            forms_text = value.strip()
    if forms_text is None:
        raise CatalogError(f"{path}: no Plural-Forms header")
    m = PLURAL_FORMS.match(forms_text)
    if not m:
        raise CatalogError(f"{path}: malformed Plural-Forms {forms_text!r}")
    nplurals = int(m.group(1))
    try:
        fn = parse_expression(m.group(2))
        picks = [fn(n) for n in SAMPLE]
    except (ValueError, ZeroDivisionError) as e:
        raise CatalogError(f"{path}: malformed plural expression {m.group(2)!r}: {e}")
    match = [rid for rid, (_enum, _count, rule) in RULES.items()
             if all(picks[i] == rule(n) for i, n in enumerate(SAMPLE))]
    if not match:
        raise CatalogError(f"{path}: unknown plural rule {m.group(2)!r}")
    rid = match[0]
    if RULES[rid][1] != nplurals:
        raise CatalogError(f"{path}: nplurals={nplurals}, but its rule has {RULES[rid][1]} forms")
    expected = dict((c, r) for c, _n, _rtl, r in LANGUAGES)[code]
    if rid != expected:
        raise CatalogError(f"{path}: the plural rule of {code} is {expected}, the header gives {rid}")
    return rid


# [ catalogues ]

CONVERSION = re.compile(r"%(.?)")


def conversions(text):
    return CONVERSION.findall(text)


def c_string(text):
    out = []
    for b in text.encode("utf-8"):
        if b in (0x22, 0x5C):
            out.append("\\" + chr(b))
        elif 0x20 <= b < 0x7F and b != 0x3F:  # '?' escaped so no trigraph can form
            out.append(chr(b))
        else:
            out.append(f"\\{b:03o}")
    return '"' + "".join(out) + '"'


def load_template(pot):
    """Returns (keys in strcmp order, {plural key: (msgid, msgid_plural)})."""
    _header, entries = parse_po(pot)
    keys, plurals = [], {}
    for e in entries:
        where = f"{pot}:{e.line}"
        if e.ctxt == PLURAL_CONTEXT:
            if e.msgid in plurals:
                raise CatalogError(f"{where}: duplicate plural entry {e.msgid!r}")
            if conversions(e.plural) != conversions(e.msgid):
                raise CatalogError(f"{where}: msgid_plural of {e.msgid!r} has other conversions")
            plurals[e.msgid] = (e.msgid, e.plural)
            continue
        if e.msgid in keys:
            raise CatalogError(f"{where}: duplicate key {e.msgid!r}")
        keys.append(e.msgid)
    if not keys:
        raise CatalogError(f"{pot}: no keys")
    for k in keys:
        if any(c != "s" for c in conversions(k)):
            raise CatalogError(f"{pot}: key {k!r} uses a conversion other than %s")
    for k in plurals:
        if k not in keys:
            raise CatalogError(f"{pot}: plural entry {k!r} has no ordinary entry")
    return sorted(keys, key=lambda k: k.encode("utf-8")), plurals


def check_text(where, key, value):
    if not value:
        raise CatalogError(f"{where}: empty translation of {key!r}")
    if conversions(value) != conversions(key):
        raise CatalogError(
            f"{where}: {value!r} has conversions {conversions(value)}, "
            f"its key {key!r} has {conversions(key)}")


def load_language(path, code, keys, plural_keys, partial):
    """Returns (values in key order, {plural key: forms}, rule id)."""
    expected_rule = dict((c, r) for c, _n, _rtl, r in LANGUAGES)[code]
    try:
        header, entries = parse_po(path)
    except FileNotFoundError:
        if partial:
            print(f"warning: {path} missing, {code} falls back to English", file=sys.stderr)
            return list(keys), {}, expected_rule
        raise CatalogError(f"{path}: missing (every language needs its catalogue)")
    rule = plural_rule(header, path, code)
    count = RULES[rule][1]
    values, forms = {}, {}
    for e in entries:
        where = f"{path}:{e.line}"
        if e.fuzzy:
            raise CatalogError(f"{where}: {e.msgid!r} is marked fuzzy")
        if e.ctxt == PLURAL_CONTEXT:
            if e.msgid in forms:
                raise CatalogError(f"{where}: duplicate plural entry {e.msgid!r}")
            if e.msgid not in plural_keys:
                raise CatalogError(f"{where}: {e.msgid!r} has no plural entry in the template")
            if e.plural != plural_keys[e.msgid][1]:
                raise CatalogError(f"{where}: msgid_plural of {e.msgid!r} differs from the template")
            if sorted(e.forms) != list(range(count)):
                raise CatalogError(
                    f"{where}: {len(e.forms)} plural forms of {e.msgid!r} "
                    f"(msgstr{sorted(e.forms)}), the rule of {code} has {count}")
            for i in range(count):
                check_text(f"{where}: msgstr[{i}]", e.msgid, e.forms[i])
            forms[e.msgid] = [e.forms[i] for i in range(count)]
            continue
        if e.msgid in values:
            raise CatalogError(f"{where}: duplicate key {e.msgid!r}")
        if e.msgid not in keys:
            raise CatalogError(f"{where}: {e.msgid!r} is not a key of the template")
        check_text(where, e.msgid, e.msgstr)
        values[e.msgid] = e.msgstr
    out = []
    for k in keys:
        if k not in values:
            if partial:
                out.append(k)
                continue
            raise CatalogError(f"{path}: no translation of {k!r}")
        out.append(values[k])
    for k in plural_keys:
        if k not in forms and not partial:
            raise CatalogError(f"{path}: no plural forms of {k!r}")
    return out, forms, rule


def generate(keys, plural_keys, tables):
    plural_list = sorted(plural_keys, key=lambda k: k.encode("utf-8"))
    row_of = {k: i for i, k in enumerate(plural_list)}
    out = ["// Generated by scripts/gen_i18n.py from po/*.po; do not edit.",
           '#include "i18n_data.h"', "", "namespace i18n_data {", "",
           f"const int KEY_COUNT = {len(keys)};",
           f"const int PLURAL_KEY_COUNT = {len(plural_list)};", "",
           f"const char* const KEYS[{len(keys)}] = {{"]
    out += [f"    {c_string(k)}," for k in keys]
    out += ["};", "", f"const int PLURAL_ROW[{len(keys)}] = {{"]
    rows = [str(row_of.get(k, -1)) for k in keys]
    for i in range(0, len(rows), 20):
        out.append("    " + ", ".join(rows[i:i + 20]) + ",")
    out += ["};", "", "namespace {", ""]
    for code, _name, _rtl, _rule in LANGUAGES:
        values, forms, _rule_id = tables[code]
        out.append(f"const char* const VALUES_{code}[{len(keys)}] = {{")
        out += [f"    {c_string(v)}," for v in values]
        out += ["};", ""]
        out.append(f"const char* const PLURALS_{code}[{max(1, len(plural_list))} * "
                   "MAX_PLURAL_FORMS] = {")
        for k in plural_list:
            row = forms.get(k, [])
            cells = [c_string(f) for f in row] + ["nullptr"] * (MAX_PLURAL_FORMS - len(row))
            out.append("    " + ", ".join(cells) + ",")
        out += ["};", ""]
    out += ["}  // namespace", "", "const LangEntry LANGS[LANG_COUNT] = {"]
    for code, name, rtl, _rule in LANGUAGES:
        rule_enum = RULES[tables[code][2]][0]
        out.append(f"    {{{c_string(code)}, {c_string(name)}, {'true' if rtl else 'false'}, "
                   f"VALUES_{code}, PluralRule::{rule_enum}, PLURALS_{code}}},")
    out += ["};", "", "}  // namespace i18n_data", ""]
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--pot", required=True)
    ap.add_argument("--po-dir", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--partial", action="store_true",
                    help="let missing languages and keys fall back to English (work in progress)")
    args = ap.parse_args()
    try:
        keys, plural_keys = load_template(args.pot)
        tables = {}
        for code, _name, _rtl, _rule in LANGUAGES:
            if code == "en":
                tables[code] = (list(keys), {k: list(v) for k, v in plural_keys.items()},
                                "not_one")
            else:
                tables[code] = load_language(f"{args.po_dir}/{code}.po", code, keys,
                                             plural_keys, args.partial)
    except CatalogError as e:
        print(f"gen_i18n: {e}", file=sys.stderr)
        return 1
    text = generate(keys, plural_keys, tables)
    try:
        with open(args.out, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except FileNotFoundError:
        pass
    # Written beside the target and renamed, so an interrupted run never leaves half a table
    # that looks newer than its sources.
    out_dir = os.path.dirname(os.path.abspath(args.out))
    os.makedirs(out_dir, exist_ok=True)
    tmp = f"{args.out}.tmp{os.getpid()}"
    try:
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(tmp, args.out)
    except OSError as e:
        print(f"gen_i18n: cannot write {args.out}: {e}", file=sys.stderr)
        try:
            os.unlink(tmp)
        except OSError:
            pass
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
