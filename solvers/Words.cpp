#include "Words.h"

#include <CbcOrClpParam.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace pelmora {

namespace {

bool readNumber(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(out);
}

bool readCount(const std::string& text, long low, long high, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && out >= low && out <= high;
}

}  // namespace

bool cbcKnows(const std::string& key) {
  static const std::vector<CbcOrClpParam> params = [] {
    std::vector<CbcOrClpParam> p;
    establishParams(p);
    return p;
  }();
  // Codes up to 400 are the parameters with a value; the others are actions.
  for (const CbcOrClpParam& p : params)
    if (p.type() > 0 && p.type() <= 400 && p.matches(key) != 0) return true;
  return false;
}

bool readWords(const std::vector<std::string>& words, const std::vector<std::string>& flags,
               const std::function<bool(const std::string&, const std::string&)>& ipoptKnows,
               Settings& settings, std::string& error) {
  for (const std::string& word : words) {
    bool flag = false;
    for (const std::string& f : flags) flag = flag || word == f;
    if (flag) continue;
    const auto eq = word.find('=');
    if (eq == std::string::npos || eq == 0) {
      error = "unknown keyword \"" + word + "\"";
      return false;
    }
    const std::string key = word.substr(0, eq);
    const std::string value = word.substr(eq + 1);
    long count = 0;
    if (key == "timelim") {
      if (!readNumber(value, settings.timeLimit) || settings.timeLimit < 0) {
        error = "timelim takes a number of seconds, not \"" + value + "\"";
        return false;
      }
    } else if (key == "log") {
      if (value != "0" && value != "1") {
        error = "log takes 0 or 1, not \"" + value + "\"";
        return false;
      }
      settings.log = value == "1";
    } else if (key == "threads") {
      if (!readCount(value, 1, 1024, count)) {
        error = "threads takes a count from 1 to 1024, not \"" + value + "\"";
        return false;
      }
      settings.threads = static_cast<int>(count);
    } else if (ipoptKnows && ipoptKnows(key, value)) {
      settings.ipoptWords.emplace_back(key, value);
    } else if (cbcKnows(key)) {
      settings.cbcWords.emplace_back(key, value);
    } else {
      error = "unknown keyword \"" + key + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace pelmora
