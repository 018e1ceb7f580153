/*
 * Holds the demo directory in a process-wide cell starting as "./"; initDemoPath overwrites it
 * with the running module's folder once that file is found to exist, and getDemoPath reads it
 * back.
 */
#include "files/demo_path.h"

#include <filesystem>
#include <system_error>

#include "util/exe_path.h"
#include "util/failure.h"
#include "util/module_path.h"

namespace files::demo_path {

util::Cell<std::string>& demoPathVar() {
    // A function-local static, so it exists on first call, before initDemoPath.
    static util::Cell<std::string> cell{std::string("./")};
    return cell;
}

bool doesFileExist(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

void initDemoPath() {
    const auto [dir, file] = util::exe_path::splitPath(util::module_path::getModulePathWith(512, nullptr));
    if (!doesFileExist(dir + file)) util::fatal("fatal error: demo executable not found");
    demoPathVar().write(dir);
}

std::string getDemoPath() { return demoPathVar().read(); }

}  // namespace files::demo_path
