// The web host runs no second thread for its files: each unnamed file is
// asked for in its turn (and its file systems make none).
#include "files/unnamed_stock.hpp"

namespace drvlib::files {

struct UnnamedStock::State {};

UnnamedStock::UnnamedStock(Opener open)
    : open_(open), state_(std::make_unique<State>()) {}

UnnamedStock::~UnnamedStock() = default;

int UnnamedStock::take(int dirFd) { return open_(dirFd); }

void UnnamedStock::end(int) {}

int UnnamedStock::depth(int) const { return 0; }

}  // namespace drvlib::files
