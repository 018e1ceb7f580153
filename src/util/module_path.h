// The file path of a loaded module: the running executable (no handle) or a
// shared object opened with dlopen. Linux answers from the kernel
// (/proc/self/exe) and from the dynamic loader's link map.
#pragma once

#include <cstdint>
#include <string>

namespace util::module_path {

// A dlopen handle; nullptr stands for the running executable.
using ModuleHandle = void*;

// Asks with a buffer of n units (n >= 1), doubling n while the answer may
// have been cut short. Raises util::MessageError "getModulePath: unknown error"
// when the system gives no answer.
std::string getModulePathWith(std::int32_t n, ModuleHandle module);
std::string getModulePath();
std::string getModulePathOf(ModuleHandle module);

// The platform query under getModulePathWith, shaped like the module file-name
// query it stands in for: copies at most n units of the path into buffer
// (terminated when there is room), returns the count copied, n when the path
// did not fit, 0 on failure.
std::int32_t moduleFileName(ModuleHandle module, char* buffer, std::int32_t n);

}  // namespace util::module_path
