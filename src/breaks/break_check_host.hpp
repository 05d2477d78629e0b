// What a host gives the break's entry points (break_check.cpp), defined in
// the host's break file beside its BreakHooks, its courier and its clock;
// for the host files only.
#pragma once

#include "breaks/break_machine.hpp"

namespace drvlib {

// The host's one machine over its hooks.
BreakMachine& hostBreak() noexcept;

}  // namespace drvlib
