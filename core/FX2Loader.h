// The EEPROM loader that UpdateFW and EraseFlash put into the RAM of a USB 2.0
// (FX2) controller before they touch its boot EEPROM: Vendor1 is loaded at RAM
// address 0x0000, Vendor2 at 0x0800. While the loader runs it serves
// REQ_EEPROM_RW (reads and writes of the EEPROM).
//
// PLACEHOLDER. The library does not carry a real 8051 loader program. These two
// blocks are synthetic: they have the loader's sizes and load addresses, and
// the simulated cameras recognise them by content. The first instruction is an
// 8051 "SJMP $" (0x80 0xFE), so a real controller that was given them would
// only spin in place: it would answer no EEPROM request, every read-back would
// fail to verify, and UpdateFW would report failure without starting anything.
//
// Header only, so that the simulator (which does not link the library) sees
// the same bytes.
#ifndef EKR_FX2LOADER_H
#define EKR_FX2LOADER_H

#include <array>
#include <cstddef>

namespace fx2loader_detail {

// Spin instruction, then the tag text, then a deterministic filler pattern.
template <std::size_t N>
constexpr std::array<unsigned char, N> MakeLoaderBlock(const char* tag, unsigned seed)
{
    std::array<unsigned char, N> block{};
    std::size_t i = 0;
    block[i++] = 0x80;
    block[i++] = 0xFE;
    for (std::size_t t = 0; tag[t] != '\0' && i < N; ++t)
        block[i++] = static_cast<unsigned char>(tag[t]);
    unsigned x = seed;
    for (; i < N; ++i) {
        x = x * 1103515245u + 12345u;
        block[i] = static_cast<unsigned char>(x >> 16);
    }
    return block;
}

} // namespace fx2loader_detail

constexpr unsigned short FX2_LOADER1_ADDR = 0x0000;
constexpr unsigned short FX2_LOADER2_ADDR = 0x0800;

inline constexpr std::array<unsigned char, 2048> Vendor1 =
    fx2loader_detail::MakeLoaderBlock<2048>("EKR synthetic FX2 EEPROM loader, part 1 (placeholder)", 0x1u);
inline constexpr std::array<unsigned char, 1427> Vendor2 =
    fx2loader_detail::MakeLoaderBlock<1427>("EKR synthetic FX2 EEPROM loader, part 2 (placeholder)", 0x2u);

#endif // EKR_FX2LOADER_H
