"""Loading the module: package layout, library search path, attributes,
manual and docstring examples."""

import doctest
import pydoc
import re
import shutil
import subprocess

import pytest

from conftest import PACKAGE

# The module's names in the order of registration, as far as registered.
REGISTERED = ["Tuple", "IntOption", "StrOption", "QIRO", "QiroModel",
              "Integrality", "Variable", "Constraint", "Objective", "Encode", "DataFrame"]


def test_imports_from_an_unrelated_directory(run_py):
    done = run_py("""
        import subprocess, sys
        import qiropy as qy
        print(qy.qiropy.__name__)
        print(str(qy.Tuple))
        print(qy.version)
        names = [n for n in vars(qy.qiropy) if not n.startswith("__")]
        print(names)
        shell = subprocess.run([sys.executable, "-c",
                                "import qiropy; qiropy.QIRO.startCmd(['-v'])"],
                               capture_output=True, text=True)
        print(qy.banner == shell.stdout.splitlines()[0])
    """)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[:3] == ["qiropy.qiropy", "<class 'qiropy.qiropy.Tuple'>", "2.6.0"]
    names = eval(lines[3])
    assert names == REGISTERED + ["version", "banner"]
    assert lines[4] == "True"


def test_module_needs_libqiro_through_origin():
    module = next(PACKAGE.glob("qiropy.cpython-311-x86_64-linux-gnu.so"))
    dynamic = subprocess.run(["readelf", "-d", str(module)], capture_output=True,
                             text=True, check=True).stdout
    assert "Shared library: [libqiro.so.2.6.0]" in dynamic
    assert re.search(r"\(RUNPATH\)\s+Library runpath: \[\$ORIGIN\]", dynamic)
    assert (PACKAGE / "libqiro.so.2.6.0").is_file()


def test_copy_without_libqiro_fails_to_import(run_py, tmp_path):
    copy = tmp_path / "pkg" / "qiropy"
    shutil.copytree(PACKAGE, copy, ignore=shutil.ignore_patterns("libqiro.so*"))
    done = run_py("import qiropy", parent=copy.parent)
    assert done.returncode != 0
    assert "ImportError" in done.stderr and "libqiro.so.2.6.0" in done.stderr


def test_help_starts_with_the_manual(qy):
    doc = qy.__doc__
    assert doc.startswith("\n") and doc.endswith("\n")
    assert doc.splitlines()[1:3] == ["    Python API Reference Manual", "    " + "-" * 28]
    assert "Python API Reference Manual\n    " + "-" * 28 in pydoc.render_doc(qy, renderer=pydoc.plaintext)


# Examples that need a class still to be registered, by the class they need.
NEEDS = {
    "QIRO": ("Constraint", "Variable", "Objective"),
    "QIRO.getConstraint": ("Constraint",),
    "QIRO.getObjective": ("Objective",),
    "QIRO.getVariable": ("Variable",),
}


def _docstrings(qy):
    """(name, docstring) of the module and of every registered class, its
    methods and enumeration members, the manual first."""
    yield "qiropy", qy.__doc__
    for name in REGISTERED:
        cls = getattr(qy, name)
        yield name, cls.__doc__
        for attr, value in vars(cls).items():
            doc = getattr(value, "__doc__", None)
            if isinstance(doc, str) and ">>>" in doc:
                yield f"{name}.{attr}", doc


def test_docstring_examples_run(qy, tmp_path, monkeypatch, solver_dir):
    """The examples, in one namespace after the manual's (which writes and
    reads steel4.qmd). Examples that solve, display or start the shell are
    marked to be skipped in the docstrings themselves."""
    monkeypatch.chdir(tmp_path)
    (tmp_path / "model").mkdir()
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    namespace = {}
    seen = 0
    for name, doc in _docstrings(qy):
        if not doc or ">>>" not in doc or not all(hasattr(qy, c) for c in NEEDS.get(name, ())):
            continue
        test = parser.get_doctest(doc, namespace, name, None, 0)
        runner.run(test, clear_globs=False)
        namespace.update(test.globs)
        seen += 1
    assert seen > 10
    assert runner.failures == 0, f"{runner.failures} docstring examples failed"


def test_signatures_name_later_classes_natively(qy):
    """QIRO is registered before the handle and data-frame classes, so its
    signatures keep their native names; Tuple, registered first, keeps its
    Python name."""
    assert qy.QIRO.getConstraint.__doc__.startswith(
        "getConstraint(self: qiropy.qiropy.QIRO, name: str) -> qiro::Constraint")
    assert qy.QIRO.getVariables.__doc__.startswith(
        "getVariables(self: qiropy.qiropy.QIRO) -> List[qiro::Variable]")
    assert "dataframe: qiro::DataFrame" in qy.QIRO.setData.__doc__
