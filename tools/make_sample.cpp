// Writes a small, realistic driver library: a header, a directory of 80-byte
// entries and the drivers' bodies after it. Usage: make_sample OUTPUT.LBR
//
// Each entry: 8-byte name, 4-byte body offset, 4 reserved bytes, then the
// driver's own 64-byte header (2-byte length, 4 + 2 carried bytes, 16-byte
// short text, 40-byte long text). Little-endian throughout.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct SampleDriver {
  const char* name;
  const char* shortText;
  const char* longText;
  std::uint16_t bodySize;
  std::uint8_t seed;
};

// Texts as stored in real libraries: NUL padded, some with the 0x15 mark.
const SampleDriver kDrivers[] = {
    {"EPSON", "Epson FX",
     "Epson FX-80, FX-100 (graphics)\x15"
     "text",
     1200, 3},
    {"HPLJ", "HP LaserJet", "HP LaserJet Plus, 150 dpi graphics", 2048, 7},
    {"IBMCGA", "IBM CGA", "IBM Color Graphics Adapter, 640x200 B&W", 900, 11},
    {"HERC", "Hercules", "Hercules Graphics Card, 720x348", 1536, 13},
    {"EGA", "IBM EGA", "IBM Enhanced Graphics Adapter", 1800, 17},
    {"TOSH", "Toshiba P321", "Toshiba P321/P341/P351, 180 dpi", 640, 19},
};

void putLe16(std::vector<std::uint8_t>& out, std::size_t at,
             std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putLe32(std::vector<std::uint8_t>& out, std::size_t at,
             std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    out[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
  }
}

void putText(std::vector<std::uint8_t>& out, std::size_t at, std::size_t width,
             const char* text) {
  const std::size_t length = std::min(std::strlen(text), width);
  std::memcpy(out.data() + at, text, length);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_sample OUTPUT.LBR\n", stdout);
    return 2;
  }
  constexpr std::size_t kCount = sizeof kDrivers / sizeof kDrivers[0];
  const std::size_t directoryEnd = 4 + kCount * 80;
  std::vector<std::uint8_t> library(directoryEnd, 0);
  putLe16(library, 0, 0x4C44);  // never read
  putLe16(library, 2, static_cast<std::uint16_t>(kCount));
  for (std::size_t i = 0; i < kCount; ++i) {
    const SampleDriver& driver = kDrivers[i];
    const std::size_t entry = 4 + i * 80;
    putText(library, entry, 8, driver.name);
    putLe32(library, entry + 8, static_cast<std::uint32_t>(library.size()));
    putLe16(library, entry + 16,
            static_cast<std::uint16_t>(driver.bodySize + 64));
    putLe32(library, entry + 18, 0x00010000U + static_cast<std::uint32_t>(i));
    putLe16(library, entry + 22, 0x0200);
    putText(library, entry + 24, 16, driver.shortText);
    putText(library, entry + 40, 40, driver.longText);
    std::uint32_t state = driver.seed;
    for (std::size_t b = 0; b < driver.bodySize; ++b) {
      state = state * 1103515245U + 12345U;
      library.push_back(static_cast<std::uint8_t>(state >> 16));
    }
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool ok =
      std::fwrite(library.data(), 1, library.size(), out) == library.size();
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
