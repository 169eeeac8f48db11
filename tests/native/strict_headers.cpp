// The public headers under the strictest warnings a user may build with
// (this program is compiled with -Wshadow -Wall -Wextra -Werror), and their
// handles used as iterators of the standard library.
#include <cstdio>
#include <iterator>
#include <numeric>
#include <type_traits>
#include <vector>

#include "qiro/qiro.h"

static_assert(std::is_same_v<std::iterator_traits<qiro::Constraint::iterator>::iterator_category,
                             std::input_iterator_tag>);
static_assert(std::is_same_v<std::iterator_traits<qiro::Objective::iterator>::value_type,
                             qiro::Objective>);

int main() {
  qiro::QIRO model;
  model.eval("set I := 1 .. 4; var x[i in I] >= i; subto c {i in I}: x[i] + x[5 - i] <= 20;");
  const qiro::Variable x = model.getVariable("x");
  const qiro::Constraint c = model.getConstraint("c");
  std::vector<qiro::Variable> all(x.begin(), x.end());
  const double bounds = std::accumulate(
      all.begin(), all.end(), 0.0, [](double sum, const qiro::Variable& v) { return sum + v.lb(); });
  const auto count = std::distance(c.begin(), c.end());
  std::printf("%ld rows, lower bounds %g\n", static_cast<long>(count), bounds);
  return count == 4 && bounds == 10 ? 0 : 1;
}
