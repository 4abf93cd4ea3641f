// The register program's entry point.
#include "app/program/program_main.h"

int main(int argc, char** argv) { return korvadin::ProgramMain(argc, argv); }
