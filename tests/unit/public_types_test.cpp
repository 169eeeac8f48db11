// The public enumerations and the data-frame cell: which enumerations
// convert to int on their own, the variable classes, and the cell's value
// semantics.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <variant>

#include "Core/model/Var.h"
#include "qiro/types.h"

namespace {

// The option, class and integrality enumerations convert to their ints; the
// encoding does not.
static_assert(std::is_convertible_v<qiro::IntOption, int>);
static_assert(std::is_convertible_v<qiro::StrOption, int>);
static_assert(std::is_convertible_v<qiro::var::Integrality, int>);
static_assert(!std::is_convertible_v<ENCODE, int>);
static_assert(std::is_same_v<std::underlying_type_t<ENCODE>, int>);
static_assert(std::is_same_v<std::underlying_type_t<qiro::IntOption>, int>);
static_assert(std::is_same_v<std::underlying_type_t<qiro::StrOption>, int>);
static_assert(std::is_same_v<std::underlying_type_t<qiro::var::Integrality>, int>);

TEST(PublicTypes, IntegralityNamesTheStoresVariableClasses) {
  struct Case {
    qiro::var::Integrality integrality;
    int vclass;
  } cases[] = {
      {qiro::var::CONTINUOUS, core::Var::Continuous}, {qiro::var::INTEGER, core::Var::Integer},
      {qiro::var::BINARY, core::Var::Binary},         {qiro::var::IMPLICIT, core::Var::Implicit},
      {qiro::var::AUXILIARY, core::Var::Auxiliary},
  };
  for (const Case& c : cases) EXPECT_EQ(static_cast<int>(c.integrality), c.vclass);
}

TEST(PublicTypes, DataElemHoldsANumberOrATextByValue) {
  qiro::DataElem number = 1.5;
  qiro::DataElem text = std::string("abc");
  EXPECT_EQ(number.index(), 0u);
  EXPECT_EQ(text.index(), 1u);
  qiro::DataElem copy = text;
  std::get<1>(copy) += "d";
  EXPECT_EQ(std::get<1>(text), "abc");
  copy = 2.0;
  EXPECT_EQ(copy.index(), 0u);
  EXPECT_EQ(std::get<1>(text), "abc");
}

}  // namespace
