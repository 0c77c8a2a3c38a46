// Frames for the algorithm tests.
#ifndef TESTS_ALGORITHM_FRAMEUTIL_H
#define TESTS_ALGORITHM_FRAMEUTIL_H

#include <random>
#include <vector>

using Rng = std::mt19937;

// Colour code (0 red, 1 green, 2 blue) of the sample at (x, y) of a frame whose
// top-left cell has the given pattern (0 RGGB, 1 BGGR, 2 GRBG, 3 GBRG).
inline int ColourAt(int pattern, int x, int y)
{
    static const int kDeclared[4][4] = {{0, 1, 1, 2}, {2, 1, 1, 0}, {1, 0, 2, 1}, {1, 2, 0, 1}};
    return kDeclared[pattern][(y % 2) * 2 + x % 2];
}

// A Bayer frame whose red, green and blue samples are each one value.
inline std::vector<unsigned char> FlatPlanes(int w, int h, int pattern, int red, int green, int blue)
{
    const int level[3] = {red, green, blue};
    std::vector<unsigned char> f(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>(level[ColourAt(pattern, x, y)]);
    return f;
}

// Random bytes, with the bits of `keep` only.
inline std::vector<unsigned char> RandomFrame(Rng& rng, int w, int h, unsigned keep = 0xFF)
{
    std::vector<unsigned char> f(static_cast<size_t>(w) * h);
    for (auto& v : f)
        v = static_cast<unsigned char>(rng() & keep);
    return f;
}

#endif
