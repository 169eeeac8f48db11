// The workspace's options and solver fields, the path helpers and the solver
// registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Core/algebra/TensorModel.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "qiro/verbose.h"
#include "workspace/SolverRegistry.h"
#include "workspace/Utilities.h"
#include "workspace/Workspace.h"

#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::CwdGuard;
using testsupport::TempDir;
using testsupport::VerboseGuard;
using Strings = std::vector<std::string>;

// What setOption changes, in one line: model name | directory | store name |
// solver | option words | output | debug level | presolve (parser, store).
std::string describe(const core::Workspace& ws) {
  // Joins the option words as "[w1],[w2]". The comma goes in only once words is non-empty, so a
  // single word gives "[log=1 sec=5]" with no leading comma, and the spaces inside a word stay
  // inside its brackets.
  std::string words;
  for (const auto& w : ws.solverOptions()) words += (words.empty() ? "" : ",") + ("[" + w + "]");
  // Fields are joined with "|" except the last pair. There the parser's and the store's presolve
  // settings are joined by a comma, so a tail of "0,0" means both are 0. The solver output flag
  // goes through std::to_string, so it shows as 1 or 0.
  return ws.modelName() + "|" + ws.modelDir() + "|" + ws.store().name + "|" + ws.solverName() +
         "|" + words + "|" + std::to_string(ws.solverOutput()) + "|" +
         std::to_string(ws.parser().debugLevel()) + "|" + std::to_string(ws.parser().presolve()) +
         "," + std::to_string(ws.store().presolveMode());
}

// The failure of f as text: a core::Exception's text, or "" when f
// succeeds.
std::string outcome(const std::function<void()>& f) {
  // Only core::Exception is caught. Any other exception leaves the test and fails it, so a case
  // whose error text is expected cannot pass by throwing some other type.
  try {
    f();
  } catch (const core::Exception& e) {
    return e.what();
  }
  // Empty text stands for success, matching the "" used in the error field of cases that must not
  // fail.
  return "";
}

TEST(Workspace, NewWorkspaceState) {
  core::Workspace ws("qiro_default_name");
  EXPECT_EQ(ws.modelName(), "qiro_default_name");
  EXPECT_EQ(ws.modelDir(), "");
  EXPECT_EQ(ws.modelFile(), "");
  EXPECT_EQ(ws.solutionFile(), "");
  EXPECT_EQ(ws.writtenFormat(), 5);
  EXPECT_EQ(ws.solverName(), "");
  EXPECT_TRUE(ws.solverPaths().empty());
  EXPECT_TRUE(ws.solverOptions().empty());
  // A fresh workspace has the solver output on, while the solver name, paths and option words
  // start empty.
  EXPECT_TRUE(ws.solverOutput());
  EXPECT_TRUE(ws.isModelEmpty());
  // Even an empty model reports admmAvailable as true.
  EXPECT_TRUE(ws.admmAvailable());
}

TEST(Workspace, AnyEntityMakesTheModelNonEmpty) {
  // Each case adds exactly one entity of one kind to a fresh workspace, so a failure names the one
  // kind that did not make the model count as non-empty.
  const std::pair<const char*, std::function<void(core::ModelStore&)>> cases[] = {
      {"variable", [](core::ModelStore& s) { s.makeVar("x"); }},
      {"constraint", [](core::ModelStore& s) { s.makeCons("c"); }},
      {"special ordered set", [](core::ModelStore& s) { s.makeSOS("s", 1, 0); }},
      {"objective", [](core::ModelStore& s) { s.makeObj("o"); }},
  };
  for (const auto& [what, add] : cases) {
    core::Workspace ws("m");
    add(ws.store());
    EXPECT_FALSE(ws.isModelEmpty()) << what;
    // admmAvailable stays true after each single addition, as it is for the empty model.
    EXPECT_TRUE(ws.admmAvailable()) << what;
  }
}

