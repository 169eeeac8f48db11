#include "Core/data/SetDecl.h"

#include "Core/interp/IdxSet.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/Set.h"
#include "Core/values/SetEmpty.h"
#include "Core/values/SetFactory.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Tuple.h"

namespace core {

CodeNodePtr i_newsym_set1(CodeNodePtr) { instructionNotBuilt("i_newsym_set1"); }
CodeNodePtr i_newsym_set2(CodeNodePtr) { instructionNotBuilt("i_newsym_set2"); }
CodeNodePtr i_newsym_set_partition(CodeNodePtr) { instructionNotBuilt("i_newsym_set_partition"); }

SetPtr expandIdxSet(Workspace* workspace, const std::shared_ptr<IdxSet>& idxSet) {
  if (!idxSet) throw Exception(LogicError, "no index set to expand");
  const SetPtr& set = idxSet->set();
  if (set->dimension == 0) return set->count == 0 ? set : makeSetPseudo();
  if (idxSet->unconditional()) return set;
  if (!workspace) throw Exception(LogicError, "no workspace");
  auto members = std::make_shared<List>();
  for (IndexWalk walk(idxSet); walk.next();) members->add(List::Tuples, walk.member());
  if (members->empty())
    return std::make_shared<SetEmpty>(static_cast<int32_t>(idxSet->pattern()->size()));
  return makeSet(*workspace, members, 2);
}

}  // namespace core
