"""Runs every example of the user guide (docs/*.md) and compares what it
prints with the output shown beside it; checks that the reference chapter
names every keyword, built-in function, suffix, option and error kind of
the sources. See guide.py for how examples are marked. The examples run
against an installation of the build tree in a temporary prefix (programs,
headers and library as a user installs them) when the build tree installs
anything, else against the build tree itself.

    QIRO_BUILD_DIR=$PWD/build/debug .venv/bin/python -m pytest tests/docs -q

To see what the examples of a chapter print now:

    QIRO_BUILD_DIR=$PWD/build/debug .venv/bin/python tests/docs/guide.py docs/language.md
"""

import difflib
import re
import subprocess
import sys

import pytest

import guide

CHAPTERS = guide.chapters()


def test_every_chapter_has_examples():
    names = [c.name for c in CHAPTERS]
    for name in ("getting-started.md", "language.md", "data.md", "solving.md", "shell.md",
                 "python-cpp.md", "reference.md"):
        assert name in names
    for chapter in CHAPTERS:
        if chapter.name not in ("README.md",):
            assert any(b.kind in guide.RUNNABLE for b in chapter.blocks), chapter.name


@pytest.fixture(scope="session")
def installed(tmp_path_factory):
    """The build tree installed into a fresh prefix, as the guide tells a
    user to install; None when the build tree has nothing to install, so
    the examples run from the build tree."""
    build = guide.build_dir()
    if not (build / "apps" / "qiro").exists():
        pytest.fail(f"no qiro program in {build}: build first")
    return guide.install(build, tmp_path_factory.mktemp("prefix"))


@pytest.mark.parametrize("chapter", CHAPTERS, ids=[c.name for c in CHAPTERS])
def test_examples_print_what_the_guide_shows(chapter, tmp_path, installed):
    runner = guide.Runner(tmp_path, guide.build_dir(), sys.executable, installed)
    failures = []
    for block in chapter.blocks:
        for what, expected, actual in runner.run(block):
            want, got = guide.normalise(expected), guide.normalise(actual)
            if not guide.matches(want, got):
                diff = "\n".join(difflib.unified_diff(want, got, "guide", "actual", lineterm=""))
                failures.append(f"{block.where} ({what}):\n{diff}")
    assert not failures, "\n\n".join(failures)


# --- the driver itself: a changed output must be seen ---

def test_driver_reads_and_compares(tmp_path):
    page = tmp_path / "page.md"
    page.write_text(
        "Text.\n\n```csv file=d.csv\na,1\n```\n\n"
        "```qiro\nprint 1 + 1;\n```\n\n```output\n2\n```\n\n"
        "```\nnot run\n```\n\n"
        "```console\n$ echo a \\\n  b\na b\n$ printf 'x\\ny\\nz\\n'\nx\n...\nz\n```\n",
        encoding="utf-8")
    blocks = guide.read_blocks(page)
    assert [(b.kind, b.attrs.get("file")) for b in blocks] == [
        ("csv", "d.csv"), ("qiro", None), ("console", None)]
    assert blocks[1].expected == "2\n"
    assert guide.session(blocks[2].text) == [("echo a \n  b", "a b"),
                                              ("printf 'x\\ny\\nz\\n'", "x\n...\nz")]
    table = [
        (["2"], ["2"], True),
        (["2"], ["3"], False),
        (["2"], ["2", "2"], False),
        (["a", "...", "z"], ["a", "z"], True),
        (["a", "...", "z"], ["a", "b", "c", "z"], True),
        (["a", "...", "z"], ["a", "b"], False),
        (["..."], [], True),
        (["Version 2 ..."], ["Version 2 (built today)"], True),
        (["Version 2 ..."], ["Version 3 (built today)"], False),
        ([], ["x"], False),
    ]
    for want, got, same in table:
        assert guide.matches(want, got) is same, (want, got)
    assert guide.normalise("a  \r\nb\n\n\n") == ["a", "b"]


@pytest.mark.parametrize("shown, same", [("2", True), ("3", False), ("2\n2", False)])
def test_a_changed_output_is_seen(tmp_path, shown, same):
    page = tmp_path / "page.md"
    page.write_text(f"```qiro\nprint 1 + 1;\n```\n\n```output\n{shown}\n```\n", encoding="utf-8")
    work = tmp_path / "work"
    work.mkdir()
    runner = guide.Runner(work, guide.build_dir(), sys.executable)
    [(what, expected, actual)] = runner.run(guide.read_blocks(page)[0])
    assert guide.matches(guide.normalise(expected), guide.normalise(actual)) is same


def test_output_needs_a_runnable_block(tmp_path):
    page = tmp_path / "page.md"
    page.write_text("```output\n1\n```\n", encoding="utf-8")
    with pytest.raises(ValueError, match="output without"):
        guide.read_blocks(page)


# --- the reference names everything the sources define ---

def source(path):
    return (guide.ROOT / path).read_text(encoding="utf-8")


def keywords():
    """The words the scanner reserves: the quoted words of its rules."""
    text = source("src/Core/front/Lexer.ll").split("%%")[1]
    text = text.split("Operators and punctuation")[0]
    # "subject"[ \t]+"to" is one keyword of two words.
    text = text.replace('"subject"[ \\t]+"to"', '"subject to"')
    words = set()
    for line in text.splitlines():
        m = re.match(r'^((?:"[^"]*"(?:\[[^\]]*\]\+)?\|?)+)\s', line)
        if m:
            for w in re.findall(r'"([^"]*)"', m.group(1)):
                if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_.]*( to)?", w):
                    words.add(w)
    return words


