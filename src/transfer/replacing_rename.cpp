#include "transfer/replacing_rename.h"

#include "posix/random_token.h"
#include "transfer/part_name.h"

RenameSteps StepsOf(net::Destination& destination) {
    return {[&destination](const std::string& from, const std::string& to) {
                return destination.Rename(from, to);
            },
            [&destination](const std::string& path) { return destination.Size(path).Ok(); },
            [&destination](const std::string& path) { return destination.Remove(path); }};
}

RenameEnd ReplaceByRename(const RenameSteps& steps, const std::string& from,
                          const std::string& to) {
    net::Result<void> first = steps.rename(from, to);
    if (first.Ok()) return {};
    // Only an old copy in the way is worth moving; nothing is removed before the new file has
    // its name.
    const std::string aside = HiddenName(to, false, "." + RandomToken() + ".old");
    if (!steps.isFile(to) || !steps.rename(to, aside).Ok()) {
        return {RenameOutcome::Refused, std::move(first.Fault())};
    }
    net::Result<void> second = steps.rename(from, to);
    if (second.Ok()) {
        (void)steps.remove(aside);
        return {};
    }
    if (steps.rename(aside, to).Ok()) return {RenameOutcome::Refused, std::move(second.Fault())};
    net::Fault kept = second.Fault();
    kept.text = "The new copy stays as " + from + " and the old one as " + aside + ": " + kept.text;
    return {RenameOutcome::TemporaryKept, std::move(kept)};
}
