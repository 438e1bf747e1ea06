// The job: the text file, the bulletin name and the files it gives.
#include "run/run.h"

void SetOutputPaths(BulletinJob& job, const BulletinConfig& config) {
    // The lengths are tested before the names are joined, because a Str255 cannot hold more than
    // kMaxLength characters. Only the first name that is too long is noted, in full as a
    // std::string, and one already noted by the caller is kept.
    for (const Str255* suffix : {&config.colorSuffix, &config.monoSuffix, &config.asciiSuffix})
        if (job.overlongName.empty() && job.baseName.Length() + suffix->Length() > Str255::kMaxLength)
            job.overlongName = job.baseName.ToString() + suffix->ToString();
    job.colorPath = job.baseName + config.colorSuffix;
    job.monoPath = job.baseName + config.monoSuffix;
    job.asciiPath = job.baseName + config.asciiSuffix;
}

BulletinJob JobFromArguments(std::string_view first, const Str255& second, const BulletinConfig& config,
                             std::optional<std::string_view> output) {
    BulletinJob made;
    const std::string_view base = output.value_or(first);
    // Tested on the arguments as given, before they become Str255s. Without an output name both
    // entries are the same text.
    for (const std::string_view name : {first, base})
        if (made.overlongName.empty() && name.size() > Str255::kMaxLength) made.overlongName = std::string(name);
    made.baseName = base;
    made.inputPath = first;
    // Just the single letter counts: "yes" leaves the scroll stop off.
    made.scrollStop = second == Str255("y") || second == Str255("Y");
    SetOutputPaths(made, config);
    return made;
}
