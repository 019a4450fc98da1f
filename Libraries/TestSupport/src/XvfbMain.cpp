// Tests that need a real window system: starts a private Xvfb server (its display number chosen by
// the server itself through -displayfd, so parallel test programs never share one), runs the tests
// on the xcb platform and ends that server by its pid. Without Xvfb the tests run on the offscreen
// platform and learn why from VANTOR_NO_DISPLAY, so they can skip with that reason.
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <poll.h>
#include <string>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Qt's offscreen plugin keeps its screens for good (see GuiMain.cpp). Under xcb the platform's
// session-bus connection is never closed: libdbus keeps it for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n"
           "leak:libdbus-1.so\n";
}

namespace {

pid_t g_server = -1;

// Mesa unloads its software driver with the last GL context, before the leak check, which then
// finds the driver's remaining state unreferenced. Kept mapped, that state stays reachable from the
// driver's own globals, as it is on the unit for the life of the process.
void keepDriversMapped()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so")) {
                ::dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

void stopServer()
{
    if (g_server > 0) {
        ::kill(g_server, SIGTERM);
        int status = 0;
        ::waitpid(g_server, &status, 0);
        g_server = -1;
    }
}

// The display number, or an explanation of why there is none.
bool startServer(std::string& display, std::string& why)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        why = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        why = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // The server ends with the tests even when they crash, and keeps no pipe of the test
        // runner open, which would wait for it for good.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset",
            static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    g_server = pid;
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd p { fds[0], POLLIN, 0 };
    while (::poll(&p, 1, 20000) > 0) {
        char c = 0;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
        stopServer();
        why = "Xvfb did not start (is the xvfb package installed?)";
        return false;
    }
    display = ":" + number;
    return true;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// libxkbcommon-x11 copies X atom names, which carry a length and no terminating NUL, with
// strndup; AddressSanitizer's strict string checks then read past the name. The strict checks
// stay on for everything else: the tests run again with only that one turned off.
void relaxStrictStringChecks(char** argv)
{
    const char* options = std::getenv("ASAN_OPTIONS");
    if (!options || !std::strstr(options, "strict_string_checks=1") || std::getenv("VANTOR_XVFB_RELAXED")) {
        return;
    }
    const std::string relaxed = std::string(options) + ":strict_string_checks=0";
    ::setenv("ASAN_OPTIONS", relaxed.c_str(), 1);
    ::setenv("VANTOR_XVFB_RELAXED", "1", 1);
    ::execv("/proc/self/exe", argv);
}
#else
void relaxStrictStringChecks(char**) { }
#endif

int main(int argc, char** argv)
{
    relaxStrictStringChecks(argv);
    ::testing::InitGoogleTest(&argc, argv);
    const bool listing = ::testing::GTEST_FLAG(list_tests);
    std::string display;
    std::string why;
    if (!listing && startServer(display, why)) {
        qputenv("DISPLAY", QByteArray::fromStdString(display));
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("VANTOR_NO_DISPLAY");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("VANTOR_NO_DISPLAY", listing ? "listing tests" : QByteArray::fromStdString(why));
    }
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        result = RUN_ALL_TESTS();
        keepDriversMapped();
    }
    stopServer();
    return result;
}
