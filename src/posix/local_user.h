// The local user the run belongs to: its home folder and its login name; and the names of others.
#pragma once

#include <string>

// $HOME when it is set and not empty, else the home folder of the user database's entry for the
// real user id; empty when neither is known.
std::string HomeFolder();

// The user database's login name for the real user id; empty when there is none.
std::string LocalUserName();

// The user database's login name for user id uid; empty when there is none.
std::string UserNameOf(unsigned uid);
