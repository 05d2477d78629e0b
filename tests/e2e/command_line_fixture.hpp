// The fixture of the command line's end-to-end tests, shared by the files
// that test it by topic.
#pragma once

#include "support/run_drvlib.hpp"

namespace drvlib::testkit {

class CommandLine : public DrvlibTest {};

}  // namespace drvlib::testkit
