// Reads a label printer job's command stream (as the printer library writes it, see
// platform/pplb/src/SpoolJob.h) back into the labels it prints.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pplbview {

// A stored graphic: rows of (width + 7) / 8 bytes, first dot in the high bit, 1 = printed.
struct Graphic {
    std::string name;
    int width = 0;
    int height = 0;
    std::string rows;

    bool Dot(int x, int y) const;
};

struct Placement {
    int x = 0;  // label dots, origin included
    int y = 0;
    std::shared_ptr<const Graphic> graphic;
};

struct PrintedLabel {
    int width = 0;     // label width in dots when it was printed
    int darkness = 0;
    int copies = 0;
    std::vector<Placement> placements;

    // Label height: down to the lowest graphic, at least one dot.
    int Height() const;
    // Whether the dot at (x, y) of the label is printed.
    bool Dot(int x, int y) const;
};

struct SpoolJob {
    std::vector<PrintedLabel> labels;
};

// False with a message naming the line when the stream is not a valid job.
bool ReadSpool(const std::string& bytes, SpoolJob& job, std::string& error);

}  // namespace pplbview