def function_words():
    """The function names the scanner reserves: those of the registry's
    tables (functions of one and two numbers, matrix builders and the names
    kept for functions the language does not build)."""
    text = source("src/Core/interp/BuiltinFunctions.cpp")
    names = set(re.findall(r'\{"([a-z0-9_]+)",', text))
    reserved = re.search(r"t\.reserved = \{([^}]*)\}", text).group(1)
    names |= set(re.findall(r'"([a-z0-9_]+)"', reserved))
    return names


def builtin_functions():
    names = function_words()
    modules = source("src/Core/data/BuiltinModules.cpp")
    names |= set(re.findall(r'name == "([A-Za-z_]+)"\s*(?:\?|\)\s*return)', modules))
    return names


def suffixes():
    text = source("src/Core/model/Suffix.cpp")
    names = set()
    for array in re.findall(r"k(?:Bool|Number|String)Names = \{([^}]*)\}", text):
        names |= set(re.findall(r'"([a-z0-9_]+)"', array))
    return names


def options():
    names = set()
    for path in ("src/workspace/Workspace.cpp", "src/workspace/Shell.cpp"):
        text = source(path)
        names |= set(re.findall(r'key == "([a-z_]+)"', text))
    return names


def error_kinds():
    text = source("src/Core/values/Exception.cpp")
    return set(re.findall(r'"([A-Za-z]+(?:Error|Warning)|Warning)"', text))


def test_source_lists_are_read():
    # A change of the sources' layout must not empty a list quietly.
    assert {"set", "param", "var", "subto", "forall", "print", "by", "random"} <= keywords()
    assert {"sin", "atan2", "ones", "inv", "tr"} <= function_words()
    assert {"sin", "pow", "ones", "read_csv", "Ones", "norm"} <= builtin_functions()
    assert {"val", "dual", "slack", "status", "is_int"} <= suffixes()
    assert {"solver", "solver_path", "presolve", "filepath"} <= options()
    assert {"SyntaxError", "NameError", "Warning", "InfeasibleError"} <= error_kinds()


@pytest.mark.parametrize("what,names", [
    ("keyword", keywords()),
    ("built-in function", builtin_functions()),
    ("suffix", suffixes()),
    ("option", options()),
    ("error kind", error_kinds()),
])
def test_reference_names_everything(what, names):
    text = (guide.DOCS / "reference.md").read_text(encoding="utf-8")
    # A name counts when it is a whole code span or starts a call in one:
    # `sin` or `pow(x, y)`.
    named = set(re.findall(r"`([^`\n]+)`", text))
    named |= set(re.findall(r"`([A-Za-z_][\w.]*)\(", text))
    missing = sorted(n for n in names if n not in named)
    assert not missing, f"reference.md does not name these {what}s: {missing}"


def test_reserved_words_are_every_word_the_scanner_reserves():
    # A word the scanner reserves cannot name anything: the reference's list
    # of reserved words holds each of them (keywords and function names),
    # and nothing else.
    text = (guide.DOCS / "reference.md").read_text(encoding="utf-8")
    section = text.split("\n## Reserved words\n")[1].split("\n## ")[0]
    listed = set(re.findall(r"`([^`\n]+)`", section))
    reserved = keywords() | function_words()
    assert sorted(reserved - listed) == []
    assert sorted(listed - reserved) == []


# Where a model declares a name: each template is filled with one word.
NAME_POSITIONS = [
    "set {} := {{1, 2}};",
    "param {} := 1;",
    "var {};",
    "var {}[U];",
    "subto {}: x >= 0;",
    "minimize {}: x;",
    "maximize {}: x;",
    "param p{{{} in U}} := 1;",
    "def {}(a) := a + 1;",
]


def test_a_reserved_word_as_a_name_is_named_where_it_stands(tmp_path):
    # Every word of the reference's list, in every place that declares a
    # name, is refused by a message that names the word and says what it is,
    # with the carets under the word (not under the ":" after it).
    text = (guide.DOCS / "reference.md").read_text(encoding="utf-8")
    section = text.split("\n## Reserved words\n")[1].split("\n## ")[0]
    words = list(dict.fromkeys(re.findall(r"`([^`\n]+)`", section.split(":\n", 1)[1])))
    assert len(words) > 150
    cases = [(position.format(word), word) for position in NAME_POSITIONS for word in words]
    # One shell runs them all: each statement fails and leaves nothing.
    script = "set U := {1, 2}; var x;\n" + "\n".join(case for case, _ in cases) + "\n"
    done = subprocess.run([str(guide.build_dir() / "apps" / "qiro")], input=script, text=True,
                          capture_output=True, cwd=tmp_path, timeout=120)
    blocks = done.stderr.split("*** File ")[1:]
    assert len(blocks) == len(cases), done.stderr[-2000:]
    wrong = []
    for (case, word), block in zip(cases, blocks):
        _, source, carets, message = block.rstrip("\n").split("\n")
        start = carets.index("^")
        marked = source[start:start + carets.count("^")]
        expected = f"SyntaxError: `{word}` is a reserved word ("
        if (marked != word or not message.startswith(expected)
                or not message.endswith("); choose another name")):
            wrong.append(f"{case}\n  carets under {marked!r}\n  {message}")
    assert not wrong, "\n".join(wrong[:20]) + f"\n({len(wrong)} of {len(cases)})"