TEST(WorkspaceOptions, EffectsAndErrors) {
  using Option = std::pair<std::string, std::string>;
  struct Case {
    std::vector<Option> before;  // set first, each must succeed
    Option set;
    std::string error;  // what setting it raises, "" for nothing
    std::string state;  // describe() afterwards
  };
  // dflt is the model name, an empty directory and the store name, which is how describe() begins
  // for a workspace whose model_name was never set; the solver fields follow it.
  const std::string dflt = "qiro_default_name||qiro_default_name";
  // model_name splits "models/diet.qmd" into directory "models" and name "diet" without the
  // extension, and the store name follows it. "x/" gives an empty name, and "a.b/c" shows that a
  // dot in the directory is not read as an extension. Solver names are lowercased ("CBC" becomes
  // "cbc"), but option keys are not ("Solver" is unknown). Setting solver_options with no solver
  // chosen selects "pelmora", and each setting appends a word. solver_output accepts "007" and "
  // +2 " as nonzero, but rejects trailing text and values out of int range.
  const Case cases[] = {
      {{}, {"model_name", "models/diet.qmd"}, "", "diet|models|diet|||1|0|0,0"},
      {{}, {"model_name", "diet"}, "", "diet||diet|||1|0|0,0"},
      {{}, {"model_name", "x/"}, "", "|x||||1|0|0,0"},
      {{}, {"model_name", "a.b/c"}, "", "c|a.b|c|||1|0|0,0"},
      {{}, {"modelname", "models/diet.qmd"}, "", "diet|models|diet|||1|0|0,0"},

      {{}, {"solver", "CBC"}, "", dflt + "|cbc||1|0|0,0"},
      {{{"solver", "cbc"}}, {"solver", "Foo"}, "ValueError: unsupported solver Foo",
       dflt + "|cbc||1|0|0,0"},
      {{}, {"Solver", "cbc"}, "AttributeError: unrecognized parameter Solver",
       dflt + "|||1|0|0,0"},

      {{}, {"solver_options", "log=1 sec=5"}, "", dflt + "|pelmora|[log=1 sec=5]|1|0|0,0"},
      {{{"solver_options", "log=1 sec=5"}}, {"solver_options", "maxit=9"}, "",
       dflt + "|pelmora|[log=1 sec=5],[maxit=9]|1|0|0,0"},
      {{}, {"solveroptions", "log=1 sec=5"}, "", dflt + "|pelmora|[log=1 sec=5]|1|0|0,0"},
      {{{"solver", "highs"}}, {"solver_options", "time_limit=5"}, "",
       dflt + "|highs|[time_limit=5]|1|0|0,0"},

      {{}, {"solver_output", "0"}, "", dflt + "|||0|0|0,0"},
      {{{"solver_output", "0"}}, {"solver_output", "007"}, "", dflt + "|||1|0|0,0"},
      {{{"solver_output", "0"}}, {"solver_output", " +2 "}, "", dflt + "|||1|0|0,0"},
      // A value is a whole integer: neither trailing text nor a fraction is
      // dropped, and no text of the standard conversions reaches the user.
      {{{"solver_output", "0"}}, {"solver_output", " 2x"},
       "ValueError: bad value for solver_output:  2x "
       "(it takes a whole number: 1 shows the solver's output, 0 hides it)", dflt + "|||0|0|0,0"},
      {{{"solver_output", "0"}}, {"solver_output", "abc"},
       "ValueError: bad value for solver_output: abc "
       "(it takes a whole number: 1 shows the solver's output, 0 hides it)", dflt + "|||0|0|0,0"},
      {{{"solver_output", "0"}}, {"solver_output", "99999999999"},
       "ValueError: bad value for solver_output: 99999999999 "
       "(it takes a whole number: 1 shows the solver's output, 0 hides it)", dflt + "|||0|0|0,0"},
      {{}, {"presolve", "0.5"},
       "ValueError: bad value for presolve: 0.5 "
       "(it takes a whole number: 0 or -1 simplifies less, any other the default)",
       dflt + "|||1|0|0,0"},
      {{}, {"debug_level", ""}, "ValueError: bad value for debug_level:  (it takes a whole number)",
       dflt + "|||1|0|0,0"},

      {{}, {"debuglevel", "2"}, "", dflt + "|||1|2|0,0"},
      {{}, {"presolve", "-1"}, "", dflt + "|||1|0|3,3"},
      {{}, {"debug_flag", "1"}, "AttributeError: unrecognized parameter debug_flag",
       dflt + "|||1|0|0,0"},
  };
  // Every case starts from a fresh workspace, so options set in one case cannot leak into the
  // next.
  for (const auto& c : cases) {
    core::Workspace ws("qiro_default_name");
    // The preceding options are set outside outcome(), so a throw here aborts the test instead of
    // being taken as this case's error.
    for (const auto& [key, value] : c.before) ws.setOption(key, value);
    EXPECT_EQ(outcome([&] { ws.setOption(c.set.first, c.set.second); }), c.error)
        << c.set.first << "=" << c.set.second;
    // The state is checked even when setting fails, which shows that a rejected value leaves
    // earlier fields as they were; for example, the solver stays "cbc" after "Foo", and presolve
    // "-1" shows as 3 in both parser and store.
    EXPECT_EQ(describe(ws), c.state) << c.set.first << "=" << c.set.second;
  }
}

