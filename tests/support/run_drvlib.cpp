// What every host's runner shares: the failure reports with their locations
// masked.
#include "support/run_drvlib.hpp"

#include <regex>

namespace drvlib::testkit {

std::string reportLine(std::string_view message) {
  std::string line = "\r\n";
  line += message;
  line += " in line No line number in module QZ       at address ####:####\r\n";
  return line;
}

namespace {
const std::regex& locationPattern() {
  // Built once and kept, because the regex iterators hold a pointer to it. Lower-case digits or a
  // missing CR LF do not match, so a malformed report stays visible in a comparison.
  static const std::regex pattern(" at address ([0-9A-F]{4}:[0-9A-F]{4})\r\n");
  return pattern;
}
}  // namespace

std::string maskLocations(const std::string& output) {
  // Masked text has no hexadecimal digits here, so masking twice changes nothing.
  return std::regex_replace(output, locationPattern(),
                            " at address ####:####\r\n");
}

std::vector<std::string> reportLocations(const std::string& output) {
  std::vector<std::string> locations;
  for (auto it = std::sregex_iterator(output.begin(), output.end(),
                                      locationPattern());
       it != std::sregex_iterator(); ++it) {
    // Group 1 is the bare location, without the words before it.
    locations.push_back((*it)[1].str());
  }
  return locations;
}

}  // namespace drvlib::testkit
