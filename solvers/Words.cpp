/*
 * Turns the command-line words into Settings. First a split "KEY= VALUE" is joined; each word is
 * then either a listed flag or KEY=VALUE. The program's own keys are range-checked here, and any
 * other key is accepted only when ipoptTakes accepts its value. The first bad word stops the
 * reading, and settings from earlier words stay set.
 */
#include "Words.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace pelmora {

namespace {

bool readNumber(const std::string& text, double& out) {
  // strtod would read an empty string as 0 with nothing left over, so it is refused first. errno
  // catches overflow, the end test catches trailing text such as "10s", and isfinite refuses "inf"
  // and "nan".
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

// The words with "KEY=" and the word after it joined into one.
std::vector<std::string> joined(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // Words are joined only when this word ends in its one "=" with a key before it and the next
    // word has no "=". So "num_threads=" "2" becomes "num_threads=2", while "a=" "b=c" stay two
    // words.
    if (w.size() > 1 && w.back() == '=' && w.find('=') == w.size() - 1 && i + 1 < words.size() &&
        words[i + 1].find('=') == std::string::npos) {
      out.push_back(w + words[i + 1]);
      ++i;
    } else {
      out.push_back(w);
    }
  }
  return out;
}

// Our own words: true when key is one (ok tells whether its value is good).
bool ownWord(const std::string& key, const std::string& value, Settings& s, bool& ok) {
  long count = 0;
  double number = 0;
  ok = true;
  if (key == "timelim") {
    ok = readNumber(value, number) && number >= 0;
    if (ok) s.timeLimit = number;
  } else if (key == "log" || key == "logs") {
    ok = value == "0" || value == "1";
    if (ok) s.log = value == "1";
  } else if (key == "print") {
    ok = readCount(value, 0, 5, count);
    if (ok) s.log = count > 0;
  } else if (key == "threads" || key == "thread" || key == "num_threads") {
    ok = readCount(value, 1, 1024, count);
    if (ok) s.threads = static_cast<int>(count);
  } else if (key == "method") {
    ok = readCount(value, -1, 2, count);
    if (ok) s.method = static_cast<int>(count);
  } else if (key == "wantsol") {
    // wantsol is range-checked but changes no setting.
    ok = readCount(value, 0, 15, count);
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool readWords(const std::vector<std::string>& words, const std::vector<std::string>& flags,
               const std::function<int(const std::string&, const std::string&)>& ipoptTakes,
               Settings& settings, std::string& error) {
  for (const std::string& word : joined(words)) {
    if (std::find(flags.begin(), flags.end(), word) != flags.end()) continue;
    const auto eq = word.find('=');
    if (eq == std::string::npos || eq == 0) {
      error = "unknown keyword \"" + word + "\"";
      return false;
    }
    const std::string key = word.substr(0, eq);
    const std::string value = word.substr(eq + 1);
    bool ok = true;
    // An own key with a bad value leaves ok false, so ipoptTakes is not asked and the error below
    // is "bad value". A key that is not one of ours keeps ok true.
    if (ownWord(key, value, settings, ok) && ok) continue;
    const int ipopt = !ok || !ipoptTakes ? 0 : ipoptTakes(key, value);
    if (ipopt > 0) {
      settings.ipoptWords.emplace_back(key, value);
      continue;
    }
    if (ipopt == -2) {
      error = "keyword \"" + key +
              "\" is not taken: it would change what is optimised or where output goes";
      return false;
    }
    // A result of -1 from ipoptTakes, or a bad own value, gives "bad value". A result of 0, or no
    // ipoptTakes at all, gives "unknown keyword".
    error = !ok || ipopt < 0 ? "bad value for " + key + ": " + value
                             : "unknown keyword \"" + key + "\"";
    return false;
  }
  return true;
}

}  // namespace pelmora
