#pragma once
// Golden texts: fixed output typed by hand into tests/golden.

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace testsupport {

// The bytes of tests/golden/name; std::runtime_error when it cannot be read.
inline std::string goldenText(const std::string& name) {
  std::ifstream in(std::string(QIRO_GOLDEN_DIR) + "/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read golden file " + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace testsupport
