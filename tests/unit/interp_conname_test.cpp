#include <gtest/gtest.h>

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
  EXPECT_EQ(names.makeName(), "c_3");
  EXPECT_EQ(names.lastName(), "c_3");
  names.nextIndex();
  names.reset();
  EXPECT_EQ(names.counter(), 4);
  EXPECT_EQ(names.name(), "");
  EXPECT_EQ(names.makeName(), "_4");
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
  EXPECT_EQ(names.counter(), 1);
}

TEST(ConnameManager, AnswersWhetherTheFamilyIsFree) {
  core::ModelStore store("m");
  store.makeCons("c_1");
  store.makeCons("e_1_a_0");
  core::ConnameManager names;
  EXPECT_FALSE(names.makeAnonName(store, "c"));
  EXPECT_FALSE(names.makeAnonName(store, "e"));
  EXPECT_TRUE(names.makeAnonName(store, "d"));
  EXPECT_EQ(names.lastName(), "d_1_a_0");
}

}  // namespace
