/*
 * Carries out the service verbs of the launcher's command line and, when there is no verb, tries
 * to run as the service. runServiceLauncher reads the words and picks one function for the verb,
 * whose result is the process's exit code. install checks who can change the files before it
 * creates anything, then creates the service, configures it and prepares its log folder. The other
 * verbs share openService, and start and stop poll the service's status until it leaves its
 * pending state. Results and errors are told to the user through say, on standard output.
 */
#include <aclapi.h>
#include <sddl.h>

#include <initializer_list>

#include "products/CommandLineWords.h"
#include "products/launcher/DebugLog.h"
#include "products/launcher/Expansion.h"
#include "products/launcher/Identity.h"
#include "products/launcher/Messages.h"
#include "products/launcher/OptionsFile.h"
#include "products/launcher/OwnedHandle.h"
#include "products/launcher/Service.h"
#include "products/launcher/WriteAccess.h"

namespace launcher {

namespace {

namespace service = products::room::service;

// How long start waits for the service to run.
const DWORD startWait = 30000;

// Whether the account setting is the account written as ascii.
bool isAccount(const Text& account, const char* ascii) {
    // The comparison is exact, case included, and must use up all of account: a longer text that
    // merely begins with ascii does not match.
    size_t i = 0;
    for (; ascii[i]; ++i)
        if (i >= account.length || account.data[i] != static_cast<wchar_t>(ascii[i])) return false;
    return i == account.length;
}

// A handle of the service manager's, closed with its owner.
class ServiceHandle {
public:
    // Takes nullptr for a failed open, so a result can be wrapped before it is checked. Service
    // manager handles need CloseServiceHandle, which is why OwnedHandle does not serve here.
    explicit ServiceHandle(SC_HANDLE handle) : _handle(handle) {}
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    ~ServiceHandle() {
        if (_handle) CloseServiceHandle(_handle);
    }
    SC_HANDLE get() const { return _handle; }

private:
    SC_HANDLE _handle;
};

// Writes the parts as one line to standard output.
void say(std::initializer_list<const wchar_t*> parts) {
    // The parts are joined first, so that the line and its end go out in one write. The pointers
    // only have to last for the call, which lets callers pass c_str() of temporaries.
    Text line;
    for (const wchar_t* part : parts) line.append(part);
    writeToStandardHandle(STD_OUTPUT_HANDLE, line.append(L"\r\n"));
}

// Says what went wrong with the system's text for error, and returns the verb's failing exit code,
// so that a caller can report and leave in one statement. The caller passes the error in, because
// building what may itself change the thread's last error.
int failed(const Text& what, DWORD error) {
    Text line(what);
    line.append(L": ").append(systemError(error));
    if (error == ERROR_ACCESS_DENIED)
        line.append(L" (run it from an administrator's command prompt)");
    say({line.c_str()});
    return serviceVerbFailed;
}

// True for files and folders alike. Any failure to read the attributes, not only a missing file,
// counts as not there.
bool exists(const Text& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The part after the last backslash, or the whole path when it has none.
Text fileName(const Text& path) {
    const wchar_t* slash = wcsrchr(path.c_str(), L'\\');
    return Text(slash ? slash + 1 : path.c_str());
}

// Whether anyone but the system, its administrators and the installing
// user can change path; says so.
bool refusedForWriters(const Text& path, const Text& installer) {
    Text who;
    bool readable = false;
    if (othersMayWriteTo(path, installer, who, readable)) {
        say({L"Not installed: ", path.c_str(), L" can be changed by ", who.c_str(),
             L". A service that runs it would give them the service's account; let only "
             L"administrators change it."});
        return true;
    }
    // Not knowing who may write counts as a refusal, so installing goes on only when the access
    // list was read and names nobody else.
    if (!readable) {
        say({L"Not installed: who may change ", path.c_str(), L" could not be read (",
             systemError(GetLastError()).c_str(), L")."});
        return true;
    }
    return false;
}

// The files and folders whose writers become the service's: the launcher,
// its folder, its jre\ and what the service reads from it, the options
// files.
bool refusedForAnyWriters(const LaunchCommand& command, const Text& launcherPath,
                          const Text& exeDir, const Text& installer) {
    // The launcher and its folder are checked without asking whether they exist; the optional
    // parts below join the list only when they are there.
    List<Text> paths;
    paths.add(launcherPath);
    paths.add(exeDir);
    const wchar_t* runtime[] = {L"jre", L"jre\\bin", L"jre\\bin\\java.exe"};
    for (const wchar_t* part : runtime) {
        Text path(exeDir);
        if (path.last() != L'\\') path.append(L'\\');
        path.append(part);
        if (exists(path)) paths.add(path);
    }
    if (command.settings.localOptions) {
        const Text options = optionsFilePath(launcherPath);
        if (exists(options)) paths.add(options);
    }
    // The setting may hold variables, so the path is expanded before it is looked for. They are
    // expanded with the environment of the installing process.
    const Text userOptions = expandVariables(command.settings.userOptions);
    if (!userOptions.empty() && exists(userOptions)) paths.add(userOptions);
    // Stops at the first refusal, so the user gets one message at a time and may meet the next
    // after mending the first.
    for (size_t i = 0; i < paths.count; ++i)
        if (refusedForWriters(paths[i], installer)) return true;
    return false;
}

// The SID of the service's account as SDDL takes it.
Text accountSid(const LaunchSettings& settings) {
    const Text& account = settings.serviceAccount;
    // SDDL has two-letter names for the built-in accounts, so these need no lookup. Anything else
    // is looked up by name and written as an S-1-... string.
    if (isAccount(account, service::account::localSystem)) return Text(L"SY");
    if (isAccount(account, service::account::localService)) return Text(L"LS");
    if (isAccount(account, service::account::networkService)) return Text(L"NS");
    const Text name = serviceAccountName(settings);
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    wchar_t domain[256];
    DWORD domainSize = 256;
    SID_NAME_USE use;
    // Stays empty when the account cannot be found or its SID cannot be written; makeLogFolder
    // then leaves the account's entry out.
    Text text;
    wchar_t* written = nullptr;
    if (LookupAccountNameW(nullptr, name.c_str(), sid, &sidSize, domain, &domainSize, &use) &&
        ConvertSidToStringSidW(sid, &written)) {
        text.append(written);
        // ConvertSidToStringSidW allocates the string, and its caller must free it with LocalFree.
        LocalFree(written);
    }
    return text;
}

// Refuses a log folder that exists and is owned by someone other than the
// system, its administrators or the installing user.
bool refusedLogFolder(const Text& folder, const Text& installer) {
    // A folder that does not exist yet is no obstacle: makeLogFolder creates it later with its own
    // access list.
    if (!exists(folder)) return false;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSID owner = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const bool foreign = owner && !isTrusted(owner, installer);
    // owner points into descriptor, so its name must be worked out before the descriptor is freed.
    const Text who = foreign ? accountName(owner).append(L" (its owner)") : Text();
    LocalFree(descriptor);
    if (foreign)
        say({L"Not installed: the log folder ", folder.c_str(), L" exists and belongs to ",
             who.c_str(), L"."});
    return foreign;
}

// Makes the log folder, or gives the one there, an access list of its own:
// SYSTEM, Administrators and the service's account.
bool makeLogFolder(const LaunchSettings& settings, Text& why) {
    const Text folder = serviceLogFolder(settings.service);
    // P protects the list from entries inherited from the parent folder, OICI hands each entry on
    // to files and folders made inside, and FA is full access. SY is the system and BA the
    // administrators.
    Text sddl(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
    const Text account = accountSid(settings);
    // The account gets a narrower mask than the FA of the two entries before it, and the entry is
    // added only when a SID was found, since an entry without one would not convert.
    if (!account.empty()) sddl.append(L"(A;OICI;0x1301bf;;;").append(account).append(L')');
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        why = systemError(GetLastError());
        return false;
    }
    SECURITY_ATTRIBUTES attributes = attributesFor(descriptor);
    // Giving the list at creation leaves no moment in which the folder exists with inherited
    // access.
    bool made = CreateDirectoryW(folder.c_str(), &attributes) != FALSE;
    DWORD error = made ? 0 : GetLastError();
    // CreateDirectoryW leaves a folder that exists as it was, so the same list is set on it
    // afterwards. Other errors, such as a missing parent folder, are kept and reported.
    if (!made && error == ERROR_ALREADY_EXISTS) {
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL list = nullptr;
        // list points into descriptor, which must therefore live until the list has been set.
        GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
        // The protected flag is what cuts off the parent's inherited entries on a folder that
        // already exists. The function returns its error instead of setting the last error.
        error =
            SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, list, nullptr);
        made = error == ERROR_SUCCESS;
    }
    LocalFree(descriptor);
    // why has two uses: with false it is the error, with true it is a warning about a folder that
    // was made without the account's entry. It stays empty when everything was done, and install
    // tells the three cases apart.
    if (!made)
        why = systemError(error);
    else if (account.empty())
        why = Text(
            L"the service's account could not be found, so only administrators may "
            L"write it");
    return made;
}

// Reads the last error, so the call that gave done must be the one directly before, as when it is
// written as the argument.
void warnIfRefused(BOOL done, const wchar_t* setting) {
    if (!done)
        say({L"Warning: ", setting, L" could not be set: ", systemError(GetLastError()).c_str()});
}

// The settings Windows may refuse once the service exists: each a warning.
void configure(SC_HANDLE handle, const LaunchSettings& settings, bool delayed) {
    if (!settings.serviceDescription.empty()) {
        // The structure takes a pointer to writable text, hence the copy, which must live until
        // the call returns.
        Text description(settings.serviceDescription);
        SERVICE_DESCRIPTIONW info = {description.data};
        warnIfRefused(ChangeServiceConfig2W(handle, SERVICE_CONFIG_DESCRIPTION, &info),
                      L"the description");
    }
    // Each of the first three failures restarts the service after 10 seconds. Windows repeats the
    // last action for later ones, and starts counting anew after a day without a failure.
    SC_ACTION actions[3];
    for (SC_ACTION& action : actions) {
        action.Type = SC_ACTION_RESTART;
        action.Delay = 10000;
    }
    SERVICE_FAILURE_ACTIONSW failure = {};
    failure.dwResetPeriod = 24 * 60 * 60;
    failure.cActions = 3;
    failure.lpsaActions = actions;
    warnIfRefused(ChangeServiceConfig2W(handle, SERVICE_CONFIG_FAILURE_ACTIONS, &failure),
                  L"the restart after a failure");
    // Without this flag Windows takes the actions only when the process dies without reporting
    // that it stopped. With it, a stop reported with an error code counts as a failure too.
    SERVICE_FAILURE_ACTIONS_FLAG flag = {TRUE};
    warnIfRefused(ChangeServiceConfig2W(handle, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &flag),
                  L"the restart after a non-zero exit");
    // Five seconds more than Java is given, in milliseconds: a stop timeout of 20 gives 25000.
    // Were the two equal, Windows could go on with the shutdown while the service is still ending
    // Java.
    SERVICE_PRESHUTDOWN_INFO preshutdown = {(settings.serviceStopTimeout + 5) * 1000};
    warnIfRefused(ChangeServiceConfig2W(handle, SERVICE_CONFIG_PRESHUTDOWN_INFO, &preshutdown),
                  L"the time to stop at shutdown");
    if (delayed) {
        // Delayed start is a property added to an automatic service, not a start type of its own,
        // so install creates the service as automatic and it is set here.
        SERVICE_DELAYED_AUTO_START_INFO info = {TRUE};
        warnIfRefused(ChangeServiceConfig2W(handle, SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &info),
                      L"the delayed start");
    }
    if (isAccount(settings.serviceAccount, service::account::virtualAccount)) {
        // Puts the service's own SID into the token of its process, so that access can be granted
        // to this one service.
        SERVICE_SID_INFO sid = {SERVICE_SID_TYPE_UNRESTRICTED};
        warnIfRefused(ChangeServiceConfig2W(handle, SERVICE_CONFIG_SERVICE_SID_INFO, &sid),
                      L"the service's own SID");
    }
}

// Returns 0 once the service exists, even if later steps gave warnings; whatever fails before that
// leaves no service behind. how is a lower-case word or empty, and everything but "delayed" and
// "demand" means an automatic start.
int install(const LaunchCommand& command, const Text& launcherPath, const Text& exeDir,
            const Text& how) {
    const LaunchSettings& settings = command.settings;
    const Text& name = settings.service;
    DWORD startType = SERVICE_AUTO_START;
    const bool delayed = how == L"delayed";
    if (how == L"demand") startType = SERVICE_DEMAND_START;
    Identity own;
    ownIdentity(own);
    // These checks come before the service manager is opened, so a refusal leaves the system
    // unchanged.
    if (refusedForAnyWriters(command, launcherPath, exeDir, own.user) ||
        refusedLogFolder(serviceLogFolder(name), own.user))
        return serviceVerbFailed;
    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager.get()) return failed(L"The service manager could not be opened", GetLastError());
    // The path is stored as a command line, so it is quoted: without quotes, a space as in
    // C:\Program Files would leave open where the program's name ends.
    Text path(L"\"");
    path.append(launcherPath).append(L'"');
    // name,name -> name\0name\0\0
    Text dependencies(settings.serviceDependencies);
    // The list must end with an empty name, so two zeros are added by hand instead of relying on
    // the one behind the text. They count in length, and c_str() then passes the whole block
    // although it holds zeros.
    dependencies.append(L'\0').append(L'\0');
    for (size_t i = 0; i < dependencies.length; ++i)
        if (dependencies.data[i] == L',') dependencies.data[i] = L'\0';
    const Text account = serviceAccountName(settings);
    const wchar_t* display =
        settings.serviceDisplayName.empty() ? name.c_str() : settings.serviceDisplayName.c_str();
    // A null account means LocalSystem. No password is given, because the built-in accounts and
    // the service's virtual account have none. The load order group and its tag are not used.
    const ServiceHandle created(CreateServiceW(
        manager.get(), name.c_str(), display, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
        startType, SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr,
        settings.serviceDependencies.empty() ? nullptr : dependencies.c_str(),
        account.empty() ? nullptr : account.c_str(), nullptr));
    if (!created.get()) {
        // Kept at once, since the messages below make calls that could replace it.
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_EXISTS) {
            say({name.c_str(), L" is already installed."});
            return serviceVerbFailed;
        }
        return failed(Text(name).append(L" could not be installed"), error);
    }
    // Comes before the log folder is made. From here on the service stays installed, and what
    // cannot be set is only warned about.
    configure(created.get(), settings, delayed);
    Text why;
    if (!makeLogFolder(settings, why))
        say({L"Warning: the log folder ", serviceLogFolder(name).c_str(), L" could not be made: ",
             why.c_str()});
    else if (!why.empty())
        say({L"Warning: the log folder: ", why.c_str()});
    say({L"Installed ", name.c_str(), L" (", how.empty() ? L"auto" : how.c_str(), L" start, as ",
         account.empty() ? L"LocalSystem" : account.c_str(), L"); its log is ",
         serviceLogFolder(name).c_str(), L"\\", name.c_str(), L".log."});
    return 0;
}

