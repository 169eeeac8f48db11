#pragma once
#include <set>
#include <string>
#include <vector>

#include "Core/Forward.h"
#include "Core/interp/CodeNode.h"

namespace core {

// The two factors of a parameter declared over (i, j) as a sum over one
// index of a product of two factors: the one that runs along the rows (uses
// i) and the one that runs along the columns (uses j).
struct IndexPatternMatch {
  CodeNodePtr rowFactor;
  CodeNodePtr columnFactor;
};

using NameSet = std::set<std::string>;
using IndexNameList = std::vector<std::string>;

// Whether the declaration node is a matrix product written element by
// element: an i_newsym_para2 over a pattern of two names whose value is
// i_expr_sum over an index set of one summation name, with no condition and
// depending on the row name at most, of i_expr_mul of two factors that each
// use at most two local names and can be told apart (the row factor does not
// use the column name, the column factor not the row name, and one of them
// uses its own name). On success the match holds the two factor nodes; it is
// unchanged otherwise. Reads the tree only.
bool analyzeIndexPattern(const CodeNodePtr& declaration, const TuplePtr& pattern,
                         IndexPatternMatch& match);

// The names of the local references (i_local_deref over a name leaf) in a
// subtree, children first; false, after the names met so far, at a local
// reference of another form.
bool collectLocalRefs(const CodeNodePtr& node, NameSet& names);
// The names of an element list made only of names, in source order.
bool collectNameList(const CodeNodePtr& node, IndexNameList& names);
// The names of an i_tuple_new over such an element list.
bool tupleNameList(const CodeNodePtr& node, IndexNameList& names);
// An i_idxset_new of three children: the names of its pattern tuple, and the
// local names that the whole index set uses.
bool inspectIndexSet(const CodeNodePtr& node, IndexNameList& names, NameSet& locals);

}  // namespace core
