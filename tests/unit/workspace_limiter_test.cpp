/*
 * Checks the workspace's per-number message limiter, which counts every call to allowMessage and
 * lets through only as many as the verbosity allows, reporting the rest in a summary. Model text
 * with duplicate set elements drives the same limiter through number 164.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Core/algebra/Shape.h"
#include "qiro/verbose.h"
#include "workspace/Workspace.h"

#include "support/ModelText.h"
#include "support/TestSupport.h"

namespace {

using testsupport::VerboseGuard;

// Each case gives the answers to three calls with the same number, so levels 1 and 2 let only the
// first through and level 3 lets every one through.
TEST(MessageLimiter, AnswersByVerbosity) {
  struct Case {
    int level;
    bool answers[3];
  };
  const Case cases[] = {{-1, {false, false, false}}, {0, {false, false, false}},
                        {1, {true, false, false}},   {2, {true, false, false}},
                        {3, {true, true, true}}};
  for (const auto& c : cases) {
    VerboseGuard v(c.level);
    core::Workspace ws("qiro_default_name");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ws.allowMessage(164), c.answers[i]) << c.level << i;
    EXPECT_EQ(ws.messageCount(164), 3u);  // counted whatever the verbosity
  }
}

TEST(MessageLimiter, ResetRestartsAndSummaryReportsTheRest) {
  VerboseGuard v(1);
  core::Workspace ws("m");
  // At verbosity 1 the first of five calls passes and four are held back, the count the summary
  // prints; number 7, called once, holds nothing back and is left out.
  for (int i = 0; i < 5; ++i) ws.allowMessage(186);
  ws.allowMessage(7);
  testing::internal::CaptureStderr();
  ws.reportSuppressedMessages();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning:  186 suppressed 4 further message(s)\n");
  // After the reset the count for 186 restarts, so the next call passes and counts as 1.
  EXPECT_EQ(ws.resetMessageCounts(), 0);
  EXPECT_TRUE(ws.allowMessage(186));
  EXPECT_EQ(ws.messageCount(186), 1u);
}

TEST(MessageLimiter, NumbersOutsideTheTableAreRefused) {
  VerboseGuard v(3);
  core::Workspace ws("m");
  // Only numbers from 0 to 999 are valid; 1000 and -1 are refused even at verbosity 3.
  EXPECT_FALSE(ws.allowMessage(1000));
  EXPECT_FALSE(ws.allowMessage(-1));
  EXPECT_TRUE(ws.allowMessage(999));
  EXPECT_TRUE(ws.allowMessage(0));
}

TEST(MessageLimiter, DuplicateSetElementsThroughModelText) {
  const std::string statement = "set A := {1, 1, 1, 1};";
  struct Case {
    int level;
    int warnings;
    bool summary;
  };
  // Four elements hold three duplicates: levels 1 and 2 print one warning and summarise two, level
  // 3 prints all three without a summary, and level 0 prints nothing.
  for (const Case& c : {Case{0, 0, false}, Case{1, 1, true}, Case{2, 1, true}, Case{3, 3, false}}) {
    testsupport::ModelText m;
    VerboseGuard v(c.level);
    testing::internal::CaptureStdout();  // the "Parsing" lines above verbose 1
    const std::string err = m.warnings(statement);
    EXPECT_EQ(m.ws.messageCount(164), 3u) << c.level;
    std::size_t warnings = 0;
    for (std::size_t at = err.find("duplicate element"); at != std::string::npos;
         at = err.find("duplicate element", at + 1))
      ++warnings;
    const std::string summary = "Warning:  164 suppressed 2 further message(s)\n";
    EXPECT_EQ(err.ends_with(summary), c.summary) << c.level << err;
    EXPECT_EQ(warnings, static_cast<std::size_t>(c.warnings)) << c.level << err;
    // The next statement starts counting afresh.
    const std::string next = m.warnings("set B := {2, 2};");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(next.find("duplicate element 2") != std::string::npos, c.level > 0) << c.level << next;
    EXPECT_EQ(next.find("suppressed"), std::string::npos) << c.level << next;
  }
}

TEST(Workspace, ModelNameFromPath) {
  core::Workspace ws("models/diet.qmd");
  EXPECT_EQ(ws.modelName(), "diet");
  EXPECT_EQ(ws.modelDir(), "models");
  core::Workspace plain("qiro_default_name");
  EXPECT_EQ(plain.modelName(), "qiro_default_name");
  EXPECT_EQ(plain.modelDir(), "");
}

// With three dimensions valid indexes run from -3 to 2, so -1 gives 6 and -3 gives 4.
TEST(Shape, ShapeAtCountsFromEitherEnd) {
  auto s = core::makeShape({4, 5, 6});
  EXPECT_EQ(core::shapeAt(s, -1), 6u);
  EXPECT_EQ(core::shapeAt(s, -3), 4u);
  EXPECT_EQ(core::shapeAt(s, 0), 4u);
  EXPECT_THROW(core::shapeAt(s, 3), std::out_of_range);
  EXPECT_THROW(core::shapeAt(s, -4), std::out_of_range);
  EXPECT_THROW(core::shapeAt(core::makeShape(), 0), std::out_of_range);
}

}  // namespace