bool query(SC_HANDLE handle, SERVICE_STATUS& status) {
    return QueryServiceStatus(handle, &status) != FALSE;
}

// Why the service stopped, from its status.
Text exitOf(const SERVICE_STATUS& status) {
    // This value says that the real code is in the second field, the service's own. In other cases
    // the first field is a Windows error with a text of its own.
    if (status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR)
        return Text(L"exit code ")
            .appendNumber(static_cast<long long>(status.dwServiceSpecificExitCode));
    return systemError(status.dwWin32ExitCode);
}

// Waits until the service leaves pending (up to wait milliseconds).
SERVICE_STATUS waitWhilePending(SC_HANDLE handle, DWORD pending, DWORD wait) {
    // Starts zeroed: if the very first query fails, the state is 0, which equals no service state,
    // so callers take it as neither running nor stopped.
    SERVICE_STATUS status = {};
    const ULONGLONG end = GetTickCount64() + wait;
    // Looks every 250 ms and ends when the state changes, the query fails or the time is up. The
    // caller must look at the state to learn which it was.
    while (query(handle, status) && status.dwCurrentState == pending && GetTickCount64() < end)
        Sleep(250);
    return status;
}

// Stops the running service and waits until it stopped; says how.
int stopAndWait(SC_HANDLE handle, const LaunchSettings& settings) {
    SERVICE_STATUS status = {};
    if (!ControlService(handle, SERVICE_CONTROL_STOP, &status)) {
        const DWORD error = GetLastError();
        // The service may have ended between the caller's look at it and this request. What was
        // wanted is reached, so this is a success.
        if (error == ERROR_SERVICE_NOT_ACTIVE) {
            say({settings.service.c_str(), L" is not running."});
            return 0;
        }
        return failed(Text(settings.service).append(L" could not be stopped"), error);
    }
    // Allows 30 seconds beyond the time Java is given, so that the service can end Java and still
    // report its stop: a timeout of 20 waits up to 50 seconds.
    status =
        waitWhilePending(handle, SERVICE_STOP_PENDING, (settings.serviceStopTimeout + 30) * 1000);
    if (status.dwCurrentState != SERVICE_STOPPED) {
        say({settings.service.c_str(), L" did not stop in time."});
        return serviceVerbFailed;
    }
    // With NO_ERROR, Windows gives the second code no meaning, so a 1 there can tell that Java had
    // to be ended without the stop counting as a failure.
    if (status.dwWin32ExitCode == NO_ERROR && status.dwServiceSpecificExitCode == 1)
        say({settings.service.c_str(), L" stopped; Java did not exit within ",
             Text().appendNumber(settings.serviceStopTimeout).c_str(), L" seconds and was ended."});
    else
        say({settings.service.c_str(), L" stopped."});
    return 0;
}

