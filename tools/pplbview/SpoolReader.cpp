/*
 * Parses a label printer's command stream back into the labels it printed. Each CRLF-terminated
 * line is a command, chosen by its first letter, that sets width, darkness or origin, stores or
 * deletes a named bitmap, places a stored bitmap, or prints. ReadSpool builds one PrintedLabel at
 * a time; settings carry over to the next label, while placements are cleared at each print.
 * Placements share stored graphics by pointer, so a later delete or replacement leaves labels
 * already built unchanged. Graphic::Dot and PrintedLabel::Dot answer per-dot queries for drawing.
 */
#include "SpoolReader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>

namespace pplbview {
namespace {

// Upper bound for label widths and graphic sides in dots; a 10000 by 10000 graphic is 1250 * 10000
// bytes.
const int kMaxDots = 10000;

// Parses "<int>" or "<int>,<int>" ... from text; every value must be a whole number.
bool ParseNumbers(const std::string& text, std::vector<int>& values)
{
    values.clear();
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = text.find(',', at);
        const std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // Only unsigned comma-separated fields pass: empty text, an empty field ("1,,2" or a
        // trailing comma), a sign or a field over six digits fails, so atoi never sees more than
        // 999999.
        if (part.empty() || part.size() > 6)
            return false;
        for (char c : part) {
            if (c < '0' || c > '9')
                return false;
        }
        values.push_back(atoi(part.c_str()));
        if (comma == std::string::npos)
            return true;
        at = comma + 1;
    }
    return false;
}

// "<name>" with its quotes, at the start of text; the rest after it goes to rest.
bool ParseName(const std::string& text, std::string& name, std::string& rest)
{
    if (text.size() < 2 || text[0] != '"')
        return false;
    const size_t close = text.find('"', 1);
    if (close == std::string::npos || close == 1)
        return false;
    name = text.substr(1, close - 1);
    rest = text.substr(close + 1);
    return true;
}

}  // namespace

bool Graphic::Dot(int x, int y) const
{
    // Outside the graphic counts as unprinted, which lets PrintedLabel::Dot pass offsets that fall
    // off a placement.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    // Rows are padded to whole bytes: width 10 gives stride 2, and dot (9, y) is bit 0x80 >> 1 =
    // 0x40 of byte y * 2 + 1.
    const size_t stride = (static_cast<size_t>(width) + 7) / 8;
    return (static_cast<unsigned char>(rows[y * stride + x / 8]) & (0x80 >> (x % 8))) != 0;
}

int PrintedLabel::Height() const
{
    // Starts at one so a label with no placements still has one dot row; the label width plays no
    // part.
    int height = 1;
    for (const Placement& placement : placements) {
        if (placement.y + placement.graphic->height > height)
            height = placement.y + placement.graphic->height;
    }
    return height;
}

bool PrintedLabel::Dot(int x, int y) const
{
    // Overlapping placements combine by OR: a dot is printed if any placed graphic prints it.
    for (const Placement& placement : placements) {
        if (placement.graphic->Dot(x - placement.x, y - placement.y))
            return true;
    }
    return false;
}

