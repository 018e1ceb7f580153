// Making and inspecting archives: the writer behind the `pack` command, the
// keyed-digest lister behind `hashes`, and opening the archive at one entry.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "files/md5.h"

namespace files::packed {

// Writes the demo directory's "stuff.dat" from the files named by args, in
// order, each entry scrambled, named as typed. Names that do not exist and
// folders are skipped; one that cannot be looked up is an error. Reports on
// standard output. The new archive replaces the old one (or the file it
// links to) only once complete: input/output errors (a file longer or
// shorter than its size included), standard output that cannot be written, a
// name longer than 60 bytes, the archive itself given as an input, or no file
// packed at all throw std::runtime_error and leave the old archive as it was.
void packArchive(const std::vector<std::string>& args);

// Prints "x -> digest" for every argument, then "ok."; with no arguments only
// "ok.". Errors, standard output's included, throw as above.
void listFileHashes(const std::vector<std::string>& args);

// The keyed digest of the whole file, as the writer stores it.
md5::MD5 hashFile(const std::string& path);

// The archive opened and positioned at the entry's first data byte; the caller
// reads f_len bytes. Refuses scrambled ("seeking at encrypted data") and
// compressed ("seeking at compressed data") entries with status 1.
std::ifstream openPackedHandle(const std::string& name);

}  // namespace files::packed