// Opens the service with access; says so and gives false when it is not
// installed or cannot be opened (code: what the verb then exits with).
bool openService(const Text& name, DWORD managerAccess, DWORD access, int missingCode,
                 SC_HANDLE& handle, SC_HANDLE& manager, int& code, bool quiet = false) {
    // handle and manager belong to the caller, also after false: the manager may be open although
    // the service was not. code is set only when the result is false.
    manager = OpenSCManagerW(nullptr, nullptr, managerAccess);
    if (!manager) {
        code = failed(L"The service manager could not be opened", GetLastError());
        return false;
    }
    handle = OpenServiceW(manager, name.c_str(), access);
    if (handle) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_SERVICE_DOES_NOT_EXIST) {
        if (!quiet) say({name.c_str(), L" is not installed."});
        // Each verb chooses what a missing service means: 0 for uninstall, which has nothing left
        // to do, serviceVerbFailed for start and stop, and 4 for status.
        code = missingCode;
    } else {
        code = failed(Text(name).append(L" could not be opened"), error);
    }
    return false;
}

int uninstall(const LaunchSettings& settings) {
    SC_HANDLE opened = nullptr;
    SC_HANDLE manager = nullptr;
    int code = 0;
    const bool found =
        openService(settings.service, SC_MANAGER_CONNECT,
                    DELETE | SERVICE_STOP | SERVICE_QUERY_STATUS, 0, opened, manager, code);
    // Wrapped before found is checked, so that the manager is closed on the early return too. The
    // service's handle is declared after it and therefore closes first.
    const ServiceHandle managerHandle(manager);
    if (!found) return code;
    const ServiceHandle handle(opened);
    SERVICE_STATUS status = {};
    // DeleteService only marks a running service, which would stay until it stopped, so it is
    // stopped first. If it does not stop, it stays installed and the verb fails.
    if (query(handle.get(), status) && status.dwCurrentState != SERVICE_STOPPED) {
        code = stopAndWait(handle.get(), settings);
        if (code != 0) return code;
    }
    if (!DeleteService(handle.get()))
        return failed(Text(settings.service).append(L" could not be uninstalled"), GetLastError());
    say({L"Uninstalled ", settings.service.c_str(), L"; its log stays in ",
         serviceLogFolder(settings.service).c_str(), L"."});
    return 0;
}

