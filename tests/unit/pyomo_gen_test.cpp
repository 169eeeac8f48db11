/*
 * Checks the generator that turns statements parsed by a workspace into a Python script for Pyomo.
 * A test either runs text through the Gen helper with the pygen setting on, or captures a
 * statement's tree without running it. With pygen on, it reads the whole script (header, entries
 * in statement order, footer) from the chosen output. A captured tree goes to translate or to one
 * of the generator's text functions. Statements without a faithful Pyomo form become an
 * untranslated entry that raises NotImplementedError, plus a warning on stderr, and the run goes
 * on.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Core/data/SetDecl.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/LogicInstr.h"
#include "Core/interp/LoopInstr.h"
#include "Core/interp/SetInstr.h"
#include "Core/interp/TupleInstr.h"
#include "Core/pyomo/PyomoGen.h"
#include "Core/values/Symbol.h"
#include "workspace/Workspace.h"

#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

using core::CodeNodePtr;
using core::PyomoGen;

// Reads the whole file into one string, used to compare a written script with the expected text.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The footer of a script without variables.
std::string bareFooter() { return PyomoGen(nullptr).footer(); }

// Counts occurrences, overlapping ones included, because each search restarts one character after
// the last match. For example, "aa" in "aaa" counts 2.
int countOf(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// A workspace whose statements can be captured instead of run, and handed
// to its generator.
struct Gen {
  // Every test gets a fresh workspace, so symbols and generator lines never carry over between
  // tests.
  core::Workspace ws{"m"};

  PyomoGen& gen() { return ws.parser().pyomoGen(); }
  void run(const std::string& text) { ws.eval(text); }
  // The root of the last statement of text, parsed but not run.
  CodeNodePtr capture(const std::string& text) {
    CodeNodePtr root;
    // The second argument makes the parser hand each statement's root to the observer instead of
    // running it. The lambda holds root by reference, so the observer must be removed before this
    // function returns, as the next lines do.
    ws.parser().setStatementObserver([&root](const CodeNodePtr& r) { root = r; }, true);
    ws.eval(text);
    // Without this reset, later run calls would also be captured and never executed.
    ws.parser().setStatementObserver(nullptr);
    // A text that yields no statement leaves root null, and callers would then index into nothing.
    EXPECT_TRUE(root) << text;
    return root;
  }
  // The script the generator writes after running text.
  std::string script(const std::string& text) {
    // Only the exact word "on" switches generation on, and "cout" sends the script to stdout so
    // the capture below can read it.
    ws.parser().settings()["pygen"] = "on";
    ws.parser().settings()["output"] = "cout";
    testing::internal::CaptureStdout();
    run(text);
    return testing::internal::GetCapturedStdout();
  }
  // The entry the generator makes of the statement; "(none)" when it adds
  // nothing.
  std::string entry(const std::string& text) {
    // translate prints a warning on stderr for refused statements. Capturing and discarding it
    // keeps test output clean while the entry text still carries the reason.
    testing::internal::CaptureStderr();
    std::optional<PyomoGen::Entry> made = gen().translate(capture(text));
    testing::internal::GetCapturedStderr();
    // translate returns no Entry for statements that add nothing to the model, such as
    // assignments, and "(none)" marks that case.
    return made ? made->text : "(none)";
  }
};

// A model text and the text it gives.
struct TextCase {
  const char* input;
  const char* text;
};

// ---- Switch and output ----

TEST(PyomoSwitch, OnlyTheExactWordOnTranslatesAndWrites) {
  // An empty string leaves the setting unset, and "On" differs from "on" only in case. In each
  // case the statement must still run and define I, while the generator keeps no lines and writes
  // nothing.
  for (const char* pygen : {"", "On", "off"}) {
    Gen g;
    if (*pygen) g.ws.parser().settings()["pygen"] = pygen;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    g.run("set I := {1, 2};");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << pygen;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << pygen;
    EXPECT_TRUE(g.ws.symbols().find("I")) << pygen;
    EXPECT_TRUE(g.gen().lines().empty()) << pygen;
  }
}

TEST(PyomoSwitch, TheScriptGoesWhereOutputSays) {
  const std::string statement = "model.I = pyo.Set(initialize=[1,2])\n";
  // The expected script for one set statement: the fixed header, one entry line and the footer of
  // a script without variables.
  const std::string script = PyomoGen::header() + statement + bareFooter();
  struct Case {
    std::optional<std::string> output;
    bool toStdout;
  };
  // Without an output setting the script goes to stderr, as it does for "cerr", and only "cout"
  // sends it to stdout. The other stream must stay empty each time.
  for (const Case& c : {Case{std::nullopt, false}, Case{"cerr", false}, Case{"cout", true}}) {
    Gen g;
    g.ws.parser().settings()["pygen"] = "on";
    if (c.output) g.ws.parser().settings()["output"] = *c.output;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    g.run("set I := {1, 2};");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.toStdout ? out : err, script) << c.output.value_or("(none)");
    EXPECT_EQ(c.toStdout ? err : out, "");
  }

  Gen g;
  testsupport::TempDir dir;
  g.ws.parser().settings()["pygen"] = "on";
  // A file path as output is rewritten after each run. The second run's file therefore holds both
  // set statements, not just the new one.
  g.ws.parser().settings()["output"] = dir / "m.py";
  g.run("set I := {1, 2};");
  EXPECT_EQ(slurp(dir / "m.py"), script);
  g.run("set K := {3};");
  EXPECT_EQ(slurp(dir / "m.py"), PyomoGen::header() + statement +
                                     "model.K = pyo.Set(initialize=[3])\n" + bareFooter());
}

TEST(PyomoSwitch, EveryCompletedRunWritesTheWholeScriptAgain) {
  Gen g;
  g.ws.parser().settings()["pygen"] = "on";
  g.ws.parser().settings()["output"] = "cout";
  testing::internal::CaptureStdout();
  g.run("set A := {1};");
  g.run("set B := {2};");
  const std::string out = testing::internal::GetCapturedStdout();
  // Two runs write the whole script twice, once per completed run. The last copy holds the entries
  // of both runs in statement order.
  EXPECT_EQ(countOf(out, PyomoGen::header()), 2);
  const std::string second = out.substr(out.rfind(PyomoGen::header()));
  EXPECT_EQ(second, PyomoGen::header() + "model.A = pyo.Set(initialize=[1])\n" +
                        "model.B = pyo.Set(initialize=[2])\n" + bareFooter());
}

TEST(PyomoSwitch, AFailingRunWritesNothingAndItsFailingStatementNeverAppears) {
  Gen g;
  g.ws.parser().settings()["pygen"] = "on";
  g.ws.parser().settings()["output"] = "cout";
  testing::internal::CaptureStdout();
  // The third statement fails when it runs: I has no member 9.
  EXPECT_THROW(g.run("set I := {1, 2};\nparam c[I] := <1> 5;\nparam d[I] := <9> 1;\n"),
               std::exception);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  g.run("set K := {3};");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, PyomoGen::header() + "model.I = pyo.Set(initialize=[1,2])\n" +
                     "model.c = pyo.Param(model.I,initialize = {1:5})\n" +
                     "model.K = pyo.Set(initialize=[3])\n" + bareFooter());
}

TEST(PyomoSwitch, ARunOfStatementsWithoutModelTextWritesHeaderAndFooterOnly) {
  Gen g;
  g.ws.parser().settings()["pygen"] = "on";
  g.ws.parser().settings()["output"] = "cout";
  testing::internal::CaptureStdout();
  // Assignments give no model text, so the script is header plus footer. The newline count pins
  // down the combined length of both.
  g.run("a = 1;\nb = a + 1;\n");
  const std::string script = testing::internal::GetCapturedStdout();
  EXPECT_EQ(script, PyomoGen::header() + bareFooter());
  EXPECT_EQ(countOf(script, "\n"), 14);
  EXPECT_EQ(PyomoGen::header().substr(0, PyomoGen::header().find('\n', 0)),
            "# -*- coding: utf-8 -*-");
  EXPECT_EQ(bareFooter(),
            "inst = model.create_instance()\nopt = SolverFactory(\"cbc\")\n"
            "result = opt.solve(inst)\nresult.write()\n");
}

// ---- Text functions ----

TEST(PyomoText, SubstitutionJoinSplitAndDictLiterals) {
  // The replacement contains the pattern itself, yet replaceAll does not loop. Searching goes on
  // after each inserted text, so both places are replaced exactly once.
  std::string t = "a ${x} b ${x}";
  EXPECT_EQ(PyomoGen::replaceAll(t, "${x}", "<${x}>"), "a <${x}> b <${x}>");
  t = "${x}${x}";
  // Only the first occurrence changes, and an empty text stays empty.
  EXPECT_EQ(PyomoGen::replaceFirst(t, "${x}", "1"), "1${x}");
  t = "";
  EXPECT_EQ(PyomoGen::replaceFirst(t, "${x}", "1"), "");
  EXPECT_EQ(PyomoGen::join(",", {"a", "b", "c"}), "a,b,c");
  EXPECT_EQ(PyomoGen::join(",", {}), "");
  // Empty fields are kept, including the one after a trailing separator, and an empty input gives
  // one empty field.
  EXPECT_EQ(PyomoGen::split("a,,b,", ","), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(PyomoGen::split("", ","), (std::vector<std::string>{""}));

  struct Case {
    PyomoGen::Pairs pairs;
    std::string text;
  };
  // A key containing a comma is put in parentheses, and a key already in parentheses is kept. A
  // single pair with an empty key gives its value alone, as for a parameter without index set. No
  // pairs give an empty text.
  const Case cases[] = {
      {{{"1", "10"}, {"a,b", "2"}}, "{1:10,(a,b):2}"},
      {{{"", "5"}}, "5"},
      {{{"3", "4"}}, "{3:4}"},
      {{{"1,2", "5"}, {"(3,4)", "6"}}, "{(1,2):5,(3,4):6}"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PyomoGen::dictLiteral(c.pairs), c.text);
}

TEST(PyomoText, NumbersReadBackExactlyAndStringsStayData) {
  struct Case {
    double value;
    const char* text;
  };
  // Numbers are written with no trailing zeros and with enough digits to give back the same
  // double, as 1.0/3 shows. The largest finite double and its negative are written as infinity and
  // -infinity.
  const Case cases[] = {{3, "3"},
                        {-2.5, "-2.5"},
                        {0.1, "0.1"},
                        {1234567.5, "1234567.5"},
                        {1e-7, "1e-07"},
                        {12345678, "12345678"},
                        {1.0 / 3, "0.3333333333333333"},
                        {DBL_MAX, "infinity"},
                        {-DBL_MAX, "-infinity"}};
  for (const Case& c : cases) EXPECT_EQ(PyomoGen::numberText(c.value), c.text);
  // A true infinity has no text here and is refused with Untranslated.
  EXPECT_THROW(PyomoGen::numberText(HUGE_VAL), PyomoGen::Untranslated);
  // Quote, backslash, newline and tab get their Python escapes, and the control byte 0x01 is
  // written as \x01.
  EXPECT_EQ(PyomoGen::stringLiteral("say \"hi\" \\ now\n\t\x01"),
            "\"say \\\"hi\\\" \\\\ now\\n\\t\\x01\"");
}

// ---- Expressions, tuples and index sets ----

TEST(PyomoExpressions, NumberChain) {
  Gen g;
  // The parameters and c must exist before the captured statements can refer to them, so they are
  // run rather than captured.
  g.run("set I := {1, 2}; param p := <> 1; param q := <> 2; param r := <> 3;"
        "param c[I] := <1> 1, <2> 2;");
  const TextCase cases[] = {
      {"3", "3"},
      {"-2.5", "-2.5"},
      {"0.1", "0.1"},
      {"1234567.5", "1234567.5"},
      {"1e-7", "1e-07"},
      {"1.7976931348623157e308", "infinity"},
      {"'a\"b\\c'", "\"a\\\"b\\\\c\""},
      {"p*(q+r)", "model.p*(model.q + model.r)"},
      {"p-(q-r)", "model.p - (model.q - model.r)"},
      {"p-q+r", "model.p - model.q + model.r"},
      {"-(p+q)", "-(model.p + model.q)"},
      {"p/(q*r)", "model.p/(model.q*model.r)"},
      {"c[i]*i + i", "model.c[i]*i + i"},
  };
  for (const TextCase& c : cases) {
    // In "param z[i in I] := expr;" the expression is the third child of the root.
    const CodeNodePtr root = g.capture(std::string("param z[i in I] := ") + c.input + ";");
    // Clearing before each case makes the names listed after the loop those of the last case
    // alone.
    g.gen().localNames().clear();
    // Parentheses are kept only where the operation order needs them: p-(q-r) keeps them, p-q+r
    // needs none. Names of the workspace get the model. prefix, loop indexes do not, and a quoted
    // string becomes a Python string literal.
    EXPECT_EQ(g.gen().exprText(root->children.at(2)), c.text) << c.input;
  }
  // A loop index used twice is recorded once.
  EXPECT_EQ(g.gen().localNames(), (std::vector<std::string>{"i"}));
  // Aggregates and integer arithmetic have no form here.
  for (const char* expr : {"sum {j in I} c[j]", "p mod 2", "max {j in I} c[j]"}) {
    const CodeNodePtr root = g.capture(std::string("param z[i in I] := ") + expr + ";");
    EXPECT_THROW(g.gen().exprText(root->children.at(2)), PyomoGen::Untranslated) << expr;
  }
}

TEST(PyomoExpressions, TermChainAndIndexSets) {
  Gen g;
  g.run("set I := {1, 2}; set J := {3}; param c[I] := <1> 1, <2> 2;"
        "var x[I]; var y[I]; var z; var u; var v;");
  const TextCase cases[] = {
      {"sum {i in I} x[i]*(y[i]+z)", "sum([ model.x[i] * (model.y[i] + model.z) for i in model.I ])"},
      {"u - (v - z)", "model.u - (model.v - model.z)"},
      {"-(u+v)", "-(model.u + model.v)"},
      {"2*u", "2 * model.u"},
      {"u*2", "model.u * 2"},
      {"u/4", "model.u / 4"},
      {"sum {i in I} c[i]*x[i]", "sum([ model.c[i] * model.x[i] for i in model.I ])"},
      {"sum {<i, j> in I*J} x[i]", "sum([ model.x[i] for (i,j) in model.I * model.J ])"},
  };
  for (const TextCase& c : cases) {
    // In an objective the expression is the second child of the root. Terms put spaces around *
    // and /, unlike the number chain, and a sum becomes a Python list comprehension over the index
    // set.
    const CodeNodePtr root = g.capture(std::string("minimize o: ") + c.input + ";");
    EXPECT_EQ(g.gen().termText(root->children.at(1)), c.text) << c.input;
  }
  // The index set of a sum alone.
  const CodeNodePtr root = g.capture("minimize o: sum {<i, j> in I*J} x[i];");
  // The index set of a sum is the first child of the sum node.
  const CodeNodePtr idxset = root->children.at(1)->children.at(0);
  // A tuple of indexes is written in parentheses, and a product of sets becomes Pyomo's * between
  // the model sets.
  EXPECT_EQ(g.gen().idxSetText(idxset), " for (i,j) in model.I * model.J");
  const CodeNodePtr one = g.capture("minimize o: sum {i in I} x[i];");
  EXPECT_EQ(g.gen().idxSetText(one->children.at(1)->children.at(0)), " for i in model.I");
  // An index set with a with condition has no form and is refused.
  const CodeNodePtr filtered = g.capture("minimize o: sum {i in I with i > 1} x[i];");
  EXPECT_THROW(g.gen().idxSetText(filtered->children.at(1)->children.at(0)),
               PyomoGen::Untranslated);
}

// ---- Set and parameter statements ----

TEST(PyomoStatements, SetTexts) {
  Gen g;
  g.run("set A := {1, 2}; set B := {2, 3}; set I := {1, 2}; set J := {\"a\"};");
  // union and + become |, minus stays -, symdiff becomes ^, inter becomes & and the product stays
  // *. A range becomes a RangeSet with step 1. A set indexed by another set with keyed data
  // becomes an S_initialize function that looks up a dictionary. It takes one argument per index,
  // and the names come from <a, b> when given.
  const TextCase cases[] = {
      {"set S := {1, 2, 3};", "model.S = pyo.Set(initialize=[1,2,3])"},
      {"set S := A union B;", "model.S = pyo.Set(initialize=model.A | model.B)"},
      {"set S := A - B;", "model.S = pyo.Set(initialize=model.A - model.B)"},
      {"set S := A symdiff B;", "model.S = pyo.Set(initialize=model.A ^ model.B)"},
      {"set S := A inter B;", "model.S = pyo.Set(initialize=model.A & model.B)"},
      {"set S := A * B;", "model.S = pyo.Set(initialize=model.A * model.B)"},
      {"set S := A + (B + A);", "model.S = pyo.Set(initialize=model.A | (model.B | model.A))"},
      {"set S := 1 .. 4;", "model.S = pyo.Set(initialize=pyo.RangeSet(1,4,1))"},
      {"set S := {};", "model.S = pyo.Set(initialize=[])"},
      {"set S[I] := {1};", "model.S = pyo.Set(model.I, initialize=[1])"},
      {"set S[I] := <1> {1}, <2> {2, 3};",
       "def S_initialize(model,i):\n    data = {1:[1],2:[2,3]}\n    return data.get(i)\n"
       "model.S =pyo.Set(model.I,initialize=S_initialize)\n"},
      {"set S[I * J] := <1, \"a\"> {1}, <2, \"a\"> {};",
       "def S_initialize(model,i,j):\n    data = {(1,\"a\"):[1],(2,\"a\"):[]}\n"
       "    return data.get((i,j))\nmodel.S =pyo.Set(model.I * model.J,initialize=S_initialize)\n"},
      {"set S[<a, b> in I * J] := <1, \"a\"> {3};",
       "def S_initialize(model,a,b):\n    data = {(1,\"a\"):[3]}\n"
       "    return data.get((a,b))\nmodel.S =pyo.Set(model.I * model.J,initialize=S_initialize)\n"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(g.entry(c.input), c.text) << c.input;
}

TEST(PyomoStatements, ParameterTexts) {
  Gen g;
  g.run("set I := {1, 2}; set J := {1, 2};");
  // Keyed data becomes a dictionary literal and a default is added after it. A value computed from
  // the index becomes a d_init function. A table of rows and columns becomes a p_dict_initialize
  // function that builds the dictionary from row and header keys.
  const TextCase cases[] = {
      {"param c[I] := <1> 5, <2> 7 default 0;",
       "model.c = pyo.Param(model.I,initialize = {1:5,2:7}, default = 0)"},
      {"param d[i in I] := i*2;",
       "def d_init(model,i):\n     return i*2\nmodel.d = pyo.Param(model.I,initialize = d_init)"},
      {"param q := <> 5;", "model.q = pyo.Param(initialize = 5)"},
      {"param k[I] := <2> 4;", "model.k = pyo.Param(model.I,initialize = {2:4})"},
      {"param e[I * J] := <1, 2> 5, <1, 1> 6;",
       "model.e = pyo.Param(model.I * model.J,initialize = {(1,2):5,(1,1):6})"},
      {"param w[I] := default 0;", "model.w = pyo.Param(model.I,initialize = 0)"},
      {"param p[I, J] := | 1, 2 | | 1 | 10, 20 | | 2 | 30, 40 |;",
       "def p_dict_initialize():\n"
       "    v = {}\n"
       "    header = [1,2]\n"
       "    row = [1,2]\n"
       "    data = [[10,20],\n"
       "            [30,40]]\n"
       "    i, j  = 0, 0\n"
       "    for r in row:\n"
       "        j = 0\n"
       "        for t in header:\n"
       "            rkey = [r]\n"
       "            if type(r) is tuple: rkey = list(r)\n"
       "            hkey = [t]\n"
       "            if type(t) is tuple: hkey = list(t)\n"
       "            key = tuple(rkey + hkey)\n"
       "            v[key] = data[i][j]\n"
       "            j = j + 1\n"
       "        i = i + 1\n"
       "    return v\n"
       "p_dict =  p_dict_initialize()\n"
       "model.p = pyo.Param(model.I * model.J,initialize = p_dict)"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(g.entry(c.input), c.text) << c.input;

  // A parameter statement without data of its own: the default alone.
  const CodeNodePtr root = g.capture("param c[I] := <1> 5 default 0;");
  root->children.at(2) = core::CodeNode::make(&g.ws.parser(), core::i_nop);
  const auto made = g.gen().translate(root);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->text, "model.c = pyo.Param(model.I, default = 0)");
}

TEST(PyomoStatements, StatementsWithoutFaithfulFormAreRefused) {
  Gen g;
  // The set I, the parameter c, the variable v and the named value n are run first so the refused
  // statements parse against them.
  g.run("set I := {1, 2}; param c[I] := <1> 1, <2> 2; var v; n = 1;");
  // Statements and the reasons they are refused for.
  const TextCase cases[] = {
      {"set S := {i in I with i > 1};", "(a set of the members an index set selects has no Pyomo form)"},
      {"param f[I] := <1> 5 default 3 mod 2;", "(`mod` has no Pyomo form)"},
      {"param g[I] := sum {j in I} c[j];", "(a `sum` computed into a number has no Pyomo form)"},
      {"param h[i in I with i > 1] := 1;", "(index set with a condition)"},
      {"set T[i in I] := {i};", "(the index i is not bound where the script uses it)"},
      {"set C := <1> {1}, <2> {2};", "(an indexed set without index set has no Pyomo form)"},
      {"param t[I, I] := | 1, 2 | | 1 | 10 |;", "(table row with 1 values for 2 columns)"},
      {"param k := <3> 4;", "(keyed data for a parameter without index set)"},
      {"param k := <\"a\"> 1, <\"b\"> 2;", "(keyed data for a parameter without index set)"},
      // Model statements in loops and conditions, which run another model
      // than their text states once.
      {"forall {i in I} { var w >= 0; }",
       "(`var` inside `forall`: statements in loops and conditions have no Pyomo form)"},
      {"while n < 3 { n = n + 1; subto r: v <= n; }",
       "(`subto` inside `while`: statements in loops and conditions have no Pyomo form)"},
      {"if n > 0 then { print n; } else { set S := {1}; }",
       "(`set` inside `if`: statements in loops and conditions have no Pyomo form)"},
      {"forall {i in I} { if i > 1 then minimize o: v; }",
       "(`minimize` inside `forall`: statements in loops and conditions have no Pyomo form)"},
  };
  // Each refused entry begins with a comment line repeating the statement. A raise line follows,
  // naming the location <stdin>:1 and the reason shown in the case.
  for (const TextCase& c : cases) {
    const std::string text = g.entry(c.input);
    EXPECT_EQ(text.substr(0, text.find('\n')), std::string("# untranslated: ") + c.input);
    EXPECT_NE(text.find("\nraise NotImplementedError(\"no Pyomo translation for the statement at "
                        "<stdin>:1 " +
                        std::string(c.text) + "\")"),
              std::string::npos)
        << text;
  }
  // Statements that are no model declarations add nothing.
  EXPECT_EQ(g.entry("a = 1;"), "(none)");
}

TEST(PyomoStatements, AnUnreadableTreeStillRunsAndLeavesAnUntranslatedEntry) {
  Gen g;
  g.ws.parser().settings()["pygen"] = "on";
  g.ws.parser().settings()["output"] = "cout";
  // A set declaration whose name the script cannot use, built by hand.
  core::BaseParser& p = g.ws.parser();
  // The tree is a set declaration with a name, an index set node holding true, and an empty-set
  // node of size 0. The name has a hyphen, so the generator cannot turn it into a Python name.
  const CodeNodePtr root = core::CodeNode::make(
      &p, core::i_newsym_set1, 3,
      {p.makeNameNode(p.intern("not-a-name")),
       core::CodeNode::make(&p, core::i_idxset_pseudo_new, 1,
                            {core::CodeNode::make(&p, core::i_bool_true)}),
       core::CodeNode::make(&p, core::i_set_empty, 1, {p.makeSizeNode(0)})});
  testing::internal::CaptureStderr();
  // onStatement both runs the statement and hands it to the generator. The symbol is created even
  // though the generator refuses the statement.
  p.onStatement(root);
  const std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(g.ws.symbols().find("not-a-name"));
  // The refused statement still leaves one line, with an empty comment text and the location
  // <unknown>:1, since the tree was not read from source.
  ASSERT_EQ(g.gen().lines().size(), 1u);
  EXPECT_EQ(g.gen().lines()[0],
            "# untranslated: \nraise NotImplementedError(\"no Pyomo translation for the "
            "statement at <unknown>:1 (the name not-a-name is no Python name)\")");
  EXPECT_EQ(warning,
            "Warning: no Pyomo translation for the statement at <unknown>:1 (the name "
            "not-a-name is no Python name)\n");

  // A tree with too few children cannot be read at all.
  const CodeNodePtr broken =
      core::CodeNode::make(&p, core::i_newsym_set1, 1, {p.makeNameNode(p.intern("S"))});
  testing::internal::CaptureStderr();
  const auto made = g.gen().translate(broken);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(made);
  EXPECT_NE(made->text.find("(statement tree not readable)"), std::string::npos);
}

}  // namespace

namespace {

TEST(PyomoStatements, LongListsAndSumsNeedNoDeepStack) {
  Gen g;
  g.run("set I := {1};");
  // 100000 list members, keyed entries and summands make trees far deeper than a recursive walk
  // could handle on the small stack below.
  constexpr int n = 100000;
  std::string literal = "set S := {0";
  std::string entries = "param p[I] := <0> 0";
  std::string sum = "param z[I] := 0";
  for (int k = 1; k < n; ++k) {
    literal += ", " + std::to_string(k);
    entries += ", <" + std::to_string(k) + "> 1";
    sum += " + " + std::to_string(k % 10);
  }
  CodeNodePtr set = g.capture(literal + "};");
  CodeNodePtr param = g.capture(entries + ";");
  CodeNodePtr total = g.capture(sum + ";");
  std::optional<PyomoGen::Entry> made[3];
  // Translation must complete within a 256 KiB stack for all three trees.
  testsupport::runWithStack(256 * 1024, [&] {
    made[0] = g.gen().translate(set);
    made[1] = g.gen().translate(param);
    made[2] = g.gen().translate(total);
  });
  for (const auto& m : made) ASSERT_TRUE(m);
  EXPECT_TRUE(made[0]->text.ends_with(",99998,99999])"));
  EXPECT_TRUE(made[1]->text.ends_with(",99999:1})"));
  EXPECT_TRUE(made[2]->text.ends_with(" + 8 + 9)"));
  // A chain of n summands joined by n - 1 pluses must keep every one of them.
  EXPECT_EQ(countOf(made[2]->text, " + "), n - 1);
  // The captured trees are let go without recursion, as the parser does.
  core::releaseCodeTree(std::move(set));
  core::releaseCodeTree(std::move(param));
  core::releaseCodeTree(std::move(total));

  // Parentheses nest the translation; past a depth it refuses.
  std::string operand = "1";
  // Each step adds one level of parentheses, 1200 in all, past the depth the generator accepts.
  for (int k = 0; k < 1200; ++k) operand = "1 + 2 * (" + operand + ")";
  const CodeNodePtr deep = g.capture("param y[I] := " + operand + ";");
  testing::internal::CaptureStderr();
  const auto refused = g.gen().translate(deep);
  testing::internal::GetCapturedStderr();
  // Too deep a nesting is refused with an entry, not a crash or an exception out of translate.
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->text.find("(operand nested too deeply)"), std::string::npos) << refused->text;
}

}  // namespace

namespace {

// ---- Variables, objectives and constraints ----

TEST(PyomoStatements, VariableObjectiveAndConstraintTexts) {
  Gen g;
  // g declares x, y and the other symbols that the objectives and constraints use. Variables are
  // checked in gv, whose workspace declares none of the variables under test.
  g.run("set I := {1, 2}; set J := {1, 2, 3}; param cap[I] := <1> 4, <2> 5;"
        "param c[I] := <1> 1, <2> 2; param lo[J * I] := <1, 1> 0 default 1;"
        "param d[I] := <1> 1, <2> 2;"
        "var x[I] >= 0; var y[I] >= 0; var xx[I * J] >= 0; var u; var v;");
  Gen gv;
  gv.run("set I := {1, 2}; set J := {1, 2, 3}; param cap[I] := <1> 4, <2> 5;"
         "param lo[J * I] := <1, 1> 0 default 1;");
  // Constant bounds are written inline as a tuple, and a missing upper or lower bound becomes
  // infinity or -infinity. binary adds bounds (0,1) and the Binary domain. Bounds that depend on
  // the index become a bounds function with one argument per index.
  const TextCase variables[] = {
      {"var x[i in I] >= 0;", "model.x = pyo.Var(model.I, bounds = (0,infinity) )\n"},
      {"var b[i in I] binary;", "model.b = pyo.Var(model.I, bounds = (0,1) ,domain = pyo.Binary)\n"},
      {"var y[i in I] >= 0 <= cap[i];",
       "def y_bounds_func (model ,i ):\n    lb = 0\n    ub = model.cap[i]\n    return (lb,ub)\n"
       "model.y = pyo.Var(model.I, bounds = y_bounds_func )\n"},
      {"var n[I] integer >= 0 <= 5;",
       "model.n = pyo.Var(model.I, bounds = (0,5) ,domain = pyo.Integers)\n"},
      {"var v[i in I, j in J] >= lo[j, i];",
       "def v_bounds_func (model ,i,j ):\n    lb = model.lo[j,i]\n    ub = infinity\n"
       "    return (lb,ub)\nmodel.v = pyo.Var(model.I * model.J, bounds = v_bounds_func )\n"},
      {"var y >= 0 <= 5;", "model.y = pyo.Var(bounds = (0,5) )\n"},
      {"var f;", "model.f = pyo.Var(bounds = (-infinity,infinity) )\n"},
  };
  for (const TextCase& c : variables) EXPECT_EQ(gv.entry(c.input), c.text) << c.input;
  // An objective becomes a rule function and a pyo.Objective with its sense, and an unnamed
  // objective takes the name _o. A constraint becomes a ConstraintList, with one add per row and a
  // for loop per index set or forall. A relation with bounds on both sides is written as a tuple,
  // low bound first, even when written with >=.
  const TextCase cases[] = {
      // Objectives.
      {"minimize cost: sum {i in I} x[i];",
       "def cost_rule(model):\n    return sum([ model.x[i] for i in model.I ])\n"
       "model.cost = pyo.Objective(rule= cost_rule, sense=pyo.minimize)\n"},
      {"maximize profit: x[1] + y[2];",
       "def profit_rule(model):\n    return model.x[1] + model.y[2]\n"
       "model.profit = pyo.Objective(rule= profit_rule, sense=pyo.maximize)\n"},
      {"maximize p: sum {i in I} c[i] * x[i];",
       "def p_rule(model):\n    return sum([ model.c[i] * model.x[i] for i in model.I ])\n"
       "model.p = pyo.Objective(rule= p_rule, sense=pyo.maximize)\n"},
      {"minimize u;",
       "def _o_rule(model):\n    return model.u\n"
       "model._o = pyo.Objective(rule= _o_rule, sense=pyo.minimize)\n"},
      // Constraints.
      {"subto k: u + v <= 10;", "model.k = pyo.ConstraintList()\nmodel.k.add(model.u + model.v<=10)"},
      {"subto dem {i in I}: sum {j in J} xx[i, j] >= d[i];",
       "model.dem = pyo.ConstraintList()\nfor i in model.I:\n"
       "    model.dem.add(_qiro_row(sum([ model.xx[i,j] for j in model.J ])>=model.d[i]))"},
      {"subto r: 1 <= u <= 5;", "model.r = pyo.ConstraintList()\nmodel.r.add(( 1,model.u,5 ))"},
      {"subto r2: 5 >= u + v >= 1;",
       "model.r2 = pyo.ConstraintList()\nmodel.r2.add(( 1,model.u + model.v,5 ))"},
      {"subto e: u = 3;", "model.e = pyo.ConstraintList()\nmodel.e.add(model.u==3)"},
      {"subto k: forall {i in I} forall {j in J} xx[i, j] <= j;",
       "model.k = pyo.ConstraintList()\nfor i in model.I:\n    for j in model.J:\n"
       "        model.k.add(model.xx[i,j]<=j)"},
      {"subto t {<i, j> in I * J}: xx[i, j] >= 0;",
       "model.t = pyo.ConstraintList()\nfor i,j in model.I * model.J:\n"
       "    model.t.add(model.xx[i,j]>=0)"},
      {"subto blk { u <= 5; u + 2 * v <= 12 }",
       "model.blk = pyo.ConstraintList()\nmodel.blk.add(model.u<=5)\n"
       "model.blk.add(model.u + 2 * model.v<=12)"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(g.entry(c.input), c.text) << c.input;
}

TEST(PyomoStatements, ScriptOfAWholeModelInStatementOrder) {
  Gen g;
  g.ws.parser().settings()["pygen"] = "on";
  g.ws.parser().settings()["output"] = "cout";
  testing::internal::CaptureStdout();
  // Unnamed constraints are named _QIRO_ANON_CONS_ with a running number. A variable over a
  // literal set is written with a Python list of its members.
  g.run("var z >= 0; var a[i in {1, 2}] >= 0;\n"
        "subto z + a[1] >= 1;\nsubto a[2] <= 4;\n"
        "minimize o1: z; maximize o2: a[1];\n");
  // A duplicate variable and a failing row leave nothing behind.
  EXPECT_THROW(g.run("var z >= 0;"), std::exception);
  EXPECT_THROW(g.run("subto z <= -1 + 2 * a[3];"), std::exception);
  // The output of the first run is discarded, so only the script written after the last run is
  // compared.
  testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  g.run("subto last: z <= 9;");
  const std::string script = testing::internal::GetCapturedStdout();
  const std::string body =
      "model.z = pyo.Var(bounds = (0,infinity) )\n\n"
      "model.a = pyo.Var([1,2], bounds = (0,infinity) )\n\n"
      "model._QIRO_ANON_CONS_1 = pyo.ConstraintList()\n"
      "model._QIRO_ANON_CONS_1.add(model.z + model.a[1]>=1)\n"
      "model._QIRO_ANON_CONS_2 = pyo.ConstraintList()\n"
      "model._QIRO_ANON_CONS_2.add(model.a[2]<=4)\n"
      "def o1_rule(model):\n    return model.z\n"
      "model.o1 = pyo.Objective(rule= o1_rule, sense=pyo.minimize)\n\n"
      "def o2_rule(model):\n    return model.a[1]\n"
      "model.o2 = pyo.Objective(rule= o2_rule, sense=pyo.maximize)\n\n"
      "model.last = pyo.ConstraintList()\nmodel.last.add(model.z<=9)\n";
  // The footer grows one pprint line per variable, in declaration order.
  EXPECT_EQ(script, PyomoGen::header() + body + bareFooter() + "inst.z.pprint()\ninst.a.pprint()\n");
}

TEST(PyomoStatements, ModelStatementsWithoutFaithfulFormAreRefused) {
  Gen g;
  g.run("set I := {1, 2}; var x[I] >= 0; var a; var b; var m; param on := 1;");
  // Powers of variables, not-equal relations, if-then-else expressions and conditional index sets
  // have no form in a model statement.
  const TextCase cases[] = {
      {"minimize q: x[1] ^ 2;", "(a power of a variable has no Pyomo form)"},
      {"subto r5: a != b;", "(a relation other than <=, >= and ==)"},
      {"subto s: if on == 1 then m >= 30 else m <= 0 end;",
       "(`if ... then ... else` in an expression has no Pyomo form)"},
      {"subto c {i in I with i > 1}: x[i] <= 1;", "(index set with a condition)"},
  };
  for (const TextCase& c : cases) {
    const std::string text = g.entry(c.input);
    EXPECT_EQ(text.substr(0, text.find('\n')), std::string("# untranslated: ") + c.input);
    EXPECT_NE(text.find(std::string(c.text) + "\")"), std::string::npos) << text;
    // A refused statement must leave no add call and no unfilled ${ placeholder in its entry.
    EXPECT_EQ(text.find(".add("), std::string::npos) << text;
    EXPECT_EQ(text.find("${"), std::string::npos) << text;
  }
}

}  // namespace

namespace {

// ---- What Python or Pyomo would take otherwise ----

TEST(PyomoStatements, LoopsAndConditionsOfNamedValuesAndPrintsAddNothing) {
  Gen g;
  g.run("set I := {1, 2}; n = 1;");
  // Loops, conditions, prints and assignments that declare nothing in the model add no entry.
  for (const char* neutral : {"forall {i in I} { n = n + i; print n; }",
                              "while n < 9 { n = n * 3; if n > 4 then break; }", "n = 2, m = 3;"})
    EXPECT_EQ(g.entry(neutral), "(none)") << neutral;
}

TEST(PyomoStatements, NamedValuesAreWrittenAsTheValueTheStatementReads) {
  Gen g;
  // let raises n from 2 to 3 before the captured statements read it.
  g.run("set I := {1, 2}; var u; n = 2; let n := n + 1; word = 'a\"b'; S = {1};");
  // A named value is written as its current value, so n gives 3. A range from 3 down to 1 becomes
  // a Python range with step -1.
  const TextCase cases[] = {
      {"param p[I] := n;", "model.p = pyo.Param(model.I,initialize = 3)"},
      {"set K := {word, \"c\"};", "model.K = pyo.Set(initialize=[\"a\\\"b\",\"c\"])"},
      {"subto k: u <= n * 2;", "model.k = pyo.ConstraintList()\nmodel.k.add(model.u<=3*2)"},
      {"set R := n .. 1;", "model.R = pyo.Set(initialize=list(range(3,0,-1)))"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(g.entry(c.input), c.text) << c.input;
  // A named set is written as the Pyomo SetOf of its members.
  EXPECT_EQ(g.entry("set T := S union {2};"),
            "model.T = pyo.Set(initialize=pyo.SetOf([1]) | [2])");
  // e holds an expression with a variable, not a number or text, so the constraint using it is
  // refused.
  EXPECT_NE(g.entry("e = u + 1; subto f: e <= 2;")
                .find("(the name e holds no number or text the script can state)"),
            std::string::npos);
}

TEST(PyomoStatements, NamesThatWouldClashAreWrittenApart) {
  const struct {
    const char* name;
    bool local;
    const char* text;
  } cases[] = {
      {"x", false, "x"},          {"name", false, "name_q"},   {"load", false, "load_q"},
      {"clone", false, "clone_q"}, {"_data", false, "_data_q"}, {"__init__", false, "__init___q"},
      {"class", false, "class_q"}, {"x_q", false, "x_q_q"},     {"_o", false, "_o"},
      {"name", true, "name"},     {"model", true, "model_q"},  {"pyo", true, "pyo_q"},
      {"lambda", true, "lambda_q"}, {"_qiro_row", true, "_qiro_row_q"}, {"model", false, "model_q"},
  };
  // Python keywords, Pyomo model attributes and names already ending in _q get _q added, so x_q
  // becomes x_q_q and stays apart from x. For local names, name is free, while model, pyo, lambda
  // and _qiro_row are taken.
  for (const auto& c : cases) EXPECT_EQ(PyomoGen::pythonName(c.name, c.local), c.text) << c.name;
  // A name that is not a valid identifier cannot be mapped and throws.
  EXPECT_THROW(PyomoGen::pythonName("not-a-name", false), PyomoGen::Untranslated);

  Gen g;
  g.run("set I := {1, 2};");
  // The index named data is renamed data_q both in the function's arguments and in its body.
  EXPECT_EQ(g.entry("param m[data in I] := data;"),
            "def m_init(model,data_q):\n     return data_q\n"
            "model.m = pyo.Param(model.I,initialize = m_init)");
}

TEST(PyomoStatements, TextsThatAreNoUtf8AreRefusedAndTheCommentStaysValid) {
  // Valid multi-byte UTF-8 passes through unchanged. The three-byte sequence in the second case is
  // written as an eight-digit \U escape. A byte that starts no valid sequence is refused.
  EXPECT_EQ(PyomoGen::stringLiteral("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
  EXPECT_EQ(PyomoGen::stringLiteral("a\xe2\x80\xae"), "\"a\\U0000202e\"");
  EXPECT_THROW(PyomoGen::stringLiteral("a\xff"), PyomoGen::Untranslated);
  // displayLiteral writes the invalid byte as a \x escape, so the comment line of a refused
  // statement stays valid text.
  EXPECT_EQ(PyomoGen::displayLiteral("a\xff"), "\"a\\xff\"");
  Gen g;
  const std::string text = g.entry("set K := {\"a\xff\", \"b\"};");
  // The comment line shows the statement with the byte escaped, not raw.
  EXPECT_EQ(text.substr(0, text.find('\n')), "# untranslated: set K := {\"a\\xff\", \"b\"};");
  EXPECT_NE(text.find("(the byte 0xff of a text is no UTF-8"), std::string::npos) << text;
}

TEST(PyomoStatements, TheScriptsOwnFunctionsAreDefinedOnceBeforeTheirFirstUse) {
  Gen g;
  const std::string script =
      g.script("set I := {1, 2}; set E := {}; param p := <> 2; var x[I] >= 0; var u;\n"
               "subto a: sum {j in E} x[j] <= 1;\nsubto b {i in I}: sum {j in I} x[j] >= i - 5;\n"
               "subto c: u + sum {j in E} x[j] <= 1;\nset R := 1 .. p;\nset Q := p .. 0;\n");
  // The helper functions _qiro_row and _qiro_range appear once each however many statements use
  // them. The definition of _qiro_row comes before its first call.
  EXPECT_EQ(countOf(script, "def _qiro_row(row):"), 1);
  EXPECT_EQ(countOf(script, "def _qiro_range("), 1);
  EXPECT_LT(script.find("def _qiro_row"), script.find("model.a.add(_qiro_row("));
  // A sum inside a longer expression is not wrapped in _qiro_row, unlike a side that is a sum
  // alone, as in constraint a.
  EXPECT_NE(script.find("model.c.add(model.u + sum("), std::string::npos) << script;
  // A range with a named bound goes through _qiro_range instead of a RangeSet.
  EXPECT_NE(script.find("model.R = pyo.Set(initialize=_qiro_range(1,model.p,1,True))"),
            std::string::npos)
      << script;
}

}  // namespace
