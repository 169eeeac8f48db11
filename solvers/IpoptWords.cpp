#include "IpoptWords.h"

#include <cstdio>
#include <cstdlib>

#include "Stdout.h"

namespace pelmora {

namespace {

char* word(const std::string& s) { return const_cast<char*>(s.c_str()); }

// Ipopt's options that would change what is optimised (the objective's
// sign or scale, the bounds, what the derivatives are taken to be) or that
// read or write files or print outside the log: refused as words.
bool refusedIpoptOption(const std::string& key) {
  static const char* const refused[] = {
      "obj_scaling_factor",    "output_file",          "file_print_level",
      "option_file_name",      "print_options_documentation", "print_user_options",
      "print_options_mode",    "print_advanced_options", "nlp_lower_bound_inf",
      "nlp_upper_bound_inf",   "bound_relax_factor",   "jac_c_constant",
      "jac_d_constant",        "hessian_constant",     "grad_f_constant",
      "nlp_scaling_method",    "nlp_scaling_max_gradient", "nlp_scaling_obj_target_gradient",
      "nlp_scaling_constr_target_gradient", "nlp_scaling_min_value", "skip_finalize_solution_call",
  };
  for (const char* r : refused)
    if (key == r) return true;
  return false;
}

Bool noEval(Index, Number*, Bool, Number*, UserDataPtr) { return FALSE; }
Bool noEvalG(Index, Number*, Bool, Index, Number*, UserDataPtr) { return FALSE; }
Bool noEvalJac(Index, Number*, Bool, Index, Index, Index*, Index*, Number*, UserDataPtr) {
  return FALSE;
}
Bool noEvalH(Index, Number*, Bool, Number, Index, Number*, Bool, Index, Index*, Index*, Number*,
             UserDataPtr) {
  return FALSE;
}

}  // namespace

bool setIpoptOption(IpoptProblem p, const std::string& key, const std::string& value) {
  char* end = nullptr;
  const long asInt = std::strtol(value.c_str(), &end, 10);
  if (!value.empty() && *end == '\0' && AddIpoptIntOption(p, word(key), static_cast<Int>(asInt)))
    return true;
  const double asNum = std::strtod(value.c_str(), &end);
  if (!value.empty() && *end == '\0' && AddIpoptNumOption(p, word(key), asNum)) return true;
  return AddIpoptStrOption(p, word(key), word(value));
}

bool orderingFailsBesideDenseRows(const std::string& key, const std::string& value) {
  return key == "mumps_pivot_order" && (value == "3" || value == "5" || value == "7");
}

int ipoptTakes(const std::string& key, const std::string& value) {
  if (refusedIpoptOption(key)) return -2;
  // Options are checked on a problem of one column that is never solved.
  double lo = 0, hi = 1;
  IpoptProblem p = CreateIpoptProblem(1, &lo, &hi, 0, nullptr, nullptr, 0, 0, 0, noEval, noEvalG,
                                      noEval, noEvalJac, noEvalH);
  if (p == nullptr) return 0;
  // Ipopt tells on standard output why it rejects an option: whether the
  // name is not one of its options, or the value not one of the name's.
  std::FILE* said = std::tmpfile();
  bool taken = false;
  {
    StdoutAside aside(said);
    taken = setIpoptOption(p, key, value);
  }
  FreeIpoptProblem(p);
  std::string text;
  if (said != nullptr) {
    std::rewind(said);
    char buffer[1024];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, said)) > 0;)
      text.append(buffer, got);
    std::fclose(said);
  }
  if (taken) return 1;
  return text.find("is not a valid option") != std::string::npos || text.empty() ? 0 : -1;
}

}  // namespace pelmora
