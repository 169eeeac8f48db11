#include "Core/build/TermInstr.h"

#include <memory>

#include "Core/algebra/Term.h"

namespace core {

TermPtr makeTerm() { return std::make_shared<Term>(); }

CodeNodePtr i_term_add(CodeNodePtr) { instructionNotBuilt("i_term_add"); }
CodeNodePtr i_term_sub(CodeNodePtr) { instructionNotBuilt("i_term_sub"); }
CodeNodePtr i_term_coeff(CodeNodePtr) { instructionNotBuilt("i_term_coeff"); }
CodeNodePtr i_term_mul(CodeNodePtr) { instructionNotBuilt("i_term_mul"); }
CodeNodePtr i_term_div(CodeNodePtr) { instructionNotBuilt("i_term_div"); }
CodeNodePtr i_term_frac(CodeNodePtr) { instructionNotBuilt("i_term_frac"); }
CodeNodePtr i_term_neg(CodeNodePtr) { instructionNotBuilt("i_term_neg"); }
CodeNodePtr i_term_expr(CodeNodePtr) { instructionNotBuilt("i_term_expr"); }
CodeNodePtr i_term_power(CodeNodePtr) { instructionNotBuilt("i_term_power"); }
CodeNodePtr i_term_sum(CodeNodePtr) { instructionNotBuilt("i_term_sum"); }

}  // namespace core
