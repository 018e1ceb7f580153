// Test-only program that opens the archive of its own folder like the show
// does and then reports what a caller would get:
//   archive_probe read NAME...      each entry as "NAME: <bytes>"
//   archive_probe image NAME [N]    "W H C" and the first pixel's components
//   archive_probe handle NAME       the bytes read through openPackedHandle
//   archive_probe demo              the demo directory after initDemoPath
//   archive_probe vanish            deletes its own executable, then opens
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "files/files.h"
#include "util/failure.h"
#include "util/module_path.h"

namespace fp = files::packed;

int main(int argc, char** argv) {
    util::setProgramName(argv[0]);
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "demo") {
            files::demo_path::initDemoPath();
            std::cout << files::demo_path::getDemoPath() << '\n';
        } else if (mode == "vanish") {
            ::unlink(util::module_path::getModulePath().c_str());
            fp::openArchive();
        } else if (mode == "read") {
            fp::openArchive();
            for (int i = 2; i < argc; ++i) {
                const std::string data = fp::readPackedBytes(argv[i]);
                std::cout << argv[i] << ": " << data << '\n';
            }
        } else if (mode == "image" && argc > 2) {
            fp::openArchive();
            const fp::DecodedImage image = fp::loadPackedImageWith(argv[2], argc > 3 ? std::stoi(argv[3]) : 0);
            std::cout << "loaded\n";
            std::cout << image.width() << ' ' << image.height() << ' ' << image.components();
            for (int c = 0; c < image.components(); ++c) std::cout << ' ' << int(image.pixels()[c]);
            std::cout << '\n';
        } else if (mode == "handle" && argc > 2) {
            fp::openArchive();
            std::ifstream in = fp::openPackedHandle(argv[2]);
            std::string data(std::size_t(fp::lookupPacked(argv[2]).f_len), '\0');
            in.read(data.data(), std::streamsize(data.size()));
            std::cout << data.substr(0, std::size_t(in.gcount())) << '\n';
        } else {
            std::cerr << "usage: archive_probe read|image|handle|demo|vanish ...\n";
            return 2;
        }
    } catch (const std::exception& e) {
        util::reportAndExit(e);
    }
    util::exitProcess(0);
}
