// Archive bytes made in memory for the scan and reader tests.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

// One entry: header (keyed digest of data) then data, scrambled when flags bit 0 is set.
std::string archiveEntry(const std::string& name, const std::string& data, std::uint32_t flags = 1);

// Little-endian 32-bit word at offset of bytes.
void putWord(std::string& bytes, std::size_t offset, std::uint32_t w);

}  // namespace testsupport
