// Zip archives built byte by byte for the unpacking tests, with whatever names, flags and sizes a
// test needs, hostile ones included.
#pragma once

#include <string>
#include <vector>

struct ZipEntry {
    std::string name;         // the raw name bytes
    std::string data;
    bool deflate = false;
    bool utf8Name = false;    // general purpose bit 11
};

// The archive's bytes: local headers with data, the central directory and its end record.
std::string BuildZip(const std::vector<ZipEntry>& entries);
