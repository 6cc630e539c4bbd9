// scripts/install-deps against stand-ins for the system's tools: which user
// runs it, which packages are present and what apt-get answers.
#include "file_bytes.h"
#include "shell_command.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class InstallDepsTest : public ::testing::Test {
protected:
    // Each test starts with nothing installed, a locale list and a sudo that records its call and
    // then fails.
    void SetUp() override {
        tool("dpkg-query", "exit 1"); // nothing is installed
        tool("locale", "echo C; echo de_DE.utf8");
        tool("sudo", "echo sudo \"$@\" >>" + log() + "; exit 1");
    }
    // A stand-in for the named program: a shell script with the body.
    void tool(const std::string& name, const std::string& body) {
        // The script text is written under bin and made executable so the shell can run it.
        const std::string path = folder_.write("bin/" + name, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
    }
    void user(int uid) { tool("id", "echo " + std::to_string(uid)); }
    // apt-get records its arguments and answers as the body says.
    void aptGet(const std::string& body) {
        // The arguments are logged first, then the rest of the body decides the exit code.
        tool("apt-get", "echo apt-get \"$@\" >>" + log() + "\n" + body);
    }
    std::string log() const { return folder_.path("calls.log"); }
    // Runs the script; its standard output and error in output.
    int run(std::string& output) {
        return runCommand("PATH=" + shellQuoted(folder_.path("bin")) + ":\"$PATH\" " +
                              shellQuoted(PW_INSTALL_DEPS) + " 2>&1",
                          &output);
    }
    std::string calls() const { return readFileBytes(log()); }

    TempFolder folder_;
};

TEST_F(InstallDepsTest, WithoutRootItNamesTheCommandAndCallsNothing) {
    user(1000);
    aptGet("exit 0");
    std::string output;
    EXPECT_NE(run(output), 0);
    EXPECT_NE(output.find("run as root"), std::string::npos) << output;
    EXPECT_NE(output.find("apt-get install -y --no-install-recommends cmake"), std::string::npos)
        << output;
    EXPECT_EQ(calls(), "") << "neither sudo nor apt-get may run";
}

TEST_F(InstallDepsTest, AsRootItUpdatesThenInstallsDirectly) {
    user(0);
    aptGet("exit 0");
    std::string output;
    EXPECT_EQ(run(output), 0) << output;
    const std::string made = calls();
    // The log must begin with the update call, so update runs before install.
    EXPECT_TRUE(made.starts_with("apt-get update")) << made;
    EXPECT_NE(made.find("\napt-get install -y --no-install-recommends cmake "), std::string::npos)
        << made;
    // As root, the script calls apt-get directly and never through sudo.
    EXPECT_EQ(made.find("sudo"), std::string::npos) << made;
}

TEST_F(InstallDepsTest, AFailingAptGetShowsWhatItSaid) {
    user(0);
    for (const char* failing : {"update", "install"}) {
        // Only the named subcommand fails, with exit code 100; any other call succeeds, so each
        // pass tests one failing step.
        aptGet(std::string("[ \"$1\" = ") + failing +
               " ] || exit 0\n"
               "echo 'The following packages have unmet dependencies: qt6-base-dev'\n"
               "echo 'E: Unable to correct problems' >&2\nexit 100");
        std::string output;
        // The script must fail and pass on both the standard output line and the standard error
        // line of apt-get.
        EXPECT_NE(run(output), 0) << failing;
        EXPECT_NE(output.find("unmet dependencies: qt6-base-dev"), std::string::npos)
            << failing << ":\n"
            << output;
        EXPECT_NE(output.find("E: Unable to correct problems"), std::string::npos)
            << failing << ":\n"
            << output;
    }
}

} // namespace
