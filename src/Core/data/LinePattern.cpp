/*
 * Compiles one PCRE2 pattern once and searches texts with it, limiting the work and heap a search
 * may take. The constructor makes three PCRE2 objects (the compiled code, the match data and the
 * match context), and release frees all of them, both when setup fails partway and on destruction.
 * Each search sets a step limit from the text's length before matching, reusing the same match
 * data and context.
 */
#include "Core/data/LinePattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>

#include "Core/values/Exception.h"

namespace core {

namespace {

std::string errorText(int code) {
  PCRE2_UCHAR buffer[256];
  // A negative answer means PCRE2 knows no message for the code or the buffer is too small, so the
  // bare number is reported.
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(buffer);
}

}  // namespace

LinePattern::LinePattern(const std::string& pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY,
                                   &error, &offset, nullptr);
  if (code == nullptr) {
    throw Exception(ValueError, "invalid match pattern " + pattern + ": " + errorText(error) +
                                    " at offset " + std::to_string(offset));
  }
  code_ = code;
  matchData_ = pcre2_match_data_create_from_pattern(code, nullptr);
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  context_ = context;
  if (matchData_ == nullptr || context == nullptr) {
    // Frees whatever was made; PCRE2's free functions ignore null pointers.
    release();
    throw Exception(MemoryError, "no memory for the match pattern " + pattern);
  }
  pcre2_set_heap_limit(context, kHeapLimitKiB);
}

LinePattern::~LinePattern() { release(); }

void LinePattern::release() noexcept {
  pcre2_match_context_free(static_cast<pcre2_match_context*>(context_));
  pcre2_match_data_free(static_cast<pcre2_match_data*>(matchData_));
  pcre2_code_free(static_cast<pcre2_code*>(code_));
  context_ = matchData_ = code_ = nullptr;
}

bool LinePattern::search(std::string_view text) const {
  // The one added to the length keeps an empty text from dividing by zero.
  const unsigned long perPosition = kSearchSteps / (text.size() + 1);
  pcre2_set_match_limit(static_cast<pcre2_match_context*>(context_),
                        static_cast<uint32_t>(std::clamp<unsigned long>(perPosition, kMinSteps, kMaxSteps)));
  const int result = pcre2_match(static_cast<const pcre2_code*>(code_),
                                 reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                                 static_cast<pcre2_match_data*>(matchData_),
                                 static_cast<pcre2_match_context*>(context_));
  // Zero or more means a match.
  if (result >= 0) return true;
  if (result == PCRE2_ERROR_NOMATCH) return false;
  // Any other negative result, such as running past the step or heap limit, is raised with PCRE2's
  // own message.
  throw Exception(RuntimeError, errorText(result));
}

}  // namespace core
