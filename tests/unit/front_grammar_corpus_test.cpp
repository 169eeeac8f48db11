// Runs the grammar corpus of tests/grammar: every case parses its model text
// in a fresh workspace, with the statements captured instead of run, and
// compares the trees of the statements (and the error, if any) with the
// expected texts. tests/grammar/README.md describes the file format.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Core/front/BaseParser.h"
#include "Core/values/Exception.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/StringStore.h"
#include "Core/values/SymbolType.h"
#include "workspace/Workspace.h"

#include "support/TreePrinter.h"

namespace {

namespace fs = std::filesystem;

// One case of a .test file. A non-empty problem makes its test fail before any parsing, so a
// malformed file shows up as a failing test rather than being skipped or half-read.
struct CorpusCase {
  std::string name;      // test name: file stem and title
  std::string where;     // file and line of the case
  std::vector<std::string> given;
  std::string model;
  std::string tree;
  std::string error;
  bool expectsError = false;
  std::string problem;   // a fault of the file itself
};

// Lets googletest show a case by its file and line, instead of by its fields, when a parameter
// appears in test output.
void PrintTo(const CorpusCase& c, std::ostream* out) { *out << c.where; }

// The section's lines without trailing blank ones.
std::vector<std::string> trimmed(std::vector<std::string> lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Joins lines with newlines. With finalBreak a newline follows the last line too, so {"a","b"}
// gives "a\nb\n" with it and "a\nb" without; an empty list gives an empty string either way.
std::string joined(const std::vector<std::string>& lines, bool finalBreak) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (finalBreak || i + 1 < lines.size()) text += '\n';
  }
  return text;
}

// Letters and digits of the title are kept and every other character becomes an underscore, so
// googletest gets a valid name: stem "expr" with title "a + b" gives "expr_a___b".
std::string testName(const std::string& stem, const std::string& title) {
  std::string name = stem + "_";
  for (char c : title) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// A "=== title" line opens a case, a "--- name" line opens a section of the current case, and any
// other line goes to the current section. Lines before the first "===" are dropped, and so is a
// "---" line there.
std::vector<CorpusCase> readCorpusFile(const fs::path& file) {
  std::vector<CorpusCase> cases;
  std::ifstream in(file);
  std::map<std::string, std::vector<std::string>> sections;
  std::string section;
  int lineNumber = 0;
  // Moves the collected sections into the last case and clears them. It runs before each new case
  // and once at end of file, and does nothing while there is no case yet.
  const auto finish = [&] {
    if (cases.empty()) return;
    CorpusCase& c = cases.back();
    if (!sections.count("model")) c.problem = "no --- model section";
    for (const auto& [key, lines] : sections) {
      if (key == "given") {
        c.given = trimmed(lines);
      } else if (key == "model") {
        c.model = joined(trimmed(lines), true);
      } else if (key == "tree") {
        c.tree = joined(trimmed(lines), true);
      } else if (key == "error") {
        c.error = joined(trimmed(lines), false);
        c.expectsError = true;
      } else if (key.empty()) {
        if (!trimmed(lines).empty()) c.problem = "text before the first section";
      } else {
        c.problem = "unknown section --- " + key;
      }
    }
    sections.clear();
  };
  std::string line;
  while (std::getline(in, line)) {
    ++lineNumber;
    // Drops a carriage return so files with CRLF line ends read the same as LF ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("=== ")) {
      finish();
      CorpusCase c;
      c.name = testName(file.stem().string(), line.substr(4));
      c.where = file.filename().string() + ":" + std::to_string(lineNumber);
      cases.push_back(std::move(c));
      section.clear();
      // Creates the unnamed section even if it stays empty, so finish sees it and checks it.
      sections[section];
    } else if (line.starts_with("--- ") && !cases.empty()) {
      section = line.substr(4);
      // A repeated section marks the case as a problem; its lines still go on the same list.
      if (sections.count(section)) cases.back().problem = "section --- " + section + " twice";
      sections[section];
    } else if (!cases.empty()) {
      sections[section].push_back(line);
    }
  }
  finish();
  return cases;
}

