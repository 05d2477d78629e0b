/*
 * Collects header values, directory entries and body bytes, and turns them into a library image
 * only when bytes is called. Nothing ties the parts together: offsets, lengths and the count are
 * written as given, so the caller works out where each body lies. The ready-made libraries at the
 * end do that sum for their own entries.
 */
#include "support/library_builder.hpp"

#include <stdexcept>
#include <utility>

#include "support/temp_dir.hpp"

namespace drvlib::testkit {

namespace {

// Low byte first: 164 in two bytes becomes A4 00. The width must not exceed 4, as a shift by 32 or
// more is undefined for this type.
void appendLe(std::string& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
  }
}

void appendField(std::string& out, std::string_view bytes, std::size_t width) {
  // Cutting the text would shift nothing but hide a mistake in the test, so it throws. Text of
  // exactly the width gets no NUL.
  if (bytes.size() > width) {
    throw std::length_error("library field longer than " +
                            std::to_string(width) + " bytes");
  }
  out.append(bytes);
  out.append(width - bytes.size(), '\0');
}

}  // namespace

LibraryBuilder& LibraryBuilder::headerWord0(std::uint16_t value) {
  headerWord0_ = value;
  return *this;
}

LibraryBuilder& LibraryBuilder::entryCount(std::uint16_t raw) {
  entryCount_ = raw;
  return *this;
}

LibraryBuilder& LibraryBuilder::entry(EntryFields fields) {
  entries_.push_back(std::move(fields));
  return *this;
}

LibraryBuilder& LibraryBuilder::body(std::string_view bytes) {
  bodies_.append(bytes);
  return *this;
}

std::size_t LibraryBuilder::directoryEnd() const {
  return kHeaderSize + kEntrySize * entries_.size();
}

std::string LibraryBuilder::bytes() const {
  std::string out;
  appendLe(out, headerWord0_, 2);
  // The default count keeps only the low 16 bits of the number of entries.
  appendLe(out,
           entryCount_.value_or(static_cast<std::uint16_t>(entries_.size())),
           2);
  for (const EntryFields& e : entries_) {
    appendField(out, e.name, 8);
    // The cast keeps the bit pattern, so -1 is written as FF FF FF FF.
    appendLe(out, static_cast<std::uint32_t>(e.bodyOffset), 4);
    appendLe(out, e.reserved, 4);
    appendLe(out, e.driverLength, 2);
    appendField(out, e.carried, 6);
    appendField(out, e.shortText, 16);
    appendField(out, e.longText, 40);
  }
  out.append(bodies_);
  return out;
}

void LibraryBuilder::writeTo(const std::filesystem::path& path) const {
  testkit::writeFileBytes(path, bytes());
}

LibraryBuilder epsonAndHplj() {
  LibraryBuilder builder;
  // The two entries end at 4 + 2 * 80 = 164, where the ten body bytes start; the length 74 is 64
  // plus those 10.
  builder.entry({.name = "EPSON",
                 .bodyOffset = 164,
                 .driverLength = 74,
                 .shortText = "Epson FX",
                 .longText = "Epson FX-80\x15text"});
  builder.entry({.name = "hplj",
                 .bodyOffset = 174,
                 .driverLength = 64,
                 .shortText = "HP LaserJet",
                 .longText = "HP LaserJet Plus"});
  builder.body("0123456789");
  return builder;
}

std::string twoDrivers() {
  LibraryBuilder builder;
  builder.entry({.name = "EPSON",
                 .bodyOffset = 164,
                 .driverLength = 74,
                 .shortText = "Epson FX"});
  // Offset 174 is the end of the file, and length 64 leaves no body.
  builder.entry({.name = "HPLJ", .bodyOffset = 174, .driverLength = 64});
  builder.body("0123456789");
  return builder.bytes();
}

std::string manyDrivers(int count, int size, char fill) {
  LibraryBuilder builder;
  // All entries point at one shared body just past the directory: with three entries, at 244.
  const std::int32_t bodies = 4 + 80 * count;
  for (int i = 0; i < count; ++i) {
    builder.entry({.name = "N" + std::to_string(i),
                   .bodyOffset = bodies,
                   .driverLength = static_cast<std::uint16_t>(64 + size)});
  }
  builder.body(std::string(static_cast<std::size_t>(size), fill));
  return builder.bytes();
}

}  // namespace drvlib::testkit
