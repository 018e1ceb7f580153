// The demo directory: the folder of the running executable, where the show
// finds "stuff.dat" and its music. Kept in a process-wide cell.
#pragma once

#include <string>

#include "util/cell.h"

namespace files::demo_path {

// Whether path names an existing file that is not a directory; a failing
// check counts as a missing file.
bool doesFileExist(const std::string& path);

// Created on first use holding "./"; initDemoPath replaces it once.
util::Cell<std::string>& demoPathVar();

// Stores the executable's directory, or prints
// "fatal error: demo executable not found" and ends the process with status 1.
void initDemoPath();

// The demo directory: empty or ending with its separator, so a file in it is
// named by appending the file name.
std::string getDemoPath();

}  // namespace files::demo_path
