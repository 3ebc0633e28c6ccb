#pragma once
// Executables under test run as child processes: output to a file, killed when the handle goes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child process with stdout and stderr in one file; killed with SIGKILL when it goes out of scope.
class Child {
public:
    Child(std::vector<std::string> args, std::vector<std::string> env, const std::filesystem::path& out) {
        std::fflush(nullptr);  // nothing buffered here may be written again by the child
        _pid = ::fork();
        if (_pid == 0) {
            std::FILE* o = std::freopen(out.c_str(), "w", stdout);
            if (o == nullptr) ::_exit(127);
            ::dup2(::fileno(stdout), 2);
            for (auto& e : env) ::putenv(e.data());
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Child() { Kill(SIGKILL); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void Kill(int signal) {
        if (_pid <= 0) return;
        ::kill(_pid, signal);
        Wait();
    }
    // The exit code, or -1 when it did not exit normally.
    int Wait() {
        if (_pid > 0) ::waitpid(_pid, &_status, 0);
        _pid = -1;
        return WIFEXITED(_status) ? WEXITSTATUS(_status) : -1;
    }
    // Whether the child has ended, without waiting for it.
    bool Exited() {
        if (_pid <= 0) return true;
        if (::waitpid(_pid, &_status, WNOHANG) != _pid) return false;
        _pid = -1;
        return true;
    }

private:
    pid_t _pid = -1;
    int _status = 0;
};

}  // namespace test_support
