#pragma once
// A PostgreSQL server for the tests, started with scripts/postgres: the one CTest starts for the whole run
// (its URL in HUSHVALE_TEST_POSTGRESQL), or else one for this process, stopped when it exits. Each caller
// gets a database of its own on it. Stands on libpq.
#include <libpq-fe.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace test_support {

#ifndef HUSHVALE_SOURCE_DIR
#error "the tests' CMake gives HUSHVALE_SOURCE_DIR"
#endif

class PostgresServer {
public:
    // The server's URL (its "postgres" database); throws when no server can start: a test fails, never skips.
    static const std::string& Url() {
        static PostgresServer server;
        return server._url;
    }

    // A new, empty database on the server, named after this process and a counter.
    static std::string NewDatabase() {
        static std::atomic<int> next{0};
        const std::string name = "test_" + std::to_string(::getpid()) + "_" + std::to_string(next++);
        PGconn* conn = PQconnectdb(Url().c_str());
        std::string why = PQstatus(conn) == CONNECTION_OK ? "" : PQerrorMessage(conn);
        if (why.empty()) {
            PQsetNoticeProcessor(
                conn, [](void*, const char*) {}, nullptr);
            PGresult* r = PQexec(conn, ("DROP DATABASE IF EXISTS " + name + "; ").c_str());
            PQclear(r);
            r = PQexec(conn, ("CREATE DATABASE " + name).c_str());
            if (PQresultStatus(r) != PGRES_COMMAND_OK) why = PQresultErrorMessage(r);
            PQclear(r);
        }
        PQfinish(conn);
        if (!why.empty()) throw std::runtime_error("cannot make a test database: " + why);
        std::string url = Url();
        return url.replace(url.find("/postgres?"), 10, "/" + name + "?");
    }

private:
    PostgresServer() {
        if (const char* url = std::getenv("HUSHVALE_TEST_POSTGRESQL"); url != nullptr && *url != '\0') {
            _url = url;
            return;
        }
        std::string pattern = "/tmp/hushvale-pg-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder for PostgreSQL");
        _dir = pattern;
        _url = Run(std::string(HUSHVALE_SOURCE_DIR) + "/scripts/postgres start " + _dir);
        if (_url.rfind("postgresql://", 0) != 0) {
            Run(std::string(HUSHVALE_SOURCE_DIR) + "/scripts/postgres stop " + _dir);
            throw std::runtime_error("PostgreSQL did not start (scripts/postgres start " + _dir + ")");
        }
    }
    ~PostgresServer() {
        if (!_dir.empty()) Run(std::string(HUSHVALE_SOURCE_DIR) + "/scripts/postgres stop " + _dir);
    }

    static std::string Run(const std::string& command) {
        std::string out;
        if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
            std::array<char, 512> buffer{};
            std::size_t n;
            while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
            ::pclose(pipe);
        }
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    std::string _url, _dir;
};

}  // namespace test_support