std::vector<CorpusCase> readCorpus() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(QIRO_GRAMMAR_CORPUS))
    if (entry.path().extension() == ".test") files.push_back(entry.path());
  // directory_iterator gives no fixed order, so the paths are sorted to keep the order of the
  // tests stable.
  std::sort(files.begin(), files.end());
  std::vector<CorpusCase> cases;
  std::map<std::string, int> seen;
  for (const auto& file : files) {
    for (CorpusCase& c : readCorpusFile(file)) {
      // Different titles can give the same name, as "a+b" and "a-b" do. The second such case gets
      // the suffix "_2" and a problem, so every test name stays unique and the clash fails
      // visibly.
      if (const int n = ++seen[c.name]; n > 1) {
        c.problem = "another case of the file has the same title";
        c.name += "_" + std::to_string(n);
      }
      cases.push_back(std::move(c));
    }
  }
  // An empty or wrong corpus directory yields one failing placeholder case instead of a suite that
  // runs nothing.
  if (cases.empty()) {
    CorpusCase none;
    none.name = "no_cases";
    none.problem = std::string("no case in ") + QIRO_GRAMMAR_CORPUS;
    cases.push_back(none);
  }
  return cases;
}

// Symbol types as the corpus writes them.
const std::map<std::string, int>& symbolTypes() {
  static const std::map<std::string, int> types = {
      {"none", core::NoneType},
      {"number", core::NumberType},
      {"string", core::StringType},
      {"set", core::SetType},
      {"tensor", core::TensorType},
      {"term", core::TermType},
      {"variable", core::VarType},
      {"solved-variable", core::VarSolvedType},
      {"number-matrix", core::MatrixNumberType},
      {"variable-matrix", core::MatrixVarType},
      {"solved-variable-matrix", core::MatrixVarSolvedType},
      {"constraint", core::ConstraintType},
      {"objective", core::ObjectiveType},
  };
  return types;
}

// Applies one line of --- given; false for a line it does not know.
bool prepare(core::Workspace& ws, const std::string& line) {
  std::istringstream words(line);
  std::string what, name, value;
  words >> what >> name >> value;
  if (what == "symbol" && symbolTypes().count(value)) {
    ws.symbols().addSymbol(name, symbolTypes().at(value), core::makeSetPseudo(), 1, nullptr);
    return true;
  }
  if ((what == "kind" || what == "define") && !value.empty() &&
      value.find_first_not_of("0123456789") == std::string::npos) {
    const char* stored = core::internString(name.c_str());
    if (what == "kind") {
      ws.parser().setNameKind(stored, std::stoi(value));
    } else {
      ws.parser().add(stored, std::stoi(value));
    }
    return true;
  }
  return false;
}

class GrammarCorpus : public testing::TestWithParam<CorpusCase> {};

TEST_P(GrammarCorpus, ParsesAsExpected) {
  const CorpusCase& c = GetParam();
  ASSERT_TRUE(c.problem.empty()) << c.where << ": " << c.problem;
  core::Workspace ws("m");
  for (const auto& line : c.given) ASSERT_TRUE(prepare(ws, line)) << c.where << ": " << line;
  std::string trees;
  // With true as the second argument, the observer only gathers each statement's printed tree and
  // the statements are not run, so a case compares parsing alone.
  ws.parser().setStatementObserver(
      [&trees](const core::CodeNodePtr& root) { trees += testsupport::printTree(root); }, true);
  std::string error;
  bool failed = false;
  // Only core::Exception is caught. Trees gathered before a failing statement are still compared,
  // so the tree section lists the statements parsed before the error.
  try {
    ws.eval(c.model);
  } catch (const core::Exception& e) {
    failed = true;
    error = e.what();
  }
  EXPECT_EQ(trees, c.tree) << c.where;
  EXPECT_EQ(failed, c.expectsError) << c.where << ": " << error;
  EXPECT_EQ(error, c.error) << c.where;
}

// Each case becomes a test under its own name, which is why names are made unique and alphanumeric
// while the corpus is read.
INSTANTIATE_TEST_SUITE_P(Corpus, GrammarCorpus, testing::ValuesIn(readCorpus()),
                         [](const testing::TestParamInfo<CorpusCase>& info) {
                           return info.param.name;
                         });

}  // namespace
