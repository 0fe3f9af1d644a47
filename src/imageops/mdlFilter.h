// The filter engine: thirteen pixel filters over an area of a picture.
//
// The kernels work on a QImage in Format_RGB32 directly, row by row on its
// scanlines. Colors at this interface are 0x00BBGGRR (see surface.h); a pixel
// read outside the picture is the invalid color -1, which splits into
// red -1, green 0, blue 0, and writing outside the picture does nothing.
//
// Filter numbers are shared by the Filter menu, the Filter Brush and the
// engine. There is no filter 9 in the engine: asked for it (or for any number
// it does not know) it changes no pixel.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/surface.h"

namespace qp {

enum FilterNumber : int {
    kFilterBlackWhite = 0,
    kFilterBlur = 1,
    kFilterBrightness = 2,
    kFilterCrease = 3,
    kFilterDarkness = 4,
    kFilterDiffuse = 5,
    kFilterEmboss = 6,
    kFilterGrayBlackWhite = 7,
    kFilterGrayscale = 8,
    kFilterInvertColors = 9,  // not an engine filter: changes nothing
    kFilterReplaceColors = 10,
    kFilterSharpen = 11,
    kFilterSnow = 12,
    kFilterWave = 13,
};

// Bounds of a filter run, inclusive on every side: columns x1..x2, rows
// y1..y2. All four -1 stands for the whole picture and resolves to
// (0, 0, width, height), so that x2 and y2 then lie one beyond the last
// column and row; the filters rely on that (their last column and row read
// the invalid color beyond the picture).
struct FilterArea {
    int x1 = -1, y1 = -1, x2 = -1, y2 = -1;

    static FilterArea Whole() { return {}; }
    bool IsWhole() const { return x1 == -1 && y1 == -1 && x2 == -1 && y2 == -1; }
    bool operator==(const FilterArea&) const = default;
};

// The Filter Brush's square around canvas point (x, y) for DotSize d:
// (x - d, y - d) to (x + d, y + d). None when it lies wholly above or left of
// the picture (x2 < 0 or y2 < 0): the brush then does nothing.
std::optional<FilterArea> FilterBrushArea(int x, int y, int dotSize);

// True when the area counts as small ((x2 - x1) * (y2 - y1) < 256): small
// runs report no progress, and Brightness and Darkness step by 2, not 32.
bool IsSmallArea(const FilterArea& area);

struct FilterParams {
    Color ReplaceFromColor = 0;  // filter 10: the color replaced, matched exactly
    Color ReplaceToColor = 0;    // filter 10: its replacement
    uint64_t Seed = 0;           // filter 5: start of the random source
};

// Progress of a run, for the main editor's status bar: "Retrieving color
// information... (p% complete)" (information kind 5) while the sample grid
// is read and "Filtering... (p% complete)" (kind 4) while the filter works,
// p = column x 100 / x2 (truncated). A report equal to the one before it is
// not sent again; a run's last report carries 100. Small areas send nothing.
struct FilterProgress {
    int info;      // 5 reading the grid, 4 filtering
    int percent;
    QString text;  // the status text as shown
};
using ProgressFn = std::function<void(const FilterProgress&)>;

QString RetrievingProgressText(int percent);
QString FilteringProgressText(int percent);

// Scratch memory of the engine (the sample grid and row buffers). Keep one
// per editor and hand it to every run: the buffers are reused, so repeated
// runs on pictures of the same size allocate nothing.
class FilterContext {
public:
    FilterContext();
    ~FilterContext();
    FilterContext(const FilterContext&) = delete;
    FilterContext& operator=(const FilterContext&) = delete;

    struct Buffers;
    Buffers& buffers() { return *buffers_; }

private:
    std::unique_ptr<Buffers> buffers_;
};

// Runs filter on the area of image (Format_RGB32). A whole-picture area is
// resolved and written back into area. Grid filters (Blur, Crease, Diffuse,
// Emboss, Sharpen, Snow, Wave) first clip the area to the whole-picture
// bounds (0, 0, width, height), so that a Filter Brush square at the edge
// acts on the part of it that lies inside the picture.
void FilterPicture(int filter, QImage& image, FilterArea& area, const FilterParams& params,
                   FilterContext& context, const ProgressFn& progress = {});

// The random source of Diffuse: a stream of 16-bit draws, draw k standing
// for the value k / 65536 in [0, 1). Each step of a 64-bit SplitMix
// generator gives four draws, lowest bits first, so draw k of a seed can also
// be had directly (At) without running the stream up to it.
class FilterRandom {
public:
    explicit FilterRandom(uint64_t seed) : seed_(seed) {}
    uint32_t Next() { return At(seed_, index_++); }
    static uint64_t Step(uint64_t seed, uint64_t n) {
        uint64_t z = seed + (n + 1) * 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    static uint32_t At(uint64_t seed, uint64_t k) {
        return static_cast<uint32_t>(Step(seed, k >> 2) >> (16 * (k & 3)) & 0xffffu);
    }
    // floor(draw x 5 - 2): an offset -2..2, each with (nearly) equal chance.
    static int Offset(uint32_t draw) { return static_cast<int>((draw * 5u) >> 16) - 2; }

private:
    uint64_t seed_;
    uint64_t index_ = 0;
};

}  // namespace qp