int start(const LaunchSettings& settings) {
    SC_HANDLE opened = nullptr;
    SC_HANDLE manager = nullptr;
    int code = 0;
    const bool found =
        openService(settings.service, SC_MANAGER_CONNECT, SERVICE_START | SERVICE_QUERY_STATUS,
                    serviceVerbFailed, opened, manager, code);
    const ServiceHandle managerHandle(manager);
    if (!found) return code;
    const ServiceHandle handle(opened);
    // Returns once the service's process has been started, not when the service is ready, so the
    // state is watched afterwards.
    if (!StartServiceW(handle.get(), 0, nullptr)) {
        const DWORD error = GetLastError();
        // Starting a service that already runs counts as success, so the verb can be repeated.
        if (error == ERROR_SERVICE_ALREADY_RUNNING) {
            say({settings.service.c_str(), L" is already running."});
            return 0;
        }
        return failed(Text(settings.service).append(L" could not be started"), error);
    }
    const SERVICE_STATUS status = waitWhilePending(handle.get(), SERVICE_START_PENDING, startWait);
    if (status.dwCurrentState == SERVICE_RUNNING) {
        say({settings.service.c_str(), L" is running."});
        return 0;
    }
    // It came up and ended again within the wait, so its exit code can be told. Any other state
    // falls through to the message about the time.
    if (status.dwCurrentState == SERVICE_STOPPED) {
        say({settings.service.c_str(), L" did not start (", exitOf(status).c_str(),
             L"); see its log in ", serviceLogFolder(settings.service).c_str(),
             L" and the event log."});
        return serviceVerbFailed;
    }
    say({settings.service.c_str(), L" did not start within 30 seconds."});
    return serviceVerbFailed;
}