bool ReadSpool(const std::string& bytes, SpoolJob& job, std::string& error)
{
    job.labels.clear();
    std::map<std::string, std::shared_ptr<const Graphic>> stored;
    PrintedLabel current;
    int originX = 0;
    int originY = 0;
    int lineNumber = 0;
    size_t at = 0;
    // Messages count command lines read so far; graphic data consumed after a GM line is not
    // counted as a line.
    auto fail = [&](const char* what) {
        char text[160];
        snprintf(text, sizeof(text), "line %d: %s", lineNumber, what);
        error = text;
        return false;
    };

    while (at < bytes.size()) {
        ++lineNumber;
        // Every line, the last included, must end in CRLF; a lone LF stays inside the line up to
        // the next CRLF.
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos)
            return fail("no line end");
        const std::string line = bytes.substr(at, end - at);
        at = end + 2;
        if (line.empty())
            return fail("empty line");
        std::vector<int> values;
        const std::string arguments = line.substr(1);
        switch (line[0]) {
        case 'q':
            if (!ParseNumbers(arguments, values) || values.size() != 1 || values[0] < 1 || values[0] > kMaxDots)
                return fail("bad label width");
            current.width = values[0];
            break;
        case 'D':
            if (!ParseNumbers(arguments, values) || values.size() != 1 || values[0] > 15)
                return fail("bad darkness");
            current.darkness = values[0];
            break;
        case 'R':
            if (!ParseNumbers(arguments, values) || values.size() != 2)
                return fail("bad origin");
            // The origin is added to GG offsets when they are read, so it moves only later
            // placements and stays in force across printed labels.
            originX = values[0];
            originY = values[1];
            break;
        case 'O':
            if (!ParseNumbers(arguments, values) || values.size() != 1)
                return fail("bad option");
            // Options are checked for form but not kept.
            break;
        case 'P':
            if (!ParseNumbers(arguments, values) || values.size() != 1 || values[0] < 1)
                return fail("bad copies");
            if (current.width <= 0)
                return fail("print without a label width");
            current.copies = values[0];
            job.labels.push_back(current);
            // Width and darkness stay in current for the next label; only placements and copies
            // are reset after the copy is pushed.
            current.placements.clear();
            current.copies = 0;
            break;
        case 'G':
            if (line.size() < 2)
                return fail("bad graphic command");
            if (line[1] == 'G') {
                // GG<x>,<y>,"<name>"
                const size_t quote = line.find('"');
                std::string name;
                std::string rest;
                // For GG10,20,"logo" the quote is at index 8, line[7] is the comma and substr(2,
                // 5) yields "10,20"; quote < 4 demands at least one character between GG and the
                // comma.
                if (quote == std::string::npos || quote < 4 || line[quote - 1] != ',' ||
                    !ParseNumbers(line.substr(2, quote - 3), values) || values.size() != 2 ||
                    !ParseName(line.substr(quote), name, rest) || !rest.empty())
                    return fail("bad graphic placement");
                const auto graphic = stored.find(name);
                if (graphic == stored.end())
                    return fail("placement of a graphic that is not stored");
                // The placement shares the stored graphic, so a later GK or GM of the same name
                // does not change it.
                current.placements.push_back({originX + values[0], originY + values[1], graphic->second});
            } else if (line[1] == 'K') {
                std::string name;
                std::string rest;
                if (!ParseName(line.substr(2), name, rest) || !rest.empty())
                    return fail("bad graphic delete");
                // Deleting a name that is not stored is not an error.
                if (name == "*")
                    stored.clear();
                else
                    stored.erase(name);
            } else if (line[1] == 'M') {
                std::string name;
                std::string rest;
                if (!ParseName(line.substr(2), name, rest) || rest.empty() || rest[0] != ',' ||
                    !ParseNumbers(rest.substr(1), values) || values.size() != 2 || values[0] < 1 || values[1] < 1 ||
                    values[0] > kMaxDots || values[1] > kMaxDots)
                    return fail("bad graphic store");
                auto graphic = std::make_shared<Graphic>();
                graphic->name = name;
                graphic->width = values[0];
                graphic->height = values[1];
                // The raw rows follow the GM line directly: a 10 by 3 graphic needs (10 + 7) / 8 *
                // 3 = 6 bytes, then a CRLF. at never exceeds bytes.size() here, so the subtraction
                // below cannot wrap.
                const size_t length = (static_cast<size_t>(graphic->width) + 7) / 8 * graphic->height;
                if (bytes.size() - at < length + 2 || bytes.compare(at + length, 2, "\r\n") != 0)
                    return fail("graphic data cut short");
                graphic->rows = bytes.substr(at, length);
                at += length + 2;
                // Storing under an existing name replaces it.
                stored[name] = graphic;
            } else {
                return fail("unknown graphic command");
            }
            break;
        default:
            return fail("unknown command");
        }
    }
    // A job must end with a print; pending placements make the whole stream invalid.
    if (!current.placements.empty())
        return fail("graphics placed but never printed");
    return true;
}

}  // namespace pplbview
