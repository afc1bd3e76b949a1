#include "products/launcher/Messages.h"

#include <objbase.h>
#include <shellapi.h>
#include <string.h>

#include "products/DefaultDescription.h"
#include "products/launcher/SystemLibrary.h"

namespace launcher {

Reporting reporting;

const wchar_t defaultDescription[] = L"" TAVO_DEFAULT_DESCRIPTION;

void writeToStandardHandle(DWORD which, const Text& message) {
    HANDLE err = GetStdHandle(which);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    DWORD mode = 0;
    if (reporting.consoleSubsystem && GetConsoleMode(err, &mode)) {
        WriteConsoleW(err, message.c_str(), static_cast<DWORD>(message.length), &written, nullptr);
        return;
    }
    // Redirected output is UTF-8.
    writeUtf8(err, message);
}

namespace {

void writeToStandardError(const Text& message) {
    writeToStandardHandle(STD_ERROR_HANDLE, message);
}

// The message in the Windows event log (Application), as an error or a
// warning of the source reporting.eventSource.
void writeToEventLog(const Text& message, WORD type) {
    const HANDLE source = RegisterEventSourceW(nullptr, reporting.eventSource);
    if (!source) return;
    const wchar_t* strings[] = {message.c_str()};
    ReportEventW(source, type, 0, /*dwEventID=*/1, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}

// user32 is loaded only here, from the system folder, when a box is due.
typedef HWINSTA(WINAPI* GetProcessWindowStationFunction)();
typedef BOOL(WINAPI* GetUserObjectInformationFunction)(HANDLE, int, PVOID, DWORD, LPDWORD);
typedef int(WINAPI* MessageBoxFunction)(HWND, LPCWSTR, LPCWSTR, UINT);

// Opens address in the browser; false when the system could not.
bool openAddress(const Text& address) {
    typedef HRESULT(WINAPI * CoInitializeExFunction)(LPVOID, DWORD);
    typedef BOOL(WINAPI * ShellExecuteExFunction)(SHELLEXECUTEINFOW*);
    // What opens an address may be a COM object of the shell's.
    auto initialize =
        exported<CoInitializeExFunction>(loadSystemLibrary(L"ole32.dll"), "CoInitializeEx");
    if (initialize) initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    auto execute =
        exported<ShellExecuteExFunction>(loadSystemLibrary(L"shell32.dll"), "ShellExecuteExW");
    SHELLEXECUTEINFOW info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    // The launcher ends right after; the system shows no error of its own.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = address.c_str();
    info.nShow = SW_SHOWNORMAL;
    return execute && execute(&info);
}

// Shows the box where a user can see it; 0 when nobody could, else the
// button pressed.
int showBox(const Text& message, UINT buttons = MB_OK) {
    HMODULE user32 = loadUser32();
    if (!user32) return false;
    auto station = exported<GetProcessWindowStationFunction>(user32, "GetProcessWindowStation");
    auto information =
        exported<GetUserObjectInformationFunction>(user32, "GetUserObjectInformationW");
    auto box = exported<MessageBoxFunction>(user32, "MessageBoxW");
    if (!station || !information || !box) return false;
    USEROBJECTFLAGS flags;
    DWORD needed = 0;
    HWINSTA current = station();
    // A service or a scheduled task has no visible window station: a box
    // there would wait for ever.
    if (!current || !information(current, UOI_FLAGS, &flags, sizeof flags, &needed) ||
        !(flags.dwFlags & WSF_VISIBLE))
        return 0;
    return box(nullptr, message.c_str(), defaultDescription,
               buttons | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace

bool isRedirected(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

bool noDialogWanted() {
    const Text value = environmentVariable(L"TAVO_LAUNCHER_NO_DIALOG");
    return !value.empty() && !(value == L"0");
}

int failOffering(int code, const Text& message, const Text& address) {
    if (reporting.eventSource) {
        writeToEventLog(message, EVENTLOG_ERROR_TYPE);
        return code;
    }
    Text line(message);
    line.append(L"\r\n");
    const bool boxAllowed = !noDialogWanted();
    const bool box = reporting.windowless
                         ? boxAllowed && !isRedirected(GetStdHandle(STD_ERROR_HANDLE))
                         : boxAllowed && reporting.ownsConsole;
    if (!reporting.windowless) writeToStandardError(line);
    if (box) {
        Text shown(message);
        if (!address.empty()) shown.append(L"\r\n\r\nOpen the download page now?");
        const int pressed = showBox(shown, address.empty() ? MB_OK : MB_YESNO);
        if (pressed == IDYES && !openAddress(address)) {
            showBox(Text(L"The download page could not be opened. Open this address in a "
                         L"browser:\r\n\r\n")
                        .append(address));
        }
        if (pressed != 0 || !reporting.windowless) return code;
    }
    if (reporting.windowless) writeToStandardError(line);
    return code;
}

int fail(int code, const Text& message) {
    return failOffering(code, message, Text());
}

Text systemError(DWORD error) {
    Text text(L"error ");
    text.appendNumber(error);
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (n > 0 && buffer) {
        size_t length = n;
        while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
                              buffer[length - 1] == L' '))
            --length;
        text.append(L": ").append(buffer, length);
    }
    if (buffer) LocalFree(buffer);
    return text;
}

}  // namespace launcher
