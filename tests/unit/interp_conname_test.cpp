/*
 * Tests of the constraint name manager alone, against a model store. makeAnonName opens a family,
 * restarts the member counter at 1 and answers whether the family's names are unused in the store.
 * makeName joins family and counter, nextIndex advances the counter, and reset clears the family
 * but keeps the counter.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/interp/ConnameManager.h"
#include "Core/model/ModelStore.h"

namespace {

TEST(ConnameManager, FamiliesNumberTheirMembers) {
  core::ModelStore store("m");
  core::ConnameManager names;
  EXPECT_TRUE(names.makeAnonName(store, "c"));
  EXPECT_EQ(names.name(), "c");
  EXPECT_EQ(names.makeName(), "c_1");
  names.nextIndex();
  names.nextIndex();
  // Two nextIndex calls take the counter from 1 to 3, and lastName gives the same c_3.
  EXPECT_EQ(names.makeName(), "c_3");
  EXPECT_EQ(names.lastName(), "c_3");
  names.nextIndex();
  names.reset();
  EXPECT_EQ(names.counter(), 4);
  EXPECT_EQ(names.name(), "");
  // After reset the empty family still joins with the kept counter, giving _4.
  EXPECT_EQ(names.makeName(), "_4");
}

// Families opened one after another, with or without a reset between them,
// longer and shorter: each member takes the family in force.
TEST(ConnameManager, MembersTakeTheFamilyInForce) {
  core::ModelStore store("m");
  core::ConnameManager names;
  for (const char* family : {"c", "a_much_longer_family", "d", "_", "e"}) {
    names.makeAnonName(store, family);
    EXPECT_EQ(names.makeName(), names.name() + "_1") << family;
    names.nextIndex();
    EXPECT_EQ(names.makeName(), names.name() + "_2") << family;
    EXPECT_EQ(names.lastName(), names.name() + "_2") << family;
    if (std::string(family) == "d") names.reset();
  }
}

TEST(ConnameManager, AnonymousFamiliesNeverRepeat) {
  core::ModelStore store("m");
  core::ConnameManager names;
  names.makeAnonName(store, "_");
  EXPECT_EQ(names.name(), "_QIRO_ANON_CONS_1");
  EXPECT_EQ(names.makeName(), "_QIRO_ANON_CONS_1_1");
  names.reset();
  names.makeAnonName(store, "_");
  EXPECT_EQ(names.name(), "_QIRO_ANON_CONS_2");
  // A second anonymous family takes the next generated number, 2, while the member counter starts
  // again at 1.
  EXPECT_EQ(names.counter(), 1);
}

TEST(ConnameManager, AnswersWhetherTheFamilyIsFree) {
  core::ModelStore store("m");
  store.makeCons("c_1");
  // A stored name with more after the first member, e_1_a_0, also makes family e taken. For the
  // free family d, lastName follows the same d_1_a_0 pattern.
  store.makeCons("e_1_a_0");
  core::ConnameManager names;
  EXPECT_FALSE(names.makeAnonName(store, "c"));
  EXPECT_FALSE(names.makeAnonName(store, "e"));
  EXPECT_TRUE(names.makeAnonName(store, "d"));
  EXPECT_EQ(names.lastName(), "d_1_a_0");
}

}  // namespace