int stop(const LaunchSettings& settings) {
    SC_HANDLE opened = nullptr;
    SC_HANDLE manager = nullptr;
    int code = 0;
    const bool found =
        openService(settings.service, SC_MANAGER_CONNECT, SERVICE_STOP | SERVICE_QUERY_STATUS,
                    serviceVerbFailed, opened, manager, code);
    const ServiceHandle managerHandle(manager);
    if (!found) return code;
    const ServiceHandle handle(opened);
    SERVICE_STATUS status = {};
    // Asked first to spare a stop request that has nothing to stop. If the query fails, the
    // request is made all the same and reports its own error.
    if (query(handle.get(), status) && status.dwCurrentState == SERVICE_STOPPED) {
        say({settings.service.c_str(), L" is not running."});
        return 0;
    }
    return stopAndWait(handle.get(), settings);
}

// The LSB status codes: 0 running, 3 not running, 4 unknown.
int status(const LaunchSettings& settings) {
    SC_HANDLE opened = nullptr;
    SC_HANDLE manager = nullptr;
    int code = 0;
    const bool found = openService(settings.service, SC_MANAGER_CONNECT, SERVICE_QUERY_STATUS, 4,
                                   opened, manager, code, /*quiet=*/true);
    const ServiceHandle managerHandle(manager);
    // openService was told to keep quiet about a missing service, which is code 4 here. Its other
    // failures give serviceVerbFailed and have already been reported, but the verb still exits
    // with 4.
    if (!found && code == 4) say({L"not installed"});
    if (!found) return 4;
    const ServiceHandle handle(opened);
    SERVICE_STATUS current = {};
    if (!query(handle.get(), current)) {
        // The value failed returns is dropped: scripts that read the status expect 4 for unknown.
        failed(Text(settings.service).append(L"'s status could not be read"), GetLastError());
        return 4;
    }
    switch (current.dwCurrentState) {
        case SERVICE_RUNNING:
        case SERVICE_CONTINUE_PENDING:
            say({L"running"});
            return 0;
        case SERVICE_START_PENDING:
            say({L"running (starting)"});
            return 0;
        case SERVICE_STOPPED: {
            Text line(L"stopped");
            // A service that was installed but not yet started carries this error as its exit
            // code; it is left out, so that the line reads just "stopped".
            if (current.dwWin32ExitCode != NO_ERROR &&
                current.dwWin32ExitCode != ERROR_SERVICE_NEVER_STARTED)
                line.append(L" (").append(exitOf(current)).append(L")");
            say({line.c_str()});
            return 3;
        }
        case SERVICE_STOP_PENDING:
            say({L"stopped (stopping)"});
            return 3;
        // What is left are the paused state and the change into it. They count as not running,
        // with 3.
        default:
            say({L"stopped (paused)"});
            return 3;
    }
}