TEST(WorkspaceOptions, ModelNameReachesTheStore) {
  core::Workspace ws("qiro_default_name");
  ws.store().makeVar("x");
  ws.setOption("model_name", "models/diet.qmd");
  // model_name renames the store without clearing it: the variable made beforehand is still there
  // below.
  EXPECT_EQ(ws.store().name, "diet");
  EXPECT_EQ(ws.store().variables.size(), 1u);  // the content stays
}

TEST(WorkspaceOptions, LocalPathChangesTheProcessDirectory) {
  TempDir tmp;
  // canonical resolves any symlinks in the temporary path, so it can be compared directly with
  // fs::current_path().
  const fs::path dir = fs::canonical(tmp.mkdir("work"));
  for (const char* key : {"local_path", "localpath"}) {
    CwdGuard restore;
    core::Workspace ws("m");
    ws.setOption(key, dir.string());
    EXPECT_EQ(fs::current_path(), dir) << key;
    // A directory that cannot be entered raises RuntimeError, and the check after it shows the
    // process stays in the directory the previous call chose.
    testsupport::expectError([&] { ws.setOption(key, "/nope"); }, core::RuntimeError,
                             "RuntimeError: cannot change current directory to /nope");
    EXPECT_EQ(fs::current_path(), dir) << key;
  }
}

TEST(WorkspaceOptions, SolverPathAddsExistingDirectories) {
  TempDir tmp;
  const std::string d = tmp.mkdir("d");
  const std::string e = tmp.mkdir("e");
  const std::string blank = tmp.mkdir("with blank");
  const std::string f = tmp.file("f", "not a directory");
  const std::string missing = tmp / "missing";
  for (const char* key : {"solver_path", "solverpath"}) {
    core::Workspace ws("m");
    testing::internal::CaptureStderr();
    // Fields are split on ";". The empty field between ";;" is dropped silently, a missing path
    // warns "does not exist", a plain file warns "must be a directory", and only d is kept, stored
    // with a trailing "/".
    ws.setOption(key, d + ";;" + missing + ";" + f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: path " + missing + " does not exist\n" + "Warning: path " + f +
                  " must be a directory\n")
        << key;
    EXPECT_EQ(ws.solverPaths(), Strings{d + "/"}) << key;

    testing::internal::CaptureStderr();
    // d, d + "/" and d + "\\" all count as the same directory, so the list keeps one entry; the
    // warnings printed here are captured and thrown away.
    for (const std::string& again : {d, d + "/", d + "\\"}) ws.setOption(key, again);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ws.solverPaths(), Strings{d + "/"}) << key;

    // ":" also separates fields. New directories are appended after the existing ones in the order
    // given, and a name containing a blank is kept whole.
    ws.setOption(key, e + ":" + blank);
    EXPECT_EQ(ws.solverPaths(), (Strings{d + "/", e + "/", blank + "/"})) << key;

    // One directory named alone must be one.
    testsupport::expectError([&] { ws.setOption(key, missing); }, core::FileNotFoundError,
                             "FileNotFoundError: solver directory " + missing + " does not exist");
    // "f;" still counts as one field named alone, because the empty field after ";" is dropped, so
    // it raises an error rather than a warning.
    testsupport::expectError([&] { ws.setOption(key, f + ";"); }, core::NotDirectoryError,
                             "NotDirectoryError: solver directory " + f + " is not a directory");
    // Neither failed call changed the list.
    EXPECT_EQ(ws.solverPaths(), (Strings{d + "/", e + "/", blank + "/"})) << key;
  }
}

