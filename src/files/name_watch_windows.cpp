// Windows file systems find a name in any case: a name made in another case
// is the same name, never a second file beside it.
#include "files/name_watch.hpp"

namespace drvlib::files {

NameWatch::~NameWatch() = default;

bool NameWatch::namesHaveCase() { return false; }

bool NameWatch::start(int) { return false; }

bool NameWatch::takeMade(std::vector<std::string>&) { return true; }

}  // namespace drvlib::files
