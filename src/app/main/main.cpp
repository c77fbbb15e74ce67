/*
 * Hands the command line to qm::runCli and exits with its result.
 */
#include "app/cli/Cli.h"

int main(int argc, char** argv) { return qm::runCli(argc, argv); }
