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
// path that cannot be examined (a loop of symbolic links, a name too long, a
// directory on the way that may not be searched) counts as not there.
bool pathExists(const std::string& path);

// Whether path names a directory, following symbolic links; the empty path
// does. A path that cannot be examined is no directory.
bool isDirectory(const std::string& path);

// Whether path names a regular file, following symbolic links. A path that
// cannot be examined is none.
bool isRegularFile(const std::string& path);

// Opens path for reading data from it: a regular file or a FIFO (through
// which a program may stream the data; the open waits for its writer), never
// a device, which would be read without end (/dev/zero): TypeError "PATH is
// not a regular file", looked at before the open (so no device is opened)
// and again on the open descriptor. Answers the descriptor (O_CLOEXEC), or
// -1 with errno set when the file cannot be opened.
int openDataForReading(const std::string& path);
// openDataForReading of the file name reached from the directory
// descriptor at (AT_FDCWD: the current directory), path being how it is
// named in a message.
int openDataForReadingAt(int at, const std::string& name, const std::string& path);

// The process's current directory, whatever its length; empty only when it
// cannot be determined.
std::string currentDirectory();

// Writes the current directory and a line end on standard output (an empty
// line when it cannot be determined).
void printWorkingDirectory();

// The name inside one pair of enclosing double or single quotes; any other
// name as it is.
std::string unquoted(const std::string& name);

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
