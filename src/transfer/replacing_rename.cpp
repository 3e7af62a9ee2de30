#include "transfer/replacing_rename.h"

#include <cstdint>

#include "posix/last_error.h"
#include "posix/random_token.h"
#include "transfer/part_name.h"

namespace {

// A failure kept while other requests run, to be the one reported.
struct KeptError {
    uint32_t code = GetLastError();
    std::string text = LastErrorText();
    void Restore() const { SetLastError(code, text); }
};

}  // namespace

RenameOutcome ReplaceByRename(const RenameSteps& steps, const std::string& from,
                              const std::string& to) {
    if (steps.rename(from, to)) return RenameOutcome::Renamed;
    const KeptError refusal;
    // Only an old copy in the way is worth moving; nothing is removed before the new file has
    // its name.
    const std::string aside = HiddenName(to, false, "." + RandomToken() + ".old");
    if (!steps.isFile(to) || !steps.rename(to, aside)) {
        refusal.Restore();
        return RenameOutcome::Refused;
    }
    if (steps.rename(from, to)) {
        steps.remove(aside);
        return RenameOutcome::Renamed;
    }
    const KeptError second;
    if (steps.rename(aside, to)) {
        second.Restore();
        return RenameOutcome::Refused;
    }
    SetLastError(second.code, "The new copy stays as " + from + " and the old one as " + aside +
                                  ": " + second.text);
    return RenameOutcome::TemporaryKept;
}
