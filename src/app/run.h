// One upload run, from the command line to the exit status.
#pragma once

// Checks the invocation, connects, walks the local files and returns the ExitCode.
int RunUpload(int argc, char** argv);
