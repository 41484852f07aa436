/*
 * Assembles ZIP archive bytes in memory. For each entry it appends a local header to the archive,
 * followed by the entry's data, either as given or raw-deflated with zlib. Alongside, a matching
 * central directory record that carries that header's offset grows in a separate buffer. Once
 * every entry is written, the directory is appended and closed by the end record, which gives the
 * entry count, the directory's size and its offset. Every multi-byte field passes through Put16 or
 * Put32 and is cut to its width.
 */
#include "ZipBuilder.h"

#include <zlib.h>

namespace {

// Appends the low 16 bits little-endian: 0x0403 gives the bytes 0x03 then 0x04, and any higher
// bits are dropped.
void Put16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void Put32(std::string& out, unsigned long value)
{
    Put16(out, value & 0xffff);
    Put16(out, (value >> 16) & 0xffff);
}

// Window bits of -15 produce raw deflate data with no zlib header or trailer, the form that ZIP
// method 8 stores.
std::string RawDeflate(const std::string& data)
{
    z_stream stream = {};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the most this input can grow to, so the single Z_FINISH call has room to end
    // the stream.
    std::string out(deflateBound(&stream, data.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace

std::string BuildZip(const std::vector<ZipEntry>& entries)
{
    const unsigned kTime = (12 << 11) | (30 << 5);            // 12:30:00
    const unsigned kDate = ((2024 - 1980) << 9) | (5 << 5) | 17;  // 2024-05-17
    std::string archive;
    std::string directory;
    for (const ZipEntry& entry : entries) {
        const std::string stored = entry.deflate ? RawDeflate(entry.data) : entry.data;
        // The CRC and the uncompressed size come from the original data and the compressed size
        // from stored, so a reader can check what it inflates.
        const unsigned long crc =
            crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()));
        const unsigned flags = entry.utf8Name ? 0x800 : 0;
        const unsigned method = entry.deflate ? 8 : 0;
        // Taken before this entry's header is appended, so the directory record points back to
        // where the header starts.
        const unsigned long offset = static_cast<unsigned long>(archive.size());

        Put32(archive, 0x04034b50);
        Put16(archive, 20);
        Put16(archive, flags);
        Put16(archive, method);
        Put16(archive, kTime);
        Put16(archive, kDate);
        Put32(archive, crc);
        Put32(archive, static_cast<unsigned long>(stored.size()));
        Put32(archive, static_cast<unsigned long>(entry.data.size()));
        Put16(archive, static_cast<unsigned>(entry.name.size()));
        Put16(archive, 0);
        archive += entry.name;
        archive += stored;

        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, flags);
        Put16(directory, method);
        Put16(directory, kTime);
        Put16(directory, kDate);
        Put32(directory, crc);
        Put32(directory, static_cast<unsigned long>(stored.size()));
        Put32(directory, static_cast<unsigned long>(entry.data.size()));
        Put16(directory, static_cast<unsigned>(entry.name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += entry.name;
    }
    const unsigned long directoryOffset = static_cast<unsigned long>(archive.size());
    archive += directory;
    // Both disk numbers are zero and both entry counts equal entries.size(); the closing zero is
    // the comment length, so the end record is the archive's last bytes.
    Put32(archive, 0x06054b50);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, static_cast<unsigned>(entries.size()));
    Put16(archive, static_cast<unsigned>(entries.size()));
    Put32(archive, static_cast<unsigned long>(directory.size()));
    Put32(archive, directoryOffset);
    Put16(archive, 0);
    return archive;
}
