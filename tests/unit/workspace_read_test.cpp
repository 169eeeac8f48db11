// Reading a model file into a workspace and running it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Core/interp/Stmt.h"
#include "Core/values/Exception.h"
#include "workspace/Workspace.h"

#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

using testsupport::CwdGuard;
using testsupport::TempDir;
using testsupport::VerboseGuard;
using testsupport::errorText;

// Members are built in declaration order and destroyed in reverse, so the temporary directory
// exists before the working directory moves into it, and the workspace is gone before the
// directory is restored and removed.
struct Reading {
  TempDir dir;
  CwdGuard cwd{dir.path()};
  core::Workspace ws{"qiro_default_name"};
  // True when the workspace's symbol table holds the name, that is, when find returns non-null.
  bool has(const char* symbol) const { return ws.symbols().find(symbol) != nullptr; }
};

TEST(ReadModel, PathForms) {
  struct Case {
    const char* given;
    const char* chunkFile;  // the path the chunk carries
    const char* modelName;
  };
  // Quotes are stripped, and the model name is the file name without its directory and extension;
  // a backslash is no separator, so "sub\\m.qmd" gives "sub\\m".
  const Case cases[] = {
      {"\"m.qmd\"", "m.qmd", "m"},
      {"'m.qmd'", "m.qmd", "m"},
      {"sub/m.qmd", "sub/m.qmd", "m"},
      {"sub\\m.qmd", "sub\\m.qmd", "sub\\m"},  // a backslash is part of a name
      {"#m.qmd", "#m.qmd", "#m"},  // a host's name is a file name, never a command
  };
  // Each case gets a fresh Reading, so the statements start empty and the default model name is in
  // place; all four files are written so that every given form finds its own file.
  for (const Case& c : cases) {
    Reading r;
    r.dir.mkdir("sub");
    r.dir.file("m.qmd", "var a;\n");
    r.dir.file("sub/m.qmd", "var a;\n");
    r.dir.file("sub\\m.qmd", "var a;\n");
    r.dir.file("#m.qmd", "var a;\n");
    r.ws.read(c.given);
    ASSERT_EQ(r.ws.statements().size(), 1u) << c.given;
    EXPECT_EQ(r.ws.statements()[0]->filename(), c.chunkFile);
    EXPECT_TRUE(r.has("a")) << c.given;
    EXPECT_EQ(r.ws.modelName(), c.modelName) << c.given;
  }
}

// A missing file or a directory, quoted or not, throws before anything is queued, so the default
// model name survives; an empty file queues nothing and only warns.
TEST(ReadModel, RefusedPathsQueueNothing) {
  Reading r;
  r.dir.mkdir("d");
  r.dir.file("empty.qmd");
  EXPECT_EQ(errorText([&] { r.ws.read("nope.qmd"); }), "FileNotFoundError: nope.qmd does not exist");
  EXPECT_EQ(errorText([&] { r.ws.read("d"); }), "TypeError: d is not a regular file");
  EXPECT_EQ(errorText([&] { r.ws.read("'d'"); }), "TypeError: d is not a regular file");
  EXPECT_TRUE(r.ws.statements().empty());
  EXPECT_EQ(r.ws.modelName(), "qiro_default_name");
  EXPECT_EQ(errorText([&] { r.ws.read("empty.qmd"); }), "Warning: empty statements");
  EXPECT_TRUE(r.ws.statements().empty());
}

TEST(ReadModel, CompressedFileGivesTheSameSymbols) {
  const std::string text = "set I := {1, 2, 3};\nvar x{I} >= 0;\nvar n integer;\n";
  Reading plain;
  plain.dir.file("m.qmd", text);
  plain.ws.read("m.qmd");
  Reading packed;
  packed.dir.gzipFile("m.qmd.gz", text);
  packed.ws.read("m.qmd.gz");
  EXPECT_EQ(packed.ws.symbols().toString(), plain.ws.symbols().toString());
  // Four variables: the three members of x over I, plus n.
  EXPECT_EQ(packed.ws.store().variables.size(), 4u);
}

// Only the first read names the model and its directory; a later read warns on stderr and adds its
// symbols to the current model.
TEST(ReadModel, ModelNameFromTheFirstFileOnly) {
  Reading r;
  r.dir.mkdir("models");
  r.dir.file("models/diet.qmd", "var x;\n");
  r.dir.file("more.qmd", "var y;\n");
  r.ws.read("models/diet.qmd");
  EXPECT_EQ(r.ws.modelName(), "diet");
  EXPECT_EQ(r.ws.modelDir(), "models");
  testing::internal::CaptureStderr();
  r.ws.read("more.qmd");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: model is not empty, modeling operations will be added to current model.\n");
  EXPECT_EQ(r.ws.modelName(), "diet");
  EXPECT_TRUE(r.has("y"));
}

TEST(ReadModel, HighVerbosityListsTheChunks) {
  Reading r;
  r.dir.file("m.qmd", "var a;\n");
  VerboseGuard v(5);
  // Stdout is captured only to keep the "Parsing" lines out of the way; its text is discarded.
  testing::internal::CaptureStdout();  // the "Parsing" lines
  testing::internal::CaptureStderr();
  r.ws.read("m.qmd");
  const std::string err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  std::ostringstream listing;
  r.ws.listStatements(listing);
  // Checked first so that substr below cannot start past the end of err.
  ASSERT_GE(err.size(), listing.str().size());
  EXPECT_EQ(err.substr(err.size() - listing.str().size()), listing.str());
  EXPECT_TRUE(listing.str().starts_with("Statements: 1\n"));
}

}  // namespace
