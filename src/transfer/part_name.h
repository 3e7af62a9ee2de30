// The temporary name of an /atomic store: ".NAME.part" in the target's own folder, so that the
// final rename stays within one folder and readers never see NAME half written.
#pragma once

#include <string>

// remoteName with its last path element NAME turned into ".NAME.part". An HTTP query (from the
// first '?', when hasQuery) stays at the end: "/in/a.txt?k=1" gives "/in/.a.txt.part?k=1".
std::string PartName(const std::string& remoteName, bool hasQuery);
