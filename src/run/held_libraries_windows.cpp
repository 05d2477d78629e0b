#include "run/held_libraries_host.hpp"

namespace drvlib::run {

// Every library is opened again at its turn.
std::size_t librariesHeldOpen() { return 0; }

// Each library's handle is closed as its run ends.
std::size_t librariesClosedTogether(std::size_t) { return 0; }

}  // namespace drvlib::run
