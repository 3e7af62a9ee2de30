// Process entry: one upload run per process.
#include "app/run.h"

int main(int argc, char** argv) { return RunUpload(argc, argv); }
