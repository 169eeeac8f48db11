// The members of the handles that change or describe the model do it for
// every kind of row, or refuse saying why: drop() of logical rows, of a !=
// and of relations presolve made bounds; isLogical() and the text of a
// logical constraint; renames that would merge columns of an LP file; the
// numbers a variable takes; the names in messages. Tables of cases, each a
// small model and what it gives.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qiro/qiro.h"

#include "support/SolvedModel.h"
#include "support/SolverDir.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

using testsupport::failure;

// A model in a directory of its own, solved by the test build of the
// default solver with its output off.
struct Model : testsupport::SolvedModel {
  explicit Model(const std::string& text) : SolvedModel("m.qmd", text) {}
};

// a integer in 0..8, and b in 0..3 where a case names it.
constexpr const char* kA = "var a integer >= 0 <= 8;\nmaximize o: a;\n";
constexpr const char* kAB = "var a integer >= 0 <= 8;\nvar b >= 0 <= 3;\nmaximize o: a + b;\n";

struct DropCase {
  const char* what;
  std::string text;
  const char* name;    // the constraint dropped
  std::string solves;  // before the drop, after it, after restore; or what drop raised
};

std::string dropAndRestore(const DropCase& c) {
  Model m(c.text);
  std::string seen = m.solved();
  qiro::Constraint row = m.q.getConstraint(c.name);
  const std::string refused = failure([&] { row.drop(); });
  if (refused != "no exception") return seen + " | " + refused;
  seen += " " + m.solved();
  row.restore();
  return seen + " " + m.solved();
}

// "| ValueError: ..." of drop on a family presolve made bounds.
std::string presolved(const std::string& name) {
  return "| ValueError: drop: constraint `" + name +
         "` holds no row: presolve made its relation on one variable a bound of that variable, "
         "which drop cannot take back; to make it a row that drop can take out, set the option "
         "presolve to 0 before it (`option presolve 0;` in model text)";
}

// The same for a range on one variable, which is always made bounds.
std::string range(const std::string& name) {
  return "| ValueError: drop: constraint `" + name +
         "` holds no row: its range on one variable was made bounds of that variable, which "
         "drop cannot take back; to make rows that drop can take out, state its two sides as "
         "two relations after `option presolve 0;`";
}

TEST(PublicMembers, DropLeavesOutEveryKindOfRowOrSaysWhyItCannot) {
  const std::string a = kA, ab = kAB, off = "option presolve 0;\n";
  const std::string family = "set I := 1 .. 3;\nvar x[I] >= 0 <= 10;\n"
                             "subto c {i in I}: x[i] <= i;\nmaximize p: sum {i in I} x[i];\n";
  const std::vector<DropCase> cases = {
      {"!=", a + "subto ne: a != 8;\n", "ne", "7 8 7"},
      {"a condition on variables", ab + "subto c: if a >= 5 then b <= 0 end;\n", "c", "8 11 8"},
      {"a condition with else", ab + "subto c: if a >= 5 then b <= 0 else b <= 1 end;\n", "c",
       "8 11 8"},
      {"a plain row of two variables", ab + "subto s: a + b <= 5;\n", "s", "5 11 5"},
      {"one variable", a + "subto most: a <= 5;\n", "most", "5 " + presolved("most")},
      {"a range on one variable", a + "subto r: 1 <= a <= 5;\n", "r", "5 " + range("r")},
      {"a multiple of one variable", a + "subto two: 2*a <= 10;\n", "two",
       "5 " + presolved("two")},
      {"an indexed family on one variable each", family, "c", "6 " + presolved("c")},
      {"one variable, presolve off", off + a + "subto most: a <= 5;\n", "most", "5 8 5"},
      {"a range, presolve off", off + a + "subto r: 1 <= a <= 5;\n", "r", "5 " + range("r")},
      {"the sides of a range, presolve off", off + a + "subto lo: a >= 1;\nsubto hi: a <= 5;\n",
       "hi", "5 8 5"},
      {"a multiple, presolve off", off + a + "subto two: 2*a <= 10;\n", "two", "5 8 5"},
      {"the indexed family, presolve off", off + family, "c", "6 30 6"},
  };
  for (const DropCase& c : cases) EXPECT_EQ(dropAndRestore(c), c.solves) << c.what;
}

TEST(PublicMembers, AnInstanceOfALogicalConstraintDropsItsRows) {
  Model m("var a integer >= 0 <= 8;\nset I := 1 .. 2;\n"
          "subto ne {i in I}: a != 9 - i;\nmaximize o: a;\n");
  EXPECT_EQ(m.solved(), "6");
  qiro::Constraint ne = m.q.getConstraint("ne");
  ne.get(uint64_t{1}).drop();  // a != 7
  EXPECT_EQ(m.solved(), "7");
  ne.drop();
  EXPECT_EQ(m.solved(), "8");
}