// A list set again (as each model load does) warns of a directory once, and
// with the solver's output off not at all.
TEST(WorkspaceOptions, SolverPathWarnsOfADirectoryOnce) {
  TempDir tmp;
  const std::string d = tmp.mkdir("d");
  const std::string a = tmp / "a", b = tmp / "b";
  core::Workspace ws("m");
  testing::internal::CaptureStderr();
  // The same list set twice and then reordered warns once each for a and b, because a path already
  // warned about is not reported again.
  ws.setOption("solver_path", a + ":" + d + ":" + b);
  ws.setOption("solver_path", a + ":" + d + ":" + b);
  ws.setOption("solver_path", b + ":" + d);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: path " + a + " does not exist\nWarning: path " + b + " does not exist\n");

  core::Workspace quiet("m");
  quiet.setOption("solver_output", "0");
  testing::internal::CaptureStderr();
  // With solver output off, no warning is printed, yet the missing a is still filtered out and d
  // is still kept.
  quiet.setOption("solver_path", a + ":" + d);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(quiet.solverPaths(), Strings{d + "/"});
}

TEST(WorkspaceOptions, SolverPathSkipsAFieldThatCannotBeExamined) {
  TempDir tmp;
  const std::string d = tmp.mkdir("d");
  // A link pointing to itself, so asking for its status fails.
  fs::create_symlink(tmp / "loop", tmp / "loop");  // its status query fails with ELOOP
  core::Workspace ws("m");
  testing::internal::CaptureStderr();
  // The field that cannot be examined is reported as not existing and skipped, and the fields
  // after it are still processed; here tmp's own directory is added after d.
  ws.setOption("solver_path", d + ";" + (tmp / "loop") + ";" + tmp.path().string());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: path " + (tmp / "loop") + " does not exist\n");
  EXPECT_EQ(ws.solverPaths(), (Strings{d + "/", tmp.path().string() + "/"}));
}

TEST(PathHelpers, ExistenceAndDirectories) {
  TempDir tmp;
  const std::string dir = tmp.mkdir("dir");
  const std::string file = tmp.file("file");
  fs::create_symlink(dir, tmp / "to-dir");
  fs::create_symlink(tmp / "gone", tmp / "dangling");
  struct Case {
    std::string path;
    bool exists, directory;
  };
  // The empty path counts as an existing directory. Symlinks are followed, so "to-dir" is a
  // directory and "dangling" does not exist.
  const Case cases[] = {
      {"", true, true},
      {dir, true, true},
      {file, true, false},
      {tmp / "to-dir", true, true},
      {tmp / "dangling", false, false},
      {tmp / "missing", false, false},
      {file + "/below", false, false},  // a file on the way is "not found"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::pathExists(c.path), c.exists) << c.path;
    EXPECT_EQ(core::isDirectory(c.path), c.directory) << c.path;
  }
}

TEST(PathHelpers, JoinPath) {
  struct Case {
    const char *dir, *name, *joined;
  };
  // An empty dir returns the name unchanged, and an absolute name ignores dir. A "/" is added only
  // when dir lacks one, so "/" with "m" gives "/m", not "//m", and an empty name gives dir with a
  // trailing "/".
  const Case cases[] = {
      {"", "m", "m"},     {"d", "/abs", "/abs"}, {"d/", "m", "d/m"},
      {"d", "m", "d/m"},  {"d", "", "d/"},       {"d/", "", "d/"},
      {"", "", ""},       {"/", "m", "/m"},
  };
  for (const auto& c : cases) EXPECT_EQ(core::joinPath(c.dir, c.name), c.joined) << c.dir << "," << c.name;
}

