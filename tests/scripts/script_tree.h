// A copy of the parts of the source tree a picture-making script needs, with
// a build step that does nothing, and reading what it wrote into docs/.
#pragma once

#include <child.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace scripttree {

// Copies scripts/<name> for each name (executable), scripts/common.bash and
// the header the scripts read the show's time offset from; puts a cmake that
// does nothing first on the PATH that environment() gives.
inline void copyScripts(const testsupport::TempDir& tree, std::initializer_list<const char*> names) {
    namespace fs = std::filesystem;
    const fs::path source = TARVELON_SOURCE_DIR;
    fs::create_directories(tree.file("scripts"));
    fs::copy_file(source / "scripts/common.bash", tree.file("scripts/common.bash"));
    for (const char* name : names) {
        fs::copy_file(source / "scripts" / name, tree.file("scripts/") + name);
        fs::permissions(tree.file("scripts/") + name, fs::perms::owner_all, fs::perm_options::add);
    }
    fs::create_directories(tree.file("src/sound"));
    fs::copy_file(source / "src/sound/sound.h", tree.file("src/sound/sound.h"));
    // The build step: already done.
    fs::create_directories(tree.file("bin"));
    tree.write("bin/cmake", "#!/bin/sh\n");
    fs::permissions(tree.file("bin/cmake"), fs::perms::owner_all, fs::perm_options::add);
}

inline std::string searchPath(const testsupport::TempDir& tree) {
    return tree.file("bin") + ":" + std::getenv("PATH");
}

// The names of the files in a folder of the tree.
inline std::vector<std::string> namesIn(const testsupport::TempDir& tree, const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tree.file(folder))) names.push_back(e.path().filename());
    return names;
}

inline std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = at; i < at + 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[i]);
    return v;
}

}  // namespace scripttree
