/*
 * Chooses the Java runtime and runs it. runFirstThatFits lists the candidates, sorts them by
 * architecture within each place and then tests them one by one for presence, version and
 * architecture. The first that passes is run, and its exit code ends the search unless the run
 * reports the runtime gone. Those refused are collected with their reasons, which notFoundMessage
 * joins to the candidate list when nothing could be run. The lists of candidates and architectures
 * run in parallel, so an index must mean the same runtime in both.
 */
#include "products/launcher/JavaChoice.h"

#include "products/launcher/DebugLog.h"
#include "products/launcher/JavaSearch.h"
#include "products/launcher/Messages.h"
#include "products/launcher/OptionsFile.h"
#include "products/launcher/RuntimeArch.h"

namespace launcher {

namespace {

// A candidate that was looked at, and why it was not taken.
struct Rejected {
    // Path and origin together lead notFoundMessage back to the candidate; the path alone would
    // not tell apart one runtime listed from two origins.
    Text path;
    Text origin;
    // Empty when the version could not be read; the message then gives the reason alone.
    Text version;
    Text reason;
};

Text notFoundMessage(const List<Candidate>& candidates, const List<Rejected>& rejected,
                     const LaunchSettings& settings, const Text& exeDir) {
    const bool range = !settings.minJava.empty() || !settings.maxJava.empty();
    Text message(range ? L"No suitable Java was found" : L"Java was not found");
    // With a minimum of 11 and a maximum of 17 this reads " (the application needs Java 11 or
    // newer, up to 17)"; the comma appears only when both limits are set.
    if (range) {
        message.append(L" (the application needs Java");
        if (!settings.minJava.empty())
            message.append(L" ").append(settings.minJava).append(L" or newer");
        if (!settings.minJava.empty() && !settings.maxJava.empty()) message.append(L",");
        if (!settings.maxJava.empty()) message.append(L" up to ").append(settings.maxJava);
        message.append(L")");
    }
    message.append(L". Searched, in this order:\r\n");
    for (size_t i = 0; i < candidates.count; ++i) {
        message.append(L"  ");
        // An entry without a path stands for a place that gave no runtime; its origin is the whole
        // line.
        if (candidates[i].path.empty()) {
            message.append(candidates[i].origin).append(L"\r\n");
            continue;
        }
        message.append(candidates[i].path).append(L"  (").append(candidates[i].origin);
        message.append(L")");
        // A candidate that was missing has no entry in rejected, so its line ends after the
        // origin. A refused one goes on as, for example, ": Java 8, too old".
        for (size_t r = 0; r < rejected.count; ++r) {
            if (!(rejected[r].path == candidates[i].path.c_str()) ||
                !(rejected[r].origin == candidates[i].origin.c_str()))
                continue;
            if (!rejected[r].version.empty())
                message.append(L": Java ").append(rejected[r].version).append(L",");
            else
                message.append(L":");
            message.append(L" ").append(rejected[r].reason);
        }
        message.append(L"\r\n");
    }
    if (!settings.javaDownload.empty()) {
        message.append(L"Download Java from ")
            .append(settings.javaDownload)
            .append(L" and install it");
        message.append(L", or put a Java runtime in ")
            .append(joinPath(exeDir, L"jre"))
            .append(L".");
    } else {
        message.append(L"Install Java, set JAVA_HOME, or put a Java runtime in ");
        message.append(joinPath(exeDir, L"jre")).append(L".");
    }
    return message;
}

// Why the Java at path cannot run the application, or nullptr when it can.
// version gets its version where the release file tells it.
const wchar_t* reasonToPass(const Text& path, const LaunchSettings& settings, Text& version) {
    // Read even when no range is set, because the caller logs the version and hands it to the run.
    // An unknown version is a reason to pass only when there is a range to hold it against.
    const bool known = readRuntimeVersion(path, version);
    if (settings.minJava.empty() && settings.maxJava.empty()) return nullptr;
    if (!known) return L"version unknown";
    const int against = versionAgainstRange(version, settings.minJava, settings.maxJava);
    return against < 0 ? L"too old" : against > 0 ? L"too new" : nullptr;
}

// The architecture of each candidate, and, with a preference, the
// candidates of each place in its order (the places keep theirs).
void orderByArch(List<Candidate>& candidates, List<Arch>& archs, const Arch* order, size_t count) {
    // Every candidate gets an entry, also one without a path, so that archs[i] belongs to
    // candidates[i].
    for (size_t i = 0; i < candidates.count; ++i)
        archs.add(candidates[i].path.empty() ? Arch::unknown : runtimeArch(candidates[i].path));
    if (!count) return;
    // Insertion sort: stable, and the lists are short.
    for (size_t i = 1; i < candidates.count; ++i) {
        for (size_t j = i; j > 0; --j) {
            Candidate& before = candidates[j - 1];
            Candidate& after = candidates[j];
            // The part before i is sorted already, so the first pair in order ends the move. Equal
            // ranks stay as found, and nothing crosses into another place or past an entry without
            // a path. Ranks 1, 0 in one place and 0 in the next become 0, 1, 0.
            if (before.place != after.place || before.path.empty() || after.path.empty() ||
                archRank(archs[j - 1], order, count) <= archRank(archs[j], order, count))
                break;
            const Candidate moving = after;
            after = before;
            before = moving;
            // The architecture moves with its candidate; otherwise the later checks would judge
            // one runtime by another's.
            const Arch arch = archs[j];
            archs[j] = archs[j - 1];
            archs[j - 1] = arch;
        }
    }
}

// Why a runtime of arch is passed over, or empty when it is not.
Text archReason(Arch arch, Arch machine, const LaunchSettings& settings, const Arch* order,
                size_t count) {
    Text reason;
    // A rank equal to count means that the architecture is not among those preferred. At most one
    // of the two reasons is given, the configured arch= first.
    if (!settings.arch.empty() && archRank(arch, order, count) == count)
        reason.append(archName(arch)).append(L", but arch=").append(settings.arch);
    else if (!machineRuns(machine, arch))
        reason.append(archName(arch)).append(L", which this machine cannot run");
    return reason;
}

}  // namespace

int runFirstThatFits(JavaRun& run, const LaunchCommand& command, const Text& exeDir) {
    const LaunchSettings& settings = command.settings;
    List<Candidate> candidates;
    listCandidates(command.windowless ? L"javaw.exe" : L"java.exe", exeDir, candidates);
    const Arch machine = nativeArch();
    Arch order[3];
    const size_t count = archPreference(settings.arch, machine, order);
    List<Arch> archs;
    // Must come before the loop, which reads archs by the candidate's index.
    orderByArch(candidates, archs, order, count);
    List<Rejected> rejected;
    for (size_t i = 0; i < candidates.count; ++i) {
        const Candidate& candidate = candidates[i];
        if (candidate.path.empty()) {
            debugLine(Text(L"looked at: ").append(candidate.origin));
            continue;
        }
        Text seen(L"candidate ");
        seen.append(candidate.path).append(L" (").append(candidate.origin).append(L")");
        // A relative path is passed over like a missing file. Neither is added to rejected, so the
        // message shows them without a reason.
        if (!isAbsolute(candidate.path.c_str()) || !isFile(candidate.path)) {
            debugLine(seen.append(L": missing"));
            continue;
        }
        Rejected verdict = {candidate.path, candidate.origin, Text(), Text()};
        const wchar_t* versionReason = reasonToPass(candidate.path, settings, verdict.version);
        // Both checks are made even if the first already fails, so that the user learns of both at
        // once: the architecture's reason, then ", and too old".
        verdict.reason = archReason(archs[i], machine, settings, order, count);
        if (versionReason) {
            if (!verdict.reason.empty()) verdict.reason.append(L", and ");
            verdict.reason.append(versionReason);
        }
        seen.append(L": Java ")
            .append(verdict.version.empty() ? L"of unknown version" : verdict.version.c_str());
        if (!verdict.reason.empty()) {
            debugLine(seen.append(L", rejected: ").append(verdict.reason));
            rejected.add(verdict);
            continue;
        }
        // When the run sets gone, its exit code is dropped and the next candidate is tried. Any
        // other result is final, also a failure, so a second Java is not started after it.
        bool gone = false;
        const int exitCode = run.run(candidate.path, verdict.version, seen, gone);
        if (!gone) return exitCode;
    }
    return failOffering(exitJavaNotFound, notFoundMessage(candidates, rejected, settings, exeDir),
                        settings.javaDownload);
}

}  // namespace launcher
