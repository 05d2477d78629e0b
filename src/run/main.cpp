/*
 * Hands the arguments to runProgram and exits with its status.
 */
#include "run/program.hpp"

int main(int argc, char** argv) { return drvlib::run::runProgram(argc, argv); }
