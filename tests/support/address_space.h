// The address space the process holds now, as the base of an address limit
// that a bounded run must stay under. Header-only, for the GoogleTest and
// the Qt tests alike.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

// VmSize in bytes; 0 when it cannot be read.
inline size_t AddressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return size_t(std::stoull(line.substr(7))) << 10;
    return 0;
}
