// The web host is told of no new names: the directory is listed instead.
#include "files/name_watch.hpp"

namespace drvlib::files {

NameWatch::~NameWatch() = default;

bool NameWatch::namesHaveCase() { return true; }

bool NameWatch::start(int) { return false; }

bool NameWatch::takeMade(std::vector<std::string>&) { return false; }

}  // namespace drvlib::files
