#include "transfer/server_link.h"

ServerLink::~ServerLink() {
    if (connection != nullptr) InternetCloseHandle(connection);
    if (session != nullptr) InternetCloseHandle(session);
}
