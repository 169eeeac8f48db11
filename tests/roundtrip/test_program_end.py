"""The qiro program ends without taking its workspace apart (the process
gives the memory back): everything its statements wrote must still reach
the files, however the run ends."""

import subprocess

import pytest

import nltools

BIN = nltools.build_dir() / "bin"

# Enough lines that most of them sit in the file's buffer until it closes.
PRINTS = ('set I := 1 .. 20000;\n'
          'for {i in I} { print "line ", i >> "out.txt"; print i >> "other.txt"; }\n')


@pytest.mark.parametrize("ending, status", [
    ("", 0),
    ("exit;\n", 0),
    ("print 1 +;\n", 1),
])
def test_printed_files_are_whole_when_the_program_ends(tmp_path, ending, status):
    (tmp_path / "run.qsh").write_text(PRINTS + ending)
    done = subprocess.run([str(BIN / "qiro"), "-f", "run.qsh"], cwd=tmp_path,
                          capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert done.returncode == status, done.stderr
    assert (tmp_path / "out.txt").read_text() == "".join(
        f"line {i}\n" for i in range(1, 20001))
    assert (tmp_path / "other.txt").read_text() == "".join(f"{i}\n" for i in range(1, 20001))