struct LogicalCase {
  const char* what;
  std::string text;
  const char* name;
  std::string seen;  // isLogical of the handle and of its first instance, its count
};

TEST(PublicMembers, IsLogicalAnswersForTheHandleAndItsInstances) {
  const std::vector<LogicalCase> cases = {
      {"a condition", "var a integer >= 0 <= 8;\nvar mm binary;\n"
                      "subto machine: if a >= 5 then mm >= 1 end;\n", "machine", "1 1 1"},
      {"!=", "var a integer >= 0 <= 8;\nsubto ne: a != 3;\n", "ne", "1 1 1"},
      {"an indexed !=", "var a integer >= 0 <= 8;\nsubto ne {i in 1 .. 3}: a != i;\n", "ne",
       "1 1 3"},
      {"a plain row", "var a >= 0;\nvar b >= 0;\nsubto s: a + b <= 3;\n", "s", "0 0 1"},
      {"conditions joined by and", "var a integer >= 0 <= 8;\nsubto s: a != 4 and a != 5;\n", "s",
       "1 1 2"},
      {"a condition of two relations joined by or",
       "var a integer >= 0 <= 8;\nvar b integer >= 0 <= 3;\n"
       "subto s: if a >= 5 or b >= 1 then a <= 6 end;\n",
       "s", "1 1 1"},
      {"a plain row joined to a condition: the handle is not logical, its second instance is",
       "option presolve 0;\nvar a integer >= 0 <= 8;\nvar b integer >= 0 <= 3;\n"
       "subto s: a >= 1 and if a >= 5 then b <= 1 end;\n",
       "s", "0 0 2"},
      {"an indexed plain family", "var x{1 .. 2} >= 0;\nsubto c {i in 1 .. 2}: x[i] + x[3 - i] <= 3;\n",
       "c", "0 0 2"},
  };
  for (const LogicalCase& c : cases) {
    Model m(c.text);
    const qiro::Constraint handle = m.q.getConstraint(c.name);
    const std::string seen = std::to_string(handle.isLogical()) + " " +
                             std::to_string(handle.get(uint64_t{0}).isLogical()) + " " +
                             std::to_string(handle.numInstances());
    EXPECT_EQ(seen, c.seen) << c.what;
    if (handle.numInstances() == 2) {
      EXPECT_EQ(handle.get(uint64_t{1}).isLogical(), handle.get(uint64_t{1}).toString().find(
                                                          "logical constraint") != std::string::npos)
          << c.what;
    }
  }
}

TEST(PublicMembers, ALogicalConstraintPrintsItsRows) {
  Model m("var a integer >= 0 <= 8;\nvar mm binary;\n"
          "subto machine: if a >= 5 then mm >= 1 end;\nsubto ne: a != 3;\n");
  const std::string machine = m.q.getConstraint("machine").toString();
  const std::string ne = m.q.getConstraint("ne").toString();
  EXPECT_EQ(machine.find("(null)"), std::string::npos) << machine;
  EXPECT_TRUE(machine.starts_with("<Constraint machine: logical constraint of 1 row: machine"))
      << machine;
  EXPECT_TRUE(ne.starts_with("<Constraint ne: logical constraint of 2 rows: ne_1_a_")) << ne;
}

