// Every byte value at every place of a field, and fields of every length
// up to a few words: the bytes are cleaned eight at a time where they can
// be, and the result must not depend on where in a word a byte stands.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library/text_cleaning.hpp"

namespace drvlib::library {
namespace {

// What one byte shows as, in either form.
std::string shownByte(std::uint8_t byte, TextForm form) {
  if (form == TextForm::kLong && byte == 0x15) return " . ";
  if (byte >= 0x20 && byte <= 0x7E)
    return std::string(1, static_cast<char>(byte));
  return " ";
}

TEST(CleanTextPlaces, EveryByteAtEveryPlaceOfALongField) {
  std::string out;
  for (const TextForm form : {TextForm::kPlain, TextForm::kLong}) {
    for (std::size_t place = 0; place < 40; ++place) {
      for (unsigned value = 0; value < 256; ++value) {
        std::vector<std::uint8_t> field(40, 'x');
        field[place] = static_cast<std::uint8_t>(value);
        cleanText(field, form, out);
        const std::string expected = std::string(place, 'x') +
                                     shownByte(field[place], form) +
                                     std::string(39 - place, 'x');
        ASSERT_EQ(out, expected) << "byte " << value << " at " << place;
      }
    }
  }
}

TEST(CleanTextPlaces, FieldsOfEveryLengthMixingKeptAndCleanedBytes) {
  // 0x15 among bytes of both halves of the table, around word ends.
  const std::vector<std::uint8_t> pattern = {'A',  0x15, 0x00, 0x7E, 0x7F,
                                             0x20, 0x1F, 0x80, 0xFF, 'z',
                                             0x15, 0x15, 0xA0, 'q',  0x9F};
  std::string out;
  for (const TextForm form : {TextForm::kPlain, TextForm::kLong}) {
    for (std::size_t size = 0; size <= 3 * pattern.size(); ++size) {
      std::vector<std::uint8_t> field;
      std::string expected;
      for (std::size_t i = 0; i < size; ++i) {
        field.push_back(pattern[i % pattern.size()]);
        expected += shownByte(field.back(), form);
      }
      cleanText(field, form, out);
      EXPECT_EQ(out, expected) << "size " << size;
    }
  }
}

}  // namespace
}  // namespace drvlib::library