// Names the launcher by its actual file name, so the line can be typed as shown even after the
// file was renamed.
int usage(const Text& launcherPath) {
    say({L"Usage: ", fileName(launcherPath).c_str(),
         L" install [auto|delayed|demand] | uninstall | start | stop | status\r\n"
         L"From an administrator's command prompt; status needs no administrator."});
    return serviceUsage;
}

// Ignores case, so INSTALL works like install. An empty verb matches only an empty word, which
// install's list of start types relies on.
bool is(const Text& word, const wchar_t* verb) {
    return _wcsicmp(word.c_str(), verb) == 0;
}

}  // namespace

Text serviceAccountName(const LaunchSettings& settings) {
    const Text& account = settings.serviceAccount;
    // Empty stands for LocalSystem: install passes nullptr for it and prints the name itself.
    if (isAccount(account, service::account::localSystem)) return Text();
    if (isAccount(account, service::account::localService))
        return Text(L"NT AUTHORITY\\LocalService");
    if (isAccount(account, service::account::networkService))
        return Text(L"NT AUTHORITY\\NetworkService");
    // Any setting other than the three above gives the service's virtual account, named after it:
    // a service called demo runs as NT SERVICE\demo.
    return Text(L"NT SERVICE\\").append(settings.service);
}

int runServiceLauncher(const LaunchCommand& command, const Text& launcherPath, const Text& exeDir,
                       bool dllSearchRestricted) {
    const wchar_t* cursor = skipProgramName(GetCommandLineW());
    Text verb;
    Text option;
    Text extra;
    products::commandline::nextArgument(cursor, verb);
    products::commandline::nextArgument(cursor, option);
    // A third word is read only to learn whether there is one; install with more than one option
    // gets the usage.
    const bool more = products::commandline::nextArgument(cursor, extra);
    const LaunchSettings& settings = command.settings;
    // The service manager starts the path that install stored, which has no arguments. A user may
    // also type the name alone, and only runAsService can tell the two apart: when it gives false,
    // the usage is shown.
    if (verb.empty()) {
        int exitCode = 0;
        if (runAsService(command, launcherPath, exeDir, dllSearchRestricted, exitCode))
            return exitCode;
        return usage(launcherPath);
    }
    if (is(verb, L"install") && !more) {
        const wchar_t* const hows[] = {L"", L"auto", L"delayed", L"demand"};
        for (const wchar_t* how : hows) {
            if (is(option, how)) {
                // Passes on the list's own spelling, not the user's: install compares exactly, so
                // DEMAND has to arrive as demand.
                Text lower(how);
                return install(command, launcherPath, exeDir, lower);
            }
        }
        return usage(launcherPath);
    }
    // The verbs below take no option, so a stray word gets the usage before anything is done.
    if (!option.empty()) return usage(launcherPath);
    if (is(verb, L"uninstall")) return uninstall(settings);
    if (is(verb, L"start")) return start(settings);
    if (is(verb, L"stop")) return stop(settings);
    if (is(verb, L"status")) return status(settings);
    return usage(launcherPath);
}

}  // namespace launcher
