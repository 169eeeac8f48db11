#pragma once
// The small types that the signatures of the public interface use: the option
// enumerations, the encoding of data-frame files, the class of a variable and
// the cell of a data frame.

#include <string>
#include <variant>

namespace qiro {

// Integer options; each value stands for one option key of the workspace:
// DEBUG_FLAG "debug_flag", SOLVER_OUTPUT "solver_output". Any other value
// stands for the empty key.
enum IntOption : int {
  DEBUG_FLAG = 0,
  SOLVER_OUTPUT = 1,
};

// Text options: LOCAL_PATH "local_path", MODEL_NAME "model_name", SOLVER
// "solver", SOLVER_PATH "solver_path", SOLVER_OPTIONS "solver_options". Any
// other value stands for the empty key.
enum StrOption : int {
  LOCAL_PATH = 0,
  MODEL_NAME = 1,
  SOLVER = 2,
  SOLVER_PATH = 3,
  SOLVER_OPTIONS = 4,
};

namespace var {

// The class of a variable, as the model store keeps it.
enum Integrality : int {
  CONTINUOUS = 0,
  INTEGER = 1,
  BINARY = 2,
  // implicit integer
  IMPLICIT = 3,
  // a variable defined by a term of the model, made by the interpreter
  AUXILIARY = 4,
};

}  // namespace var

// One cell of a data frame: a number (alternative 0) or a text
// (alternative 1), held by value.
using DataElem = std::variant<double, std::string>;

}  // namespace qiro

// The character encoding of a CSV file read through a data frame.
enum class ENCODE : int {
  GBK = 0,
  UTF8 = 1,
};
