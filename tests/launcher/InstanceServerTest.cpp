// The running launcher's side of a single instance, and a second start's:
// real pipes in this process, which stands in for Java as well (the
// launcher's own process is Java's in the in-process mode).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "launcher/LauncherTestSupport.h"
#include "products/InstanceMessageFormat.h"
#include "products/launcher/Identity.h"
#include "products/launcher/InstanceSender.h"
#include "products/launcher/InstanceServer.h"

using namespace launcher;
namespace format = products::instance;

namespace {

std::string bytesOf(const Frame& frame) {
    return std::string(reinterpret_cast<const char*>(frame.bytes.items), frame.bytes.count);
}

// The bytes of a literal, zero bytes inside included.
template <size_t N>
std::string b(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

std::string framed(const std::string& message) {
    const size_t n = message.size();
    return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + message;
}

// A server that lives until the tests end, as a launcher's does, with this
// process as its Java; pipe: where second starts send to, java: where Java
// reads.
struct Server {
    InstanceServer* server = new InstanceServer();
    Text pipe;
    std::wstring java;
    Identity own;

    Server() {
        Text why;
        EXPECT_TRUE(ownIdentity(own));
        EXPECT_TRUE(server->start(own, pipe, why)) << str(why);
        server->expectJava(GetCurrentProcessId());
        wchar_t name[256];
        java.assign(name, GetEnvironmentVariableW(format::pipeVariableWide, name, 256));
    }

    // As a second start sends: again while the pipe is not there, which
    // it is not for a moment while the launcher is between two senders.
    SendResult send(const Frame& frame) {
        Text why;
        const ULONGLONG deadline = GetTickCount64() + 5000;
        SendResult result = SendResult::absent;
        while (result == SendResult::absent && GetTickCount64() < deadline) {
            result = sendToRunning(pipe, frame, own, deadline, why);
            if (result == SendResult::absent) Sleep(50);
        }
        return result;
    }
};

// A client of pipe that writes bytes as they are and keeps the pipe open;
// it tries again while the launcher is between two senders.
HANDLE rawClient(const Text& pipe, const std::string& bytes) {
    HANDLE client = INVALID_HANDLE_VALUE;
    for (int tries = 0; client == INVALID_HANDLE_VALUE && tries < 100; ++tries) {
        client = CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             0, nullptr);
        if (client == INVALID_HANDLE_VALUE) Sleep(50);
    }
    EXPECT_NE(INVALID_HANDLE_VALUE, client) << GetLastError();
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(client, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    return client;
}

// Reads one framed message from Java's end of the pipe; empty when the
// pipe ended.
std::string readMessage(HANDLE java) {
    unsigned char length[4];
    DWORD read = 0;
    std::string message;
    for (DWORD got = 0; got < 4; got += read)
        if (!ReadFile(java, length + got, 4 - got, &read, nullptr) || !read) return message;
    const DWORD n = length[0] | length[1] << 8 | length[2] << 16 | DWORD(length[3]) << 24;
    message.resize(n);
    for (DWORD got = 0; got < n; got += read)
        if (!ReadFile(java, &message[got], n - got, &read, nullptr) || !read) return std::string();
    return message;
}

HANDLE openAsJava(const std::wstring& pipe) {
    return CreateFileW(pipe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(InstanceServerTest, AForwardedStartHoldsTheDirectoryAndTheArgumentsAsTheCRuntimeSplitsThem) {
    const struct {
        const wchar_t* directory;
        const wchar_t* arguments;
        std::string fields;
    } cases[] = {
        {L"C:\\work", L"", b("C:\\work\0")},
        {L"C:\\", L"  a.txt   \"b c\"", b("C:\\\0a.txt\0b c\0")},
        {L"D:\\d", L"\"\" \"say \\\"hi\\\"\" tail\\\\ \"x\\\\\"",
         b("D:\\d\0\0say \"hi\"\0tail\\\\\0x\\\0")},
        {L"C:\\Zo\u00eb", L"\u4e2d.txt", b("C:\\Zo\xc3\xab\0\xe4\xb8\xad.txt\0")},
    };
    for (const auto& c : cases) {
        Frame frame;
        forwardedStart(Text(c.directory), c.arguments, frame);
        EXPECT_EQ(framed(std::string(1, char(format::forwardedStart)) + c.fields), bytesOf(frame))
            << c.arguments;
        EXPECT_EQ(nullptr, refusalOf(frame.bytes.items + 4, frame.bytes.count - 4));
    }
}

TEST(InstanceServerTest, RefusesMessagesThatAreNotAForwardedStartOfUtf8Fields) {
    const struct {
        std::string message;
        const wchar_t* refusal;
    } cases[] = {
        {std::string(""), L"it is empty"},
        {b("\x02"
           "C:\\\0"),
         L"it is not a forwarded start"},
        {std::string("\x01"), L"its last field is not ended by a zero byte"},
        {std::string("\x01"
                     "C:\\"),
         L"its last field is not ended by a zero byte"},
        {b("\x01"
           "C:\\\0\xff\xfe\0"),
         L"it is not UTF-8"},
        {b("\x01"
           "C:\\\0\xed\xa0\x80\0"),
         L"it is not UTF-8"},
        {b("\x01"
           "C:\\\0\0"),
         nullptr},
    };
    for (const auto& c : cases) {
        const wchar_t* refusal =
            refusalOf(reinterpret_cast<const unsigned char*>(c.message.data()), c.message.size());
        EXPECT_EQ(std::wstring(c.refusal ? c.refusal : L"-"),
                  std::wstring(refusal ? refusal : L"-"))
            << c.message.size();
    }
}

TEST(InstanceServerTest, MessagesSentBeforeJavaOpensThePipeReachItInOrder) {
    Server server;
    EXPECT_EQ(0u, server.java.find(L"\\\\.\\pipe\\tavo-"));
    for (const wchar_t* argument : {L"one", L"two", L"three"}) {
        Frame frame;
        forwardedStart(Text(L"C:\\"), argument, frame);
        EXPECT_EQ(SendResult::taken, server.send(frame)) << argument;
    }
    const HANDLE java = openAsJava(server.java);
    ASSERT_NE(INVALID_HANDLE_VALUE, java) << GetLastError();
    for (const char* argument : {"one", "two", "three"})
        EXPECT_EQ(b("\x01"
                    "C:\\\0") +
                      argument + std::string(1, '\0'),
                  readMessage(java));
    CloseHandle(java);
}

TEST(InstanceServerTest, GarbageAndIdleSendersAreDroppedAndHonestOnesStillGetThrough) {
    Server server;
    const std::string bad[] = {
        framed(b("\x01"
                 "C:\\\0\xc0\xaf\0")),  // not UTF-8
        framed(b("\x07"
                 "later\0")),          // a kind later starts do not send
        b("\x01\x00\x04\x00") + "xx",  // past 256 KiB
        framed(b("\x01"
                 "C:\\\0cut"))
            .substr(0, 9),  // cut short
    };
    for (const std::string& bytes : bad) CloseHandle(rawClient(server.pipe, bytes));
    // A client that writes nothing holds the pipe until the launcher drops
    // it; an honest sender gets through before its own time runs out.
    const HANDLE idle = rawClient(server.pipe, "");
    Frame honest;
    forwardedStart(Text(L"C:\\"), L"honest", honest);
    EXPECT_EQ(SendResult::taken, server.send(honest));
    char byte = 0;
    DWORD read = 0;
    EXPECT_FALSE(ReadFile(idle, &byte, 1, &read, nullptr) && read == 1);
    CloseHandle(idle);

    const HANDLE java = openAsJava(server.java);
    ASSERT_NE(INVALID_HANDLE_VALUE, java) << GetLastError();
    EXPECT_EQ(b("\x01"
                "C:\\\0honest\0"),
              readMessage(java));
    CloseHandle(java);
}

TEST(InstanceServerTest, JavaThatClosesAndOpensThePipeAgainGetsWhatCameSince) {
    Server server;
    Frame first;
    forwardedStart(Text(L"C:\\"), L"first", first);
    ASSERT_EQ(SendResult::taken, server.send(first));
    HANDLE java = openAsJava(server.java);
    ASSERT_NE(INVALID_HANDLE_VALUE, java) << GetLastError();
    EXPECT_EQ(b("\x01"
                "C:\\\0first\0"),
              readMessage(java));
    CloseHandle(java);
    Frame second;
    forwardedStart(Text(L"C:\\"), L"second", second);
    ASSERT_EQ(SendResult::taken, server.send(second));
    // The launcher may still be between the two readers.
    java = INVALID_HANDLE_VALUE;
    for (int tries = 0; java == INVALID_HANDLE_VALUE && tries < 100; ++tries) {
        java = openAsJava(server.java);
        if (java == INVALID_HANDLE_VALUE) Sleep(50);
    }
    ASSERT_NE(INVALID_HANDLE_VALUE, java) << GetLastError();
    EXPECT_EQ(b("\x01"
                "C:\\\0second\0"),
              readMessage(java));
    CloseHandle(java);
}

TEST(InstanceServerTest, OnlyTheExpectedProcessReadsThePipeToJava) {
    Server server;
    server.server->expectJava(GetCurrentProcessId() + 4);
    Frame frame;
    forwardedStart(Text(L"C:\\"), L"kept", frame);
    ASSERT_EQ(SendResult::taken, server.send(frame));
    HANDLE stranger = openAsJava(server.java);
    if (stranger != INVALID_HANDLE_VALUE) {
        // Connected, then dropped: it reads nothing.
        EXPECT_EQ(std::string(), readMessage(stranger));
        CloseHandle(stranger);
    }
    server.server->expectJava(GetCurrentProcessId());
    HANDLE java = INVALID_HANDLE_VALUE;
    for (int tries = 0; java == INVALID_HANDLE_VALUE && tries < 100; ++tries) {
        java = openAsJava(server.java);
        if (java == INVALID_HANDLE_VALUE) Sleep(50);
    }
    ASSERT_NE(INVALID_HANDLE_VALUE, java) << GetLastError();
    EXPECT_EQ(b("\x01"
                "C:\\\0kept\0"),
              readMessage(java));
    CloseHandle(java);
}

TEST(InstanceServerTest, AStoppedServerOrAMissingPipeTakesNothing) {
    Server server;
    server.server->stop();
    Frame frame;
    forwardedStart(Text(L"C:\\"), L"late", frame);
    // The pipe goes once the server's thread has seen the stop; until then
    // nothing is taken either.
    Text why;
    SendResult result = SendResult::taken;
    for (int tries = 0; tries < 20 && result != SendResult::absent; ++tries) {
        result = sendToRunning(server.pipe, frame, server.own, GetTickCount64() + 500, why);
        EXPECT_NE(SendResult::taken, result);
    }
    EXPECT_EQ(SendResult::absent, result);
    EXPECT_EQ(SendResult::absent, sendToRunning(Text(L"\\\\.\\pipe\\tavo-none"), frame,
                                                server.own, GetTickCount64() + 1000, why));
}

TEST(InstanceServerTest, PipeNamesAreRandom) {
    Text a;
    Text b;
    ASSERT_TRUE(randomPipeName(a));
    ASSERT_TRUE(randomPipeName(b));
    EXPECT_EQ(46u, a.length);
    EXPECT_NE(str(a), str(b));
}

}  // namespace
