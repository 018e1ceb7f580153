// Where the running executable lives: its path split into the directory
// (ending with its separator) and the file name.
#pragma once

#include <string>
#include <utility>

namespace util::exe_path {

// Splits at the last "/" or "\"; the directory keeps the separator. Without
// a separator the directory is empty, except for a leading drive letter and
// its colon, which stay in it.
std::pair<std::string, std::string> splitPath(const std::string& path);

// (directory, file name) of the running executable.
std::pair<std::string, std::string> getExeLocation();

}  // namespace util::exe_path