// A rename to a name another variable has is refused at the rename, and
// the variable keeps its name; a variable the text declares later under a
// name a renamed one took makes LP and MPS files refuse, naming both.
TEST(PublicMembers, RenamesThatWouldMergeColumnsOfAFileAreRefused) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint64_t, const char*>> renames;
    std::string refused;  // what the last rename gives
  };
  const std::vector<Case> cases = {
      {"to the name of another", {{2, "s"}},
       "ValueError: name: variable `x[3]` cannot be named \"s\": variable `s` has that name, "
       "and a file names a column by its variable's name; give it a name no other variable has"},
      {"two to one new name", {{0, "dup"}, {1, "dup"}},
       "ValueError: name: variable `x[2]` cannot be named \"dup\": variable `dup` (made as "
       "`x[1]`) has that name, and a file names a column by its variable's name; give it a name "
       "no other variable has"},
      {"to a fresh name", {{2, "fresh"}}, "no exception"},
      {"to its own name", {{2, "fresh"}, {2, "fresh"}}, "no exception"},
  };
  for (const Case& c : cases) {
    Model m("set I := 1 .. 3;\nvar x[I] >= 0 <= 10;\nvar s >= 0 <= 5;\n"
            "maximize o: sum {i in I} i * x[i] + s;\n");
    const qiro::Variable x = m.q.getVariable("x");
    std::string last;
    for (const auto& [position, name] : c.renames)
      last = failure([&] { x.get(position).name(name); });
    EXPECT_EQ(last, c.refused) << c.what;
    EXPECT_EQ(failure([&] { m.q.write(m.dir.path().string(), "lp"); }), "no exception") << c.what;
    EXPECT_EQ(failure([&] { m.q.write(m.dir.path().string(), "mps"); }), "no exception") << c.what;
    EXPECT_EQ(m.solved(), "65") << c.what;
  }
  Model later("var x >= 0 <= 10;\nmaximize o: x;\n");
  later.q.getVariable("x").name("t");
  later.q.eval("var t >= 0 <= 1;\nsubto c: x + t <= 20;\n");
  for (const char* format : {"lp", "mps"})
    EXPECT_EQ(failure([&] { later.q.write(later.dir.path().string(), format); }),
              std::string("ValueError: variables `t` and `t` (made as `x`) have one name: in "
                          "an ") +
                  (format == std::string("lp") ? "LP" : "MPS") +
                  " file they would be one column; give one of them a name no other variable "
                  "has");
}

// A change made through a handle has no statement in model text: the
// source copy is refused naming it, and no file is left. The copy of the
// model as made reads back; the same model with a dropped row solves
// otherwise.
TEST(PublicMembers, TheSourceCopyRefusesChangesMadeThroughHandles) {
  const std::string text =
      "var a >= 0 <= 4;\nvar b >= 0 <= 9;\nsubto cap: a + b <= 13;\nmaximize o: a + b;\n";
  const std::vector<std::pair<std::function<void(qiro::QIRO&)>, std::string>> cases = {
      {[](qiro::QIRO&) {}, "no exception"},
      {[](qiro::QIRO& q) { q.getVariable("b").ub(1); }, "variable `b` was given bounds"},
      {[](qiro::QIRO& q) { q.getVariable("a").fix(3); }, "variable `a` was given bounds"},
      {[](qiro::QIRO& q) { q.getConstraint("cap").drop(); }, "constraint `cap` was dropped"},
  };
  for (const auto& [change, refused] : cases) {
    testsupport::TempDir dir;
    qiro::QIRO q("copy");
    q.eval(text);
    change(q);
    const std::string got = failure([&] { q.write(dir.path().string(), "qmd"); });
    EXPECT_EQ(got, refused == "no exception"
                       ? refused
                       : "ValueError: cannot write the model as model text: " + refused +
                             " through its handle, which model text cannot state");
    EXPECT_EQ(std::filesystem::exists(dir / "copy.qmd"), refused == "no exception") << refused;
  }
}

TEST(PublicMembers, AVariableTakesFiniteValuesOnly) {
  Model m("var x{1 .. 2} >= 0 <= 10;\n");
  qiro::Variable x = m.q.getVariable("x");
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { x.get(uint64_t{0}).setValue(std::nan("")); },
       "ValueError: setValue: NaN is no value of a variable; give a finite number"},
      {[&] { x.get(uint64_t{0}).setValue(-inf); },
       "ValueError: setValue: an infinite value is no value of a variable; give a finite number"},
      {[&] { x.fix(inf); },
       "ValueError: fix: an infinite value is no value of a variable; give a finite number"},
      {[&] { x.get(uint64_t{1}).fix(std::nan("")); },
       "ValueError: fix: NaN is no value of a variable; give a finite number"},
      {[&] { x.get(uint64_t{0}).ub(inf); }, "no exception"},
  };
  for (const auto& [call, expected] : cases) EXPECT_EQ(failure(call), expected);
  EXPECT_EQ(x.get(uint64_t{0}).lb(), 0.0);
  EXPECT_EQ(x.get(uint64_t{1}).ub(), 10.0);
}

