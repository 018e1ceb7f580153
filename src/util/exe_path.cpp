/*
 * Splits a path at its last separator and applies the split to the running executable's path,
 * asked for with a 512-unit buffer.
 */
#include "util/exe_path.h"

#include <cctype>

#include "util/module_path.h"

namespace util::exe_path {

std::pair<std::string, std::string> splitPath(const std::string& path) {
    const std::string::size_type cut = path.find_last_of("/\\");
    if (cut != std::string::npos) return {path.substr(0, cut + 1), path.substr(cut + 1)};
    // Example: "C:app" gives ("C:", "app"), with no separator to cut at.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        return {path.substr(0, 2), path.substr(2)};
    return {"", path};
}

std::pair<std::string, std::string> getExeLocation() {
    return splitPath(module_path::getModulePathWith(512, nullptr));
}

}  // namespace util::exe_path
