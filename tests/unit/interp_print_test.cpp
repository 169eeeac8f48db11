// Print statements run from model text: what they write on standard output
// and into the workspace's output files, expand and check.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Core/algebra/Term.h"
#include "Core/interp/PrintInstr.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

#include "support/ModelText.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

using Model = testsupport::ModelText;

// Reads the whole file into one string, so tests can compare what the prints wrote.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The number of this process's open descriptors that name path.
int openDescriptors(const std::string& path) {
  // Each entry of /proc/self/fd is a link to what that descriptor has open. The error code keeps
  // an entry that cannot be read from throwing. The comparison is exact, so path must be in the
  // form the link shows, such as an absolute path.
  int count = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(fd.path(), ec) == std::filesystem::path(path)) ++count;
  }
  return count;
}

// Each statement's standard output is captured whole. The cases run in order on one model that
// holds x, S and p, with p[i] = 2i.
TEST(Print, StandardOutput) {
  Model m;
  m.run("var x; set S = {\"u\", \"v\"}; param p{i in 1..3} := i * 2;");
  const struct {
    const char* statement;
    const char* output;
  } cases[] = {
      // Strings join their neighbours; other items are parted by a blank.
      {"print \"a\", 1, \"b\";", "a1b\n"},
      {"print 7 mod 3, 7 div 2;", "1 3\n"},
      {"print 2.5, 3.0, 1/3;", "2.5 3 0.333333\n"},
      {"print \"x = \", 2, 3, \"!\";", "x = 2 3!\n"},
      // A tuple leaves the line open; a truth value ends it.
      {"print <1, 2>; print <\"a\">; print 1 == 1;", "[1, 2][a]true\n"},
      {"print 1 > 2;", "false\n"},
      {"print {1..3};", "Range: |1|{1, 2, 3}\n"},
      {"print {\"a\"};", "List: |1|{\"a\"}\n"},
      {"print S;", "List: |1|{\"u\", \"v\"}\n"},
      {"print x + 1; print 2;", "x +1\n2\n"},
      {"print \"{:.3f}|{}\" % 2, \"x\";", "2.000|x\n"},
      {"print \"{}\" % {1..7};", "{1, 2, 3, 4, 5...}\n"},
      {"print \"{} {} {}\" % <1, \"a\">, 1 < 2, S;", "[1, a] true {u, v}\n"},
      {"print \"{1}{0}{{}}\" % \"a\", 2.5;", "2.5a{}\n"},
      {"print \"{:>6.1e}\" % 12345;", "1.2e+04\n"},
      // The infinite bounds are passed as texts.
      {"print \"{}|{}\" % x.ub, x.lb;", "inf|-inf\n"},
      {"print p[2];", "4\n"},
      {"print \"{}|{}\" % p, p[3];", "1: 2, 2: 4, 3: 6|6\n"},
      {"print f'x';", ""},
      // "iis" is a plain name.
      {"print iis;", "iis\n"},
      {"check 1 == 1;", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(m.printed(c.statement), c.output) << c.statement;
}

// A constraint is put straight into the store and wrapped as entry [1] of a symbol c. Printing
// c[1] must then give the constraint's own text, and printing c the symbol's detailed text.
TEST(Print, ConstraintsAndTheirSymbols) {
  Model m;
  m.run("var x; var y; t = 2 * x + y;");
  core::Workspace& ws = m.ws;
  ws.store().addCons(ws, "c_1", 2, 0, m.value("t")->getTerm()->clone(), 0, 4);
  const core::ConsPtr cons = ws.store().findCons("c_1");
  ASSERT_TRUE(cons);
  const core::SymbolPtr c =
      ws.symbols().addSymbol("c", core::ConstraintType, core::makeSetPseudo(), 1, nullptr);
  c->addEntry(core::makeConsEntry(core::Tuple::fromInts({1}), cons));
  EXPECT_EQ(m.printed("print c[1];"), cons->toString() + "\n");
  EXPECT_EQ(m.printed("print c;"), c->toString(1) + "\n");
  EXPECT_NE(cons->toString().find("x"), std::string::npos);

  // An objective instance has no printed form.
  const core::SymbolPtr o =
      ws.symbols().addSymbol("o", core::ObjectiveType, core::makeSetPseudo(), 1, nullptr);
  // The objective entry is built the same way, but printing it fails: on standard output with one
  // error, and into a file with another.
  const core::ObjPtr objective = ws.store().addObj("o_1", m.value("t")->getTerm()->clone());
  o->addEntry(core::makeObjEntry(core::Tuple::fromInts({1}), objective));
  EXPECT_EQ(m.failure("print o[1];"),
            "NotImplementedError: this type does not implement the printing operation");
  testsupport::TempDir dir;
  const std::string out = dir / "c.txt";
  EXPECT_EQ(m.failure("print o[1] : \"" + out + "\";"), "TypeError: invalid printable object");
  // The ':' print and the '>>' print both land in the same file, one after the other.
  m.run("print c[1] : \"" + out + "\";");
  m.run("print c >> \"" + out + "\";");
  EXPECT_EQ(fileText(out), cons->toString() + "\n" + c->toString(1) + "\n");
}

TEST(Print, DeclaredConstraints) {
  Model m;
  m.run("var x >= 0; var y >= 0; subto c{i in 1..2}: i*x + y <= 4;");
  // Terms are shown y first, and the coefficient 1 is left out.
  EXPECT_EQ(m.printed("print c[2];"), "y +2*x <= 4\n");
  EXPECT_EQ(m.printed("print c;"),
            "Name  : c\nType  : Constraint\nCount : 2\nEntries:\n"
            "    [1] -> y +x <= 4\n    [2] -> y +2*x <= 4\n");
  // A formatted print takes a whole symbol's short text; an instance has
  // none.
  EXPECT_EQ(m.printed("print \"{}|{}\" % c, c[1];"),
            "1: y +x <= 4, 2: y +2*x <= 4|[Noneprintable Object]\n");
}

// Every refusal must write nothing to standard output. Its error text starts with the position
// lines, and the kind and message begin a later line. A case given only as "ValueError: " checks
// the kind, not the message.
TEST(Print, Refusals) {
  Model m;
  m.run("var x;");
  const struct {
    const char* statement;
    const char* error;
  } cases[] = {
      {"expand 3;",
       "ShapeError: `expand` shows an expression of variables or a matrix, not a number; "
       "`print` shows other values"},
      {"check 1 == 2;", "ValueError: check failed!"},
      {"print \"{:d}\" % 2.5;", "ValueError: "},
      {"print \"{} {}\" % 1;", "ValueError: "},
      {"print \"{:.2f}\" % \"a\";", "ValueError: "},
      {"print \"{:.2f}\" % x.ub;", "ValueError: "},
      {"print 1 : 2;", "TypeError: invalid output file name"},
  };
  for (const auto& c : cases) {
    std::string error;
    testing::internal::CaptureStdout();
    error = testsupport::errorText([&] { m.run(c.statement); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.statement;
    // The kind and the message follow the position lines.
    const std::string::size_type at = error.find("\n" + std::string(c.error).substr(0, 5));
    ASSERT_NE(at, std::string::npos) << c.statement << ": " << error;
    EXPECT_TRUE(error.substr(at + 1).starts_with(c.error)) << c.statement << ": " << error;
    EXPECT_TRUE(error.starts_with("*** File \"<stdin>\"")) << c.statement << ": " << error;
  }
}

TEST(Print, ExpandShowsLongTermsShortened) {
  Model m;
  m.run("var x{1..16}; var y{1..3};");
  EXPECT_EQ(m.printed("expand sum{i in 1..3} y[i];"), "y[1] +y[2] +y[3]\n");
  // With 16 terms only the first three and the last are shown, while three terms in all are shown
  // whole.
  const std::string shortened = m.printed("expand sum{i in 1..16} x[i];");
  EXPECT_EQ(shortened, "x[1] +x[2] +x[3] ...  x[16]\n") << shortened;
}

// Prints of either form to one path share one open file: the workspace keeps two entries, one per
// path, and out has a single descriptor. A truth value printed to a file becomes 1 or 0, not true
// or false. Destroying the model through reset closes both files.
TEST(PrintFiles, PrintsShareTheOpenFileUntilTheWorkspaceEnds) {
  testsupport::TempDir dir;
  const std::string out = dir / "out.txt";
  // other starts with text that the '>>' print keeps, appending 7 after it.
  const std::string other = dir.file("other.txt", "kept\n");
  auto m = std::make_unique<Model>();
  m->run("print 1 : \"" + out + "\";\n"
         "print \"a\", 2 : \"" + out + "\";\n"
         "print <1, \"b\"> >> \"" + out + "\";\n"
         "print 1 == 1 : \"" + out + "\";\n"
         "print 1 == 2 : \"" + out + "\";\n"
         "print {1..2} : \"" + out + "\";\n"
         "print \"{:.2f}|{}\" % 1.5, {3} >> \"" + out + "\";\n"
         "print 7 >> \"" + other + "\";");
  EXPECT_EQ(fileText(out), "1\na2\n[1, b]\n1\n0\nRange: |1|{1, 2}\n1.50|List: |1|{3}\n");
  EXPECT_EQ(fileText(other), "kept\n7\n");
  EXPECT_EQ(m->ws.outputFiles().size(), 2u);
  EXPECT_EQ(openDescriptors(out), 1);
  m.reset();
  EXPECT_EQ(openDescriptors(out), 0);
  EXPECT_EQ(openDescriptors(other), 0);
}

// The ':' print opens and empties the file before formatting fails, so the old text is gone and
// nothing new is written.
TEST(PrintFiles, AFailingFormattedPrintLeavesTheFileEmptied) {
  testsupport::TempDir dir;
  const std::string out = dir.file("o.txt", "old text\n");
  Model m;
  EXPECT_EQ(m.failure("print \"{:.2f}\" % \"a\" : \"" + out + "\";").substr(0, 12), "ValueError: ");
  EXPECT_EQ(fileText(out), "");
  // Argument failures come after the file is opened too.
  m.run("def one(a) := a;");
  EXPECT_EQ(m.failure("print \"{}\" % one(1, 2) >> \"" + out + "\";").substr(0, 13), "RuntimeError:");
  // After the failures the file is empty, so appending leaves just 1.
  m.run("print \"{}\" % 1 >> \"" + out + "\";");
  EXPECT_EQ(fileText(out), "1\n");
}

// A file that cannot be opened is reported and not kept among the workspace's output files.
TEST(PrintFiles, WriteFailuresAreReported) {
  testsupport::TempDir dir;
  Model m;
  const std::string missing = dir / "no/such/dir/out.txt";
  EXPECT_EQ(m.failure("print 1 : \"" + missing + "\";"), "IOWriteError: failed to open " + missing);
  EXPECT_TRUE(m.ws.outputFiles().empty());
  // Only writing and appending are modes.
  EXPECT_THROW(core::openOutputFile(m.ws, dir / "r.txt", "r"), std::runtime_error);
  EXPECT_TRUE(m.ws.outputFiles().empty());
  // /dev/full opens but fails every write, and the check is skipped where it cannot be opened for
  // writing.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_EQ(m.failure("print 1 : \"/dev/full\";"), "IOWriteError: failed to write /dev/full");
    EXPECT_EQ(m.failure("print \"{}\" % 1 >> \"/dev/full\";"), "IOWriteError: failed to write /dev/full");
  }
}

}  // namespace
