#pragma once
#include <string>
#include <vector>

namespace core {

// Raises ValueError "file name contains a NUL byte" when name holds one: the
// system's file calls would take the text before it for the whole name.
// Every name is checked so before a file is opened, written, removed, run
// or made the current directory.
void checkFileName(const std::string& name);

// Whether something exists at path, following symbolic links; the empty path
// exists. A path holding a NUL byte raises ValueError (checkFileName); a
// status query that fails for another reason than "not found" raises
// std::filesystem::filesystem_error.
bool pathExists(const std::string& path);

// Whether path names a directory, following symbolic links; the empty path
// does. Fails like pathExists.
bool isDirectory(const std::string& path);

// The process's current directory, whatever its length; empty only when it
// cannot be determined.
std::string currentDirectory();

// Writes the current directory and a line end on standard output (an empty
// line when it cannot be determined).
void printWorkingDirectory();

// name inside directory: name itself when it is absolute or directory is
// empty, else directory and name with one "/" between them (an empty name
// gives directory with a "/" at its end).
std::string joinPath(const std::string& directory, const std::string& name);

// The text before the last "." of the last path component; the path as it is
// when that component has no ".".
std::string stripExtension(const std::string& path);

// Cuts text at every delimiter; with trim, blanks and line-end characters are
// removed from both ends of each field. Empty fields are dropped.
std::vector<std::string> splitString(const std::string& text, char delimiter, bool trim);

}  // namespace core
