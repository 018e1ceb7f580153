/*
 * Answers the module-path query on Linux. The executable's path comes from the /proc/self/exe
 * link, and a loaded object's path from the loader's link map. getModulePathWith retries with a
 * doubled buffer whenever the answer filled it.
 */
#include "util/module_path.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "util/failure.h"

namespace util::module_path {

std::int32_t moduleFileName(ModuleHandle module, char* buffer, std::int32_t n) {
    if (n < 1) return 0;
    if (module == nullptr) {
        const ssize_t r = ::readlink("/proc/self/exe", buffer, std::size_t(n));
        if (r <= 0) return 0;
        // readlink writes no terminator, so one is added only when there is room; a full buffer
        // returns n, which callers read as a cut.
        if (r < n) buffer[r] = '\0';
        return std::int32_t(r);
    }
    link_map* map = nullptr;
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr ||
        map->l_name[0] == '\0')
        return moduleFileName(nullptr, buffer, n);  // the main program's map has no name
    const std::size_t len = std::strlen(map->l_name);
    if (len >= std::size_t(n)) {
        std::memcpy(buffer, map->l_name, std::size_t(n));
        return n;
    }
    std::memcpy(buffer, map->l_name, len + 1);
    return std::int32_t(len);
}

std::string getModulePathWith(std::int32_t n, ModuleHandle module) {
    for (;;) {
        // The extra zeroed unit keeps even a full buffer terminated.
        std::vector<char> buffer(std::size_t(n) + 1, '\0');
        const std::int32_t r = moduleFileName(module, buffer.data(), n);
        if (r == 0) throw MessageError("getModulePath: unknown error");
        if (r != n) return std::string(buffer.data());
        // Example: a 700-unit path returns 512 first, then 700 with n = 1024.
        n *= 2;  // the answer may have been cut short
    }
}

std::string getModulePath() { return getModulePathWith(512, nullptr); }
std::string getModulePathOf(ModuleHandle module) { return getModulePathWith(512, module); }

}  // namespace util::module_path