// One enclosing pair of like quotes goes; anything else stays as written.
TEST(PathHelpers, Unquoted) {
  struct Case {
    const char *given, *name;
  };
  // Mismatched quotes and a lone quote are kept as written. "\"\"" becomes empty, and "\"\"x\"\""
  // loses only its outer pair.
  const Case cases[] = {
      {"\"m.qmd\"", "m.qmd"}, {"'m.qmd'", "m.qmd"},   {"\"a b\"", "a b"},
      {"\"m.qmd'", "\"m.qmd'"}, {"\"", "\""},          {"\"\"", ""},
      {"m.qmd", "m.qmd"},       {"\"\"x\"\"", "\"x\""}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(core::unquoted(c.given), c.name) << c.given;
}

TEST(PathHelpers, CurrentDirectoryOfAnyLength) {
  TempDir tmp;
  CwdGuard restore;
  fs::current_path(fs::canonical(tmp.path()));
  // Descend component by component, so no single call meets the whole path.
  while (fs::current_path().string().size() < 1100) {
    // The 1 is kept back for the "/" that joins the next component. For example, at 1000
    // characters, left is 99, the part is 99 'd's, and the new path has exactly 1100 characters.
    const std::size_t left = 1100 - fs::current_path().string().size() - 1;
    // Capping each component at 200 characters keeps every single name short while the whole path
    // grows past 1100.
    const std::string part(std::min<std::size_t>(left, 200), 'd');
    fs::create_directory(part);
    fs::current_path(part);
  }
  const std::string deep = fs::current_path().string();
  ASSERT_EQ(deep.size(), 1100u);
  // currentDirectory must return the whole 1100-character path, not a truncated or failed result.
  EXPECT_EQ(core::currentDirectory(), deep);
}

// The known solvers in listing order, with the option word for other files,
// the executable's suffix and the option word for .nl files.
TEST(SolverRegistry, HoldsTheKnownSolversInOrder) {
  // The registry is an ordered list of name and call pairs. Each call is three strings: the option
  // word for other files, the executable's suffix and the option word for .nl files.
  const core::SolverRegistry expected = {
      {"admm", {"", "", ""}},
      {"xpress", {"", "", ""}},
      {"minos", {"", "", "wantsol=1"}},
      {"snopt", {"", "", "wantsol=1"}},
      {"loqo", {"", "", "wantsol=1"}},
      {"lindoglobal", {"", "", "wantsol=1"}},
      {"gurobi", {"", "", "wantsol=1"}},
      {"scip", {"", "", "-AMPL"}},
      {"gecode", {"", "", "wantsol=1"}},
      {"knitro", {"", "ampl", "wantsol=1"}},
      {"jacop", {"", "", "wantsol=1"}},
      {"pelmora", {"-e", "ampl", "wantsol=1"}},
      {"ipopt", {"", "", "wantsol=1"}},
      {"couenne", {"", "", "wantsol=1"}},
      {"cplex", {"", "", "wantsol=1"}},
      {"bonmin", {"", "", "wantsol=1"}},
      {"highs", {"", "", "wantsol=1"}},
      {"copt", {"", "ampl", "wantsol=1"}},
      {"ilogcp", {"", "", "wantsol=1"}},
      {"baron", {"", "", "wantsol=1"}},
      {"cbc", {"", "", "-AMPL"}},
      {"lgo", {"", "", "wantsol=1"}},
  };
  const core::SolverRegistry registry = core::solverRegistry();
  // The exact count is checked first, so the index loop below cannot read past the end.
  ASSERT_EQ(registry.size(), 22u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(registry[i].first, expected[i].first) << i;
    EXPECT_EQ(registry[i].second, expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(registry.front().first, "admm");
  EXPECT_EQ(registry.back().first, "lgo");
  // findSolver matches names exactly, so "CBC" is not found even though the solver option
  // lowercases it; the result compares equal to a SolverCall and tests false when no solver
  // matches.
  EXPECT_EQ(core::findSolver(registry, "cbc"), (core::SolverCall{"", "", "-AMPL"}));
  EXPECT_FALSE(core::findSolver(registry, "CBC"));
  EXPECT_EQ(core::kDefaultSolver, "pelmora");
}

TEST(SolverRegistry, CopiesAreIndependent) {
  // solverRegistry returns the list by value. Editing, erasing and appending in this copy must not
  // reach the result of the next call.
  core::SolverRegistry copy = core::solverRegistry();
  copy.front().second[2] = "changed";
  copy.erase(copy.begin() + 1);
  copy.push_back({"mine", {"", "", ""}});
  const core::SolverRegistry next = core::solverRegistry();
  ASSERT_EQ(next.size(), 22u);
  EXPECT_EQ(next[0].second[2], "");
  EXPECT_EQ(next[1].first, "xpress");
  EXPECT_FALSE(core::findSolver(next, "mine"));
}

TEST(Workspace, TwoWorkspacesKeepSeparateState) {
  VerboseGuard v(1);
  TempDir tmp;
  auto a = std::make_unique<core::Workspace>("a");
  auto b = std::make_unique<core::Workspace>("b");
  a->setOption("solver", "ipopt");
  a->setOption("solver_path", tmp.path().string());
  a->setOption("solver_options", "max_iter=5");
  a->setOption("solver_output", "0");
  a->setOption("presolve", "0");
  // Symbol p is added only to a's symbol table.
  a->symbols().addSymbol("p", core::NumberType, core::makeSetPseudo(), 1, nullptr);
  // Allowing message 164 on a is counted on a alone, giving 1 there and 0 on b.
  a->allowMessage(164);

  EXPECT_EQ(b->solverName(), "");
  EXPECT_TRUE(b->solverPaths().empty());
  EXPECT_TRUE(b->solverOptions().empty());
  EXPECT_TRUE(b->solverOutput());
  // b's parser and store keep a presolve setting of 0.
  EXPECT_EQ(b->parser().presolve(), 0);
  EXPECT_EQ(b->store().presolveMode(), 0);
  EXPECT_EQ(b->symbols().find("p"), nullptr);
  EXPECT_NE(a->symbols().find("p"), nullptr);
  EXPECT_EQ(b->messageCount(164), 0u);
  EXPECT_EQ(a->messageCount(164), 1u);
  EXPECT_EQ(b->modelName(), "b");

  // Destroying a first shows that b does not depend on a's lifetime; b still accepts and keeps a
  // new solver.
  a.reset();  // b lives on unharmed
  b->setOption("solver", "cbc");
  EXPECT_EQ(b->solverName(), "cbc");
  b.reset();
}

TEST(Workspace, TensorToScalarDoesNotDuplicateEntities) {
  core::Workspace ws("m");
  core::TensorModel& tm = ws.store().tensorModel;
  auto x = tm.addVar("x", {2, 1});
  ws.symbols().addSymbol("x", core::MatrixVarType, core::makeSetPseudo(), 10, nullptr);
  const auto a = testsupport::constants({1, 2}, {1, 2});
  tm.addCon("c", testsupport::expr({testsupport::mono(a, 0, {x})}), ">=", nullptr,
            testsupport::constants({1, 1}, {3}));
  // The variable and constraint live only in the tensor model, so the scalar model still counts as
  // empty.
  EXPECT_TRUE(ws.isModelEmpty());
  ws.tensorToScalar();
  const auto variables = ws.store().variables;
  const auto constraints = ws.store().constraints;
  // After the first conversion, the store holds two variables and one constraint.
  EXPECT_EQ(variables.size(), 2u);
  EXPECT_EQ(constraints.size(), 1u);
  ws.tensorToScalar();
  // A second conversion leaves both lists equal to the first result, so converting again adds no
  // duplicates.
  EXPECT_EQ(ws.store().variables, variables);
  EXPECT_EQ(ws.store().constraints, constraints);
  EXPECT_FALSE(ws.isModelEmpty());
}

}  // namespace
