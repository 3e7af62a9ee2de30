// The three standard streams, which a caller may have closed.
#pragma once

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no file or socket the
// run opens later takes one of them and receives what is printed to stdout or stderr.
void KeepStandardStreamsOpen();
