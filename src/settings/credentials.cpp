#include "settings/credentials_cipher.h"
#include "settings/settings.h"

bool CSettings::DecryptCredentials(std::string_view token) {
    return DecryptCredentialsToken(CredentialsPassPhrase(), token, login, password);
}
