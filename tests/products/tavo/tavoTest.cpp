#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "products/tavo/tavo.h"
#include "support/TestSupport.h"

namespace {

TEST(TavoTest, BannerHasThreeLines) {
    const std::string banner = tavo::banner();
    EXPECT_EQ(3, std::count(banner.begin(), banner.end(), '\n'));
    EXPECT_EQ(0u, banner.find("tavo "));
    EXPECT_EQ('\n', banner.back());
}

struct ToolRun {
    int code;
    std::string output;  // after the banner
    std::string files;   // what the folder holds besides the configuration, sorted
};

// tavo -cfg app.cfg with config in a scratch folder, with the small template
// the build puts in system\ beside this program.
ToolRun runWith(const std::string& config) {
    testing_support::ScratchDirectory scratch;
    testing_support::writeFile("app.cfg", config);
    ToolRun run;
    {
        testing_support::CapturedStdout out;
        const char* const argv[] = {"tavo", "-cfg", "app.cfg"};
        run.code = tavo::run(3, argv);
        run.output = out.text().substr(std::min(out.text().size(), tavo::banner().size()));
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (name != "app.cfg") run.files += name + " ";
    return run;
}

// Every check of the service keys happens before a file is written; the
// service launcher's room counts for the fit too.
TEST(TavoTest, AServiceIsRefusedBeforeAnyFileIsWritten) {
    const std::string command = "commandline=-jar a.jar\n";
    // The small template's room is 1048 bytes: this command fits the
    // windowless launcher exactly, and not the service launcher with its
    // settings.
    const std::string fitsTwo = "commandline=" + std::string(1038, 'x') + "\n";
    static const struct {
        std::string config;
        int code;
        std::string output;
        std::string files;
    } cases[] = {
        {command + "service=Svc\n", 0, "Files generated.\n",
         "using_java.exe using_javaw.exe using_service.exe "},
        {fitsTwo, 0, "Files generated.\n", "using_java.exe using_javaw.exe "},
        {command + "service=nul.txt\n", -1,
         "The value of service must not be a DOS device name (CON, PRN, AUX, NUL, COM0 to COM9, "
         "LPT0 to LPT9), in any case and with any extension: nul.txt\n",
         ""},
        {command + "servicestoptimeout=30\n", -1,
         "The key servicestoptimeout is given without service: it sets up the service launcher, "
         "which tavo makes only when service names the service.\n",
         ""},
        {command + "service=Svc\nserviceaccount=root\n", -1,
         "The value of serviceaccount must be LocalSystem, LocalService, NetworkService or "
         "virtual (in any case): root\n",
         ""},
        {command + "service=Svc\nservicedependencies=a,,b\n", -1,
         "The value of servicedependencies must be service names separated by commas; it holds "
         "an empty name: a,,b\n",
         ""},
        {fitsTwo + "service=Svc\n", -1,
         "The command line is too long for the launcher template. The launch command \"java.exe "
         "\" + commandline + the launcher settings (87 bytes) is 1134 bytes long; the template "
         "has room for 1048 bytes from its marker to its end.\n",
         ""},
    };
    for (const auto& c : cases) {
        const ToolRun run = runWith(c.config);
        EXPECT_EQ(c.code, run.code) << c.config.substr(0, 80);
        EXPECT_EQ(c.output, run.output) << c.config.substr(0, 80);
        EXPECT_EQ(c.files, run.files) << c.config.substr(0, 80);
    }
}

}  // namespace