TEST(PublicMembers, MessagesNameRowsAndHandlesAsTheModelTextDoes) {
  Model m("var chairs >= 0;\nvar tables >= 0;\nsubto machine: 2*chairs + 4*tables <= 80;\n"
          "subto k {i in {\"la\", \"sd\"}}: chairs + tables <= 100;\n"
          "maximize profit: 30*chairs + 50*tables;\n");
  EXPECT_EQ(failure([&] { m.q.getConstraint("machine").dual(); }),
            "ValueError: constraint `machine` has no dual value: no solve has given it one yet");
  // An instance taken by position or by index names the row as written.
  EXPECT_EQ(failure([&] { m.q.getConstraint("k").get(uint64_t{1}).dual(); }),
            "ValueError: constraint `k[\"sd\"]` has no dual value: no solve has given it one yet");
  EXPECT_EQ(failure([&] { m.q.getConstraint("k").get(qiro::Tuple({std::string("la")})).dual(); }),
            "ValueError: constraint `k[\"la\"]` has no dual value: no solve has given it one yet");
  EXPECT_EQ(failure([&] { m.q.getConstraint("k").lb(); }),
            "ValueError: object must be a Constraint entity: `k` is indexed and holds 2 "
            "constraints; pick one by position or by index (k[0] or k.find(key) in Python, get(0) "
            "or get(Tuple) in C++)");
  EXPECT_EQ(failure([] { qiro::Tuple(uint64_t{1} << 40); }),
            "ValueError: a Tuple of 1099511627776 elements: a Tuple holds at most 2147483647");
}

// Rows taken from the list of every row (getConstraints, or the handle on
// "_con") rather than from their family name themselves in messages as the
// model text does too: by their family and their own index, never by the
// store's name (`k_1`) or by their place in the list (`k[2]`). Rows no
// statement named keep the store's name, the one name they have.
TEST(PublicMembers, RowsFromEveryListNameThemselvesAsWritten) {
  const std::string text =
      "var chairs >= 0;\nvar tables >= 0;\nvar n integer >= 0 <= 5;\n"
      "subto machine: 2*chairs + 4*tables <= 80;\n"
      "subto k {i in {\"la\", \"sd\"}}: chairs + tables <= 100;\n"
      "subto g {i in 1 .. 2, j in {\"a\", \"b\"}}: i * chairs + tables <= 90;\n"
      "subto r {i in {1, 2}}: 1 <= chairs <= 5 + i;\n"
      "subto chairs + 2 * tables <= 70;\n"
      "subto h {i in 1 .. 3}: chairs + i * tables <= 60;\n"
      "maximize profit: 30*chairs + 50*tables + n;\n";
  Model m(text);
  const auto noDual = [](const std::string& name) {
    return "ValueError: constraint `" + name + "` has no dual value: no solve has given it one yet";
  };
  std::map<std::string, std::string> seen;
  for (qiro::Constraint row : m.q.getConstraints())
    seen[row.name()] = failure([&] { row.dual(); });
  const std::map<std::string, std::string> expected = {
      {"machine_1", noDual("machine")},
      {"k_1", noDual("k[\"la\"]")},
      {"k_2", noDual("k[\"sd\"]")},
      {"g_1", noDual("g[1, \"a\"]")},
      {"g_4", noDual("g[2, \"b\"]")},
      {"_QIRO_ANON_CONS_1_1", noDual("_QIRO_ANON_CONS_1_1")},
      {"h_2", noDual("h[2]")},
  };
  for (const auto& [name, message] : expected) EXPECT_EQ(seen[name], message) << name;

  // The list of every row, position by position, in a model no list of
  // rows was taken from before.
  const std::string range =
      "` has no dual value: it is a range on one variable, which presolve always makes bounds";
  Model fresh(text);
  qiro::Constraint all = fresh.q.getConstraint("_con");
  std::vector<std::string> messages;
  for (uint64_t i = 0; i < all.numInstances(); ++i) {
    qiro::Constraint row = all.get(i);
    const std::string message = failure([&] { row.dual(); });
    messages.push_back(message.substr(0, message.find(range) + range.size()));
  }
  EXPECT_EQ(messages.front(), noDual("machine"));
  EXPECT_EQ(messages[1], noDual("k[\"la\"]"));
  EXPECT_EQ(messages[6], noDual("g[2, \"b\"]"));
  EXPECT_EQ(messages[8], "ValueError: constraint `r[2]" + range);
  qiro::Constraint second = all.get(uint64_t{8});
  EXPECT_EQ(failure([&] { second.drop(); }).substr(0, 40),
            "ValueError: drop: constraint `r[2]` hold");
  // The row keeps the store's name as its name.
  EXPECT_EQ(all.get(uint64_t{1}).name(), "k_1");

  // A row kept after its model is gone names itself as the text does: its
  // handle learnt its index while the model lived.
  std::optional<qiro::Constraint> kept;
  {
    Model gone(text);
    for (const qiro::Constraint& row : gone.q.getConstraints())
      if (row.name() == "k_2") kept = row;
  }
  ASSERT_TRUE(kept);
  EXPECT_EQ(failure([&] { kept->dual(); }), noDual("k[\"sd\"]"));
}

}  // namespace

