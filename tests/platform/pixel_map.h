// Pixel maps for surface tests: a small picture written as rows of
// characters, each character standing for a color of a legend.
//
//   EXPECT_TRUE(MatchesMap(surface, {0, 0}, {"#..",
//                                           ".#.",
//                                           "..#"}, {{'#', kBlack}, {'.', kWhite}}));
//
// A mismatch lists every differing pixel as (x, y): expected ..., got ...
// and draws the actual area with the same legend ('?' for other colors).
#pragma once

#include "platform/surface.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qp::test {

using Legend = std::map<char, Color>;

inline std::string ColorText(Color c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, c == -1 ? "-1" : "0x%06X", static_cast<unsigned>(c));
    return buf;
}

inline ::testing::AssertionResult MatchesMap(const Surface& s, QPoint origin,
                                             const std::vector<std::string>& rows,
                                             const Legend& legend) {
    std::string diffs, actual;
    int count = 0;
    for (int j = 0; j < int(rows.size()); ++j) {
        for (int i = 0; i < int(rows[j].size()); ++i) {
            const int x = origin.x() + i, y = origin.y() + j;
            const Color got = s.Point(x, y);
            char shown = '?';
            for (const auto& [ch, c] : legend)
                if (c == got) shown = ch;
            actual += shown;
            const auto want = legend.find(rows[j][i]);
            if (want == legend.end()) {
                return ::testing::AssertionFailure()
                       << "map character '" << rows[j][i] << "' has no color in the legend";
            }
            if (want->second != got) {
                if (++count <= 20)
                    diffs += "  pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): expected '" +
                             rows[j][i] + "' " + ColorText(want->second) + ", got " + ColorText(got) + "\n";
            }
        }
        actual += "\n";
    }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " pixel(s) differ:\n"
                                         << diffs << (count > 20 ? "  ...\n" : "") << "actual:\n"
                                         << actual;
}

// Whole images compared pixel by pixel, with the first differences listed.
inline ::testing::AssertionResult SameImage(const QImage& want, const QImage& got) {
    if (want.size() != got.size())
        return ::testing::AssertionFailure() << "size differs: expected " << want.width() << "x"
                                             << want.height() << ", got " << got.width() << "x" << got.height();
    std::string diffs;
    long count = 0;
    for (int y = 0; y < want.height(); ++y) {
        const auto* a = reinterpret_cast<const uint32_t*>(want.constScanLine(y));
        const auto* b = reinterpret_cast<const uint32_t*>(got.constScanLine(y));
        for (int x = 0; x < want.width(); ++x) {
            if (a[x] == b[x]) continue;
            if (++count <= 10)
                diffs += "  pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): expected " +
                         ColorText(FromRgb32(a[x])) + ", got " + ColorText(FromRgb32(b[x])) + "\n";
        }
    }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " pixel(s) differ:\n" << diffs;
}

}  // namespace qp::test

namespace qp::test {

// Paints a character picture onto a surface at origin (test set-up only).
inline void PaintMap(Surface& s, QPoint origin, const std::vector<std::string>& rows, const Legend& legend) {
    for (int j = 0; j < int(rows.size()); ++j)
        for (int i = 0; i < int(rows[j].size()); ++i)
            s.Image().setPixel(origin.x() + i, origin.y() + j, ToRgb32(legend.at(rows[j][i])));
}

}  // namespace qp::test
