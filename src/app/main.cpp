// Process entry: one upload run per process.
#include "app/run.h"
#include "posix/standard_streams.h"

int main(int argc, char** argv) {
    KeepStandardStreamsOpen();
    return RunUpload(argc, argv);
}
